#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "update/publication_source.h"

// Fetching one remote file into the working folder so that it is either
// whole or not there: the bytes go to a temporary file beside the local copy,
// which replaces the copy only when the server ended the transfer with
// success and the byte count matches the size the server gave. A transfer
// that was cut is continued where the server allows it. The previous copy is
// left exactly as it was by every failure.
namespace vanta {

// A fetch that did not bring the whole file. The message names the file and
// the reason, in Portuguese; the code is kTransfer.
class EFetchFailed : public Error {
 public:
  explicit EFetchFailed(const std::string& message) : Error(ErrorCode::kTransfer, message) {}
};

// The temporary name beside `localCopy` under which a fetch receives.
std::string PartialFileName(const std::string& localCopy);

// "Falha ao baixar "<name>": <reason>"
std::string FetchFailedMessage(const std::string& remoteName, const std::string& reason);

// How a fetch deals with a transfer that is cut (the server aborts it with
// 426 or 450, the data end early, the connection drops, a time limit or the
// least rate is hit) and what the whole file must be.
struct FetchPolicy {
  // The server's time of the file (its listing line). With it, a known size
  // and a server whose FEAT lists "REST STREAM", the partial file is kept
  // after a cut, with a record of the size and this time beside it
  // (partial_origin.h), and the next attempt, in this run or a later one,
  // continues it (REST, RETR) while the server's file has the same size and
  // time; otherwise it starts again from the first byte.
  std::optional<DateTime> serverTime;
  // Further attempts after a cut, each after pause(1), pause(2), ...; the
  // session is brought back with reconnect() first when the cut closed it.
  int retries = 0;
  std::function<void(int retry)> pause;
  std::function<void()> reconnect;
  // Raises unless the complete partial file is the file the server
  // announced (a release manifest's line: its size and SHA-256); empty: its
  // size must be `expectedSize` when one was given. A continued file that
  // fails it is fetched again from the first byte, once; what it raises for
  // a file fetched from the first byte fails the fetch.
  std::function<void(const std::string& partialPath)> requireWhole;
};

// Fetches `remoteName` of the source's entered folder into `localCopy` (a
// Windows path) and stamps it with `modified` (without it the file keeps the
// time it was written: an archive takes the server's time only once it is
// installed). The file is flushed to the disk before it takes the copy's
// name. `expectedSize` is the size the server gave (SIZE, or the listing's
// when SIZE was refused); -1 when it gave none, and then only the server's
// final reply decides. A server that sends more than `expectedSize` is cut
// off at the receive block that passes it (nothing past the size is
// written) and the fetch fails; the source then reads the server's reply to
// the broken-off transfer or, when that fails, closes the session. A cut
// transfer is tried again as `policy` says, continued from the partial file
// while the source can continue (PublicationSource::CanContinue).
// `acceptWhole`, when given, is called with the temporary file's Windows path
// once the file is complete and closed, before it takes the local copy's
// name; whatever it raises refuses the file (the release signature check).
// Raises EFetchFailed (aborted by the server, wrong byte count, more bytes
// than announced, a file of another size), the source's errors (refused
// file, closed connection, time limits, ...), FileCreateError /
// FileWriteError for local files, what `acceptWhole`, `policy.requireWhole`
// and `policy.reconnect` raise, and whatever the FTP client's KeepAlive
// raises. The temporary file and its record are removed on every failure,
// except a cut after which the partial file can be continued.
void FetchWholeFile(PublicationSource& source, const std::string& remoteName, const std::string& localCopy,
                    std::int64_t expectedSize, std::optional<DateTime> modified, FileSystem& files,
                    const std::function<void(const std::string& partialPath)>& acceptWhole = {},
                    const FetchPolicy& policy = {});

// Gives the complete, checked temporary file of `localCopy`
// (PartialFileName) the copy's name in one step, removes its record and
// stamps the copy with `modified` when given. Raises FileCreateError when
// the rename fails; the temporary file is then left to the caller.
void PlaceFetchedFile(FileSystem& files, const std::string& localCopy, std::optional<DateTime> modified);

}  // namespace vanta
