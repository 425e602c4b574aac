#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ftp/byte_stream.h"
#include "platform/cancel_token.h"

// Fetches files over HTTP(S) with libcurl: one file into an OutputStream,
// whole or from an offset (Range with If-Range), within time limits, a least
// rate and a size cap, through a proxy when one is set. The certificate of an
// HTTPS server is always verified (the system's store or a given CA file);
// nothing turns that off. URLs in texts never carry credentials.
namespace vanta {

struct HttpProxy {
  // "http://host:port".
  std::string url{};
  // Basic (or stronger) credentials; empty user: none.
  std::string user;
  std::string password;
};

struct HttpOptions {
  std::chrono::seconds connectTimeout{15};
  // The longest wait for the first byte of a reply or for the next data.
  std::chrono::seconds readTimeout{60};
  // The slowest a transfer may be, in bytes per second, measured over windows
  // of readTimeout; 0 accepts any rate that still moves a byte a window.
  std::uint32_t minRateBytesPerSecond = 1024;
  // The CA certificates an HTTPS server's certificate must chain to; the
  // system's store when none.
  std::optional<std::filesystem::path> caFile;
  // The proxy to go through; none: the environment's https_proxy,
  // http_proxy and no_proxy, as libcurl reads them.
  std::optional<HttpProxy> proxy;
};

// One file to fetch.
struct HttpRequest {
  std::string url{};
  // Above 0: the bytes before it are already held, and only the rest is
  // asked for (Range), on condition that the file is still the one that
  // `validator` names (If-Range).
  std::int64_t offset = 0;
  // The ETag or Last-Modified of the file the held bytes came from; needed
  // with an offset.
  std::string validator{};
  // The most bytes the whole file may have; -1: no cap.
  std::int64_t maxSize = -1;
};

// How a fetch ended, when it raised nothing.
struct HttpResponse {
  // False when the request asked for a rest and the server did not send
  // exactly that (it ignored Range, or the file changed): nothing was
  // written, and the file must be fetched from its first byte.
  bool continued = true;
  // What identifies this version of the file for a later continuation (a
  // strong ETag, else Last-Modified); empty when the server gave neither.
  std::string validator{};
  // The whole file's size as the server announced it; -1 when it did not.
  std::int64_t size = -1;
};

// Called with the count of bytes received so far in this fetch.
using HttpProgress = std::function<void(std::int64_t received)>;

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Fetches `request` into `sink`, at the sink's position (which the caller
  // has put at request.offset). Connections are kept for the next fetch from
  // the same server. Raises Error with:
  //   kConnectionRefused  the server or the proxy could not be reached, or
  //                       the proxy refused the credentials (407);
  //   kProtocol           the server answered with an error status (detail:
  //                       the status), or a reply the client cannot use;
  //   kTls                the TLS negotiation failed or the certificate is
  //                       not trusted;
  //   kTimeLimit          no reply or no data in time, or a rate under the
  //                       least one;
  //   kConnectionLost     the transfer was cut before the file's end;
  //   kTransfer           the server sent, or announced, more than maxSize;
  //   kCancelled          `cancel` was set while data moved;
  // and what `sink` raises. What arrived before a failure is in `sink`.
  HttpResponse Fetch(const HttpRequest& request, OutputStream& sink, const CancelToken& cancel,
                     const HttpProgress& progress = {});

  // The validator of the last fetch's reply, also when it failed after its
  // header came; empty when there was none.
  const std::string& LastValidator() const { return lastValidator_; }

 private:
  HttpOptions options_;
  // The libcurl handle, kept for its connection cache.
  void* handle_;
  std::string lastValidator_;
};

// `url` without user name and password, as texts show it.
std::string DisplayUrl(const std::string& url);

}  // namespace vanta
