/*
 * Splits the mirror setting, builds percent-encoded file URLs, and chooses the mirrors a run uses.
 * ChooseMirrors fetches each mirror's manifest and signature through FetchText and judges them
 * with JudgeReleaseManifest. Each mirror becomes an accepted candidate, a readable refusal, or a
 * skip with a reason. Among the accepted, the highest release wins, and only mirrors whose
 * manifest bytes equal the winner's are kept. Skipped mirrors are then sorted back into the
 * setting's order.
 */
#include "update/mirror_choice.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "ftp/byte_stream.h"
#include "platform/error.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "update/publication_fetch.h"

namespace vanta {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The segment is converted to UTF-8 first, then every byte outside the unreserved set becomes %XX
// in upper-case hex. For example, a space gives %20, and the Windows-1252 "ç" gives its two UTF-8
// bytes, %C3%A7.
std::string PercentEncoded(const std::string& cp1252Segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : Utf8FromCp1252(cp1252Segment)) {
    if (Unreserved(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

// The text `name` of the mirror's root; none when the mirror has no such
// file (404 or 410).
std::optional<std::string> FetchText(HttpClient& http, const std::string& base, const char* name, std::size_t limit,
                                     const CancelToken& cancel) {
  // The stream keeps at most `limit` bytes. Callers pass the maximum + 1, so an oversized file
  // comes back as a text one byte too long for the judge to refuse, rather than as an error.
  BoundedStringOutputStream text(limit);
  try {
    http.Fetch({.url = MirrorFileUrl(base, "", name)}, text, cancel);
  } catch (const Error& error) {
    if (error.Code() == ErrorCode::kStreamLimit) return text.Take();
    // 404 and 410 mean the publication is absent, which is a readable answer. Any other error goes
    // to the caller.
    if (error.Code() == ErrorCode::kProtocol && (error.Detail() == 404 || error.Detail() == 410)) return std::nullopt;
    throw;
  }
  return text.Take();
}

struct Candidate {
  std::string url;
  PublishedManifest published;
  // Stays -1 when the verdict holds no manifest.
  std::int64_t release = 0;
};

std::string OlderThanOthersReason(std::int64_t release, std::int64_t taken) {
  return "publicação "_cp1252 + std::to_string(release) + " desatualizada: os outros espelhos têm a "_cp1252 +
         std::to_string(taken) + ".";
}

std::string DiffersFromOthersReason(std::int64_t release) {
  return "publicação "_cp1252 + std::to_string(release) + " diferente da dos outros espelhos."_cp1252;
}

}  // namespace

std::vector<std::string> ParseMirrorList(const std::string& setting) {
  std::vector<std::string> urls;
  std::size_t start = 0;
  // The `<=` lets the loop take the piece after the last ';', even an empty one. For example, " a/
  // ; ;b" gives "a/", "" and "b", trimmed to {"a", "b"}; an empty setting gives none.
  while (start <= setting.size()) {
    const std::size_t end = std::min(setting.find(';', start), setting.size());
    std::string url = setting.substr(start, end - start);
    const std::size_t first = url.find_first_not_of(" \t");
    const std::size_t last = url.find_last_not_of(" \t");
    url = first == std::string::npos ? "" : url.substr(first, last - first + 1);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!url.empty()) urls.push_back(std::move(url));
    start = end + 1;
  }
  return urls;
}

std::string MirrorFileUrl(const std::string& base, const std::string& folder, const std::string& name) {
  std::string url = base;
  std::size_t start = 0;
  while (start < folder.size()) {
    const std::size_t end = std::min(folder.find('/', start), folder.size());
    url += "/" + PercentEncoded(folder.substr(start, end - start));
    start = end + 1;
  }
  return url + "/" + PercentEncoded(name);
}

MirrorChoice ChooseMirrors(HttpClient& http, const std::vector<std::string>& baseUrls, const MinisignPublicKey& key,
                           std::optional<std::int64_t> highestAccepted, UtcTime now, const CancelToken& cancel) {
  MirrorChoice choice;
  std::vector<Candidate> accepted;
  std::optional<Candidate> firstReadable;
  std::exception_ptr firstError;
  for (const std::string& base : baseUrls) {
    PublishedManifest published;
    try {
      // The limits are one byte above the maxima, so an oversized file is seen and refused by the
      // judge.
      published.bytes = FetchText(http, base, kManifestName, kMaxManifestSize + 1, cancel);
      published.signature = FetchText(http, base, kManifestSignatureName, kMaxSignatureFileSize + 1, cancel);
    } catch (const std::exception& error) {
      // Cancellation aborts the whole choice. Any other error only skips this mirror, and the
      // first such error is kept for when nothing at all is readable.
      if (IsCancelled(error)) throw;
      if (!firstError) firstError = std::current_exception();
      choice.skipped.push_back({base, error.what()});
      continue;
    }
    const ManifestVerdict verdict = JudgeReleaseManifest(published, key, highestAccepted, now);
    Candidate candidate{base, std::move(published), verdict.manifest ? verdict.manifest->release : -1};
    if (!verdict.Accepted()) {
      choice.skipped.push_back({base, verdict.message});
      // Only the first readable refusal is kept, so that when no mirror is accepted the run can
      // show why.
      if (!firstReadable) firstReadable = std::move(candidate);
      continue;
    }
    accepted.push_back(std::move(candidate));
  }
  if (accepted.empty()) {
    if (!firstReadable) std::rethrow_exception(firstError);
    choice.published = std::move(firstReadable->published);
    choice.mirrors.push_back(firstReadable->url);
    return choice;
  }
  // Among equal highest releases, max_element yields the first in setting order.
  const Candidate& taken = *std::max_element(accepted.begin(), accepted.end(),
                                             [](const Candidate& a, const Candidate& b) { return a.release < b.release; });
  for (const Candidate& candidate : accepted) {
    if (candidate.release < taken.release) {
      choice.skipped.push_back({candidate.url, OlderThanOthersReason(candidate.release, taken.release)});
    } else if (candidate.published.bytes != taken.published.bytes) {
      choice.skipped.push_back({candidate.url, DiffersFromOthersReason(candidate.release)});
    } else {
      choice.mirrors.push_back(candidate.url);
    }
  }
  choice.published = taken.published;
  // The skipped mirrors in the setting's order, as the log names them.
  std::stable_sort(choice.skipped.begin(), choice.skipped.end(), [&](const SkippedMirror& a, const SkippedMirror& b) {
    const auto position = [&](const std::string& url) { return std::find(baseUrls.begin(), baseUrls.end(), url); };
    return position(a.url) < position(b.url);
  });
  return choice;
}

}  // namespace vanta
