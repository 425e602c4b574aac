/*
 * Downloads one file per call over HTTP or HTTPS with libcurl, straight into an OutputStream,
 * optionally resuming from an offset. Fetch resets the single kept easy handle, applies the client
 * options through SetOptions, and hands a stack-held Transfer to the header, write and progress
 * callbacks. The header callback records the validator, the size and the range of the latest
 * reply. The first body chunk makes CheckReply decide whether the reply is usable. After
 * curl_easy_perform returns, Fetch reads the Transfer's flags and libcurl's result code, then
 * returns an HttpResponse or raises an Error built by CodeOf and CauseOf.
 */
#include "http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <string_view>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// Passed as CURLOPT_BUFFERSIZE, so it bounds the chunk that a single write callback receives (256
// KiB).
constexpr long kBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 5;

// handle_ is held as void*; every use inside this file turns it back into libcurl's type here.
CURL* Handle(void* handle) { return static_cast<CURL*>(handle); }

// curl_global_init must run before any easy handle exists. call_once also makes it run a single
// time when several clients are built on different threads.
void InitialiseLibcurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // An exception that leaves call_once leaves the flag unset, so the next client tries the
    // initialisation again.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw Error(ErrorCode::kOther, "libcurl não iniciou."_cp1252);
  });
}

// Only the back end strips CR and LF, because a header line arrives from libcurl with its CRLF
// still attached.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The unsigned char cast keeps std::tolower defined for bytes above 127.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Accepts only the whole text as a non-negative decimal. "", "+5", "12 " and "-5" all give
// nullopt, and the callers turn that into -1.
std::optional<std::int64_t> ParseCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// What one fetch learns from the reply's header and what its callbacks hit.
struct Transfer {
  // Every reference must outlive curl_easy_perform. Fetch builds the Transfer on its own stack,
  // just before the transfer starts.
  Transfer(const HttpRequest& request, OutputStream& sink, const CancelToken& cancel, const HttpProgress& progress,
           CURL* handle)
      : request(request), sink(sink), cancel(cancel), progress(progress), handle(handle) {}

  const HttpRequest& request;
  OutputStream& sink;
  const CancelToken& cancel;
  const HttpProgress& progress;
  CURL* handle;

  // Of the last reply (a redirect's reply is forgotten at the next one).
  std::string etag;
  std::string lastModified;
  std::int64_t contentLength = -1;
  std::int64_t rangeStart = -1;
  std::int64_t rangeTotal = -1;

  // replyChecked, rangeRefused and overCap are set by CheckReply or Write during the transfer.
  // Fetch reads them afterwards to choose its outcome.
  bool replyChecked = false;
  bool rangeRefused = false;
  bool overCap = false;
  std::int64_t received = 0;
  // An exception from the sink cannot cross libcurl's C frames, so Write stores it here and Fetch
  // rethrows it after perform.
  std::exception_ptr sinkError;

  // A status line begins every reply, including a redirect's. Clearing here means only the final
  // reply's headers survive.
  void StartReply() {
    etag.clear();
    lastModified.clear();
    contentLength = rangeStart = rangeTotal = -1;
  }

  void ReadHeader(std::string_view line) {
    // Status lines look like "HTTP/1.1 206 Partial Content". The terminating blank line has no
    // colon and falls through the check below.
    if (StartsWithNoCase(line, "http/")) return StartReply();
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trimmed(line.substr(colon + 1));
    // Header names match case-insensitively and must have the full length, so "etagx" does not
    // count as "etag".
    const auto is = [&](std::string_view wanted) { return name.size() == wanted.size() && StartsWithNoCase(name, wanted); };
    if (is("etag")) etag = value;
    else if (is("last-modified")) lastModified = value;
    else if (is("content-length")) contentLength = ParseCount(value).value_or(-1);
    else if (is("content-range")) ReadContentRange(value);
  }

  // "bytes <first>-<last>/<total or *>"
  void ReadContentRange(std::string_view value) {
    if (!StartsWithNoCase(value, "bytes ")) return;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return;
    rangeStart = ParseCount(value.substr(0, dash)).value_or(-1);
    rangeTotal = ParseCount(value.substr(slash + 1)).value_or(-1);
  }

  long Status() const {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // The whole file's size as the reply announces it; -1 when it does not.
  std::int64_t AnnouncedSize() const {
    // On a 206, Content-Length counts only the part sent, so the whole size comes from the
    // Content-Range total.
    if (rangeStart >= 0) return rangeTotal;
    return contentLength;
  }

  // Whether the reply is what was asked for: the rest from the offset, or the
  // whole file. Decided once, before any byte is written.
  bool CheckReply() {
    replyChecked = true;
    // If a resume from offset 1000 gets a 200, or a 206 starting at 0, the rest was not delivered
    // as asked. Nothing is written, and Fetch reports continued = false.
    if (request.offset > 0 && (Status() != 206 || rangeStart != request.offset)) {
      rangeRefused = true;
      return false;
    }
    // An unknown size (-1) never exceeds a cap of 0 or more, so only a declared size can fail
    // here.
    if (request.maxSize >= 0 && AnnouncedSize() > request.maxSize) {
      overCap = true;
      return false;
    }
    return true;
  }

  // A return value below `size` makes libcurl abort with a write error. Fetch then explains the
  // abort from the flags set here.
  std::size_t Write(const char* data, std::size_t size) {
    if (!replyChecked && !CheckReply()) return 0;
    // The cap counts the bytes already held before the offset. With maxSize 1000, offset 400,
    // received 500 and a 200-byte chunk, the total of 1100 fails.
    if (request.maxSize >= 0 && request.offset + received + static_cast<std::int64_t>(size) > request.maxSize) {
      overCap = true;
      return 0;
    }
    try {
      sink.Write(data, size);
    } catch (...) {
      sinkError = std::current_exception();
      return 0;
    }
    received += static_cast<std::int64_t>(size);
    // The progress count covers only this fetch's bytes, not the offset.
    if (progress) progress(received);
    return size;
  }

  std::string Validator() const {
    // A weak ETag may not stand in If-Range.
    if (!etag.empty() && !StartsWithNoCase(etag, "w/")) return etag;
    return lastModified;
  }
};

// libcurl's callbacks reach the transfer through these.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* transfer) {
  // Returning anything other than the full length would make libcurl abort the transfer.
  static_cast<Transfer*>(transfer)->ReadHeader(std::string_view(data, size * count));
  return size * count;
}
std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* transfer) {
  return static_cast<Transfer*>(transfer)->Write(data, size * count);
}
// A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Libcurl calls this
// regularly even while no data moves, so cancellation is noticed during stalls too.
int OnProgress(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(transfer)->cancel.Cancelled() ? 1 : 0;
}

// Why libcurl gave up, as the user is told it (Windows-1252).
std::string CauseOf(CURLcode code, const char* detail) {
  // Listed codes get a fixed user text. Other codes fall back to libcurl's own description.
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "o nome do servidor não foi encontrado"_cp1252;
    case CURLE_COULDNT_RESOLVE_PROXY: return "o nome do proxy não foi encontrado"_cp1252;
    case CURLE_COULDNT_CONNECT: return "a conexão foi recusada ou o servidor não responde"_cp1252;
    case CURLE_OPERATION_TIMEDOUT: return "o servidor não respondeu ou enviou dados a tempo"_cp1252;
    case CURLE_PEER_FAILED_VERIFICATION: return "o certificado do servidor não é confiável"_cp1252;
    case CURLE_SSL_CONNECT_ERROR: return "a negociação TLS falhou"_cp1252;
    case CURLE_SSL_CACERT_BADFILE: return "o arquivo de certificados não pôde ser lido"_cp1252;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return "a conexão foi interrompida"_cp1252;
    case CURLE_TOO_MANY_REDIRECTS: return "redirecionamentos demais"_cp1252;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "o endereço não é válido"_cp1252;
    default: break;
  }
  std::string cause = curl_easy_strerror(code);
  // detail is the CURLOPT_ERRORBUFFER text. It is appended only when libcurl filled it.
  if (detail && *detail) cause += std::string(" (") + detail + ")";
  return cause;
}

// Any code not listed, including a write abort, maps to kProtocol.
ErrorCode CodeOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return ErrorCode::kConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT: return ErrorCode::kTimeLimit;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return ErrorCode::kTls;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return ErrorCode::kConfiguration;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM: return ErrorCode::kConnectionLost;
    default: return ErrorCode::kProtocol;
  }
}

void SetOptions(CURL* curl, const HttpOptions& options) {
  // Stops libcurl from using signals for its timeouts, which would be unsafe when several threads
  // use it.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Both the first URL and every redirect target are limited to plain HTTP and HTTPS.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Statuses of 400 and above end the transfer as CURLE_HTTP_RETURNED_ERROR without calling the
  // write callback for the error body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "VantaUpdate/1.0");
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeout.count()));
  // Libcurl aborts when the rate stays below LOW_SPEED_LIMIT bytes per second for LOW_SPEED_TIME
  // seconds.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.readTimeout.count()));
  // A limit of 0 would switch libcurl's check off. Raising it to 1 keeps an abort for a fully
  // stalled transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::uint32_t>(options.minRateBytesPerSecond, 1)));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile->c_str());
  // The proxy's CONNECT reply headers are kept from OnHeader, so they never reset or fill the
  // Transfer.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (options.proxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy->url.c_str());
    if (!options.proxy->user.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxy->user.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxy->password.c_str());
      // Lets libcurl pick the strongest proxy authentication method the proxy offers.
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
  }
}

// Whether the proxy in the way answered 407 (to CONNECT or to the request).
bool ProxyRefusedCredentials(CURL* curl) {
  // CONNECTCODE holds the proxy's answer to an HTTPS tunnel. RESPONSE_CODE holds it when the proxy
  // answered a plain HTTP request itself.
  long connectCode = 0;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return connectCode == 407 || status == 407;
}

std::string ProxyName(const HttpOptions& options) {
  // With no proxy configured, libcurl may still use one from the environment, so the text names
  // the environment instead of a URL.
  return options.proxy ? DisplayUrl(options.proxy->url) : std::string("do ambiente");
}

}  // namespace

// handle_ starts null, so the destructor's cleanup has nothing to free if initialisation throws.
// The destructor only runs once construction succeeds.
HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)), handle_(nullptr) {
  InitialiseLibcurlOnce();
  handle_ = curl_easy_init();
  if (!handle_) throw Error(ErrorCode::kOther, "libcurl não iniciou."_cp1252);
}

HttpClient::~HttpClient() { curl_easy_cleanup(Handle(handle_)); }

HttpResponse HttpClient::Fetch(const HttpRequest& request, OutputStream& sink, const CancelToken& cancel,
                               const HttpProgress& progress) {
  cancel.ThrowIfCancelled();
  lastValidator_.clear();
  CURL* curl = Handle(handle_);
  // Resetting clears the previous fetch's options, range and callbacks. It keeps the handle's
  // connection and DNS caches, which is what lets a later fetch reuse a connection.
  curl_easy_reset(curl);
  SetOptions(curl, options_);
  Transfer transfer(request, sink, cancel, progress, curl);
  char detail[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  curl_slist* headers = nullptr;
  std::string range;
  if (request.offset > 0) {
    // An open-ended range such as "1000-" asks for everything from byte 1000 on.
    range = std::to_string(request.offset) + "-";
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // Without a validator the request carries a plain Range and no If-Range. CheckReply still
    // rejects any reply that does not start at the offset.
    if (!request.validator.empty()) headers = curl_slist_append(headers, ("If-Range: " + request.validator).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

  // Taken before any throw below, so LastValidator also reports a reply whose body then failed.
  lastValidator_ = transfer.Validator();
  const std::string shown = DisplayUrl(request.url);
  // The order of these checks matters. A sink failure or a cancellation would otherwise surface as
  // the write or callback abort that it caused.
  if (transfer.sinkError) std::rethrow_exception(transfer.sinkError);
  if (code == CURLE_ABORTED_BY_CALLBACK && cancel.Cancelled()) throw CancelledError();
  // Reached when no body byte arrived, for example an empty 200 or 206, so the reply has not yet
  // been judged.
  if (code == CURLE_OK && !transfer.replyChecked) transfer.CheckReply();
  // The new reply's validator and size come back so the caller can restart from the first byte.
  if (transfer.rangeRefused) return HttpResponse{false, transfer.Validator(), transfer.AnnouncedSize()};
  // A refused range is tested first, because a refused range also stops the body before any cap is
  // tested.
  if (transfer.overCap)
    throw Error(ErrorCode::kTransfer, "O servidor enviou mais que os "_cp1252 + std::to_string(request.maxSize) +
                                          " bytes esperados de "_cp1252 + shown + ".");
  if (code == CURLE_OK) return HttpResponse{true, transfer.Validator(), transfer.AnnouncedSize()};

  if (ProxyRefusedCredentials(curl))
    throw Error(ErrorCode::kConnectionRefused,
                "O proxy "_cp1252 + ProxyName(options_) + " recusou as credenciais (HTTP 407)."_cp1252, 407);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    const long status = transfer.Status();
    // The held part reaches past the file's end: it is no part of this file.
    if (status == 416 && request.offset > 0) return HttpResponse{false, "", -1};
    throw Error(ErrorCode::kProtocol, "O servidor recusou "_cp1252 + shown + " (HTTP " + std::to_string(status) + ").",
                status);
  }
  throw Error(CodeOf(code), "Falha ao baixar "_cp1252 + shown + ": " + CauseOf(code, detail) + ".");
}

std::string DisplayUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t pathStart = url.find_first_of("/?#", hostStart);
  // The search stops at the first '/', '?' or '#' after the host, so an '@' in the path or query
  // is left alone.
  const std::size_t at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

}  // namespace vanta
