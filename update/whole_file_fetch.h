#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ftp/ftp_client.h"
#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_system.h"

// Fetching one remote file into the working folder so that it is either
// whole or not there: the bytes go to a temporary file beside the local copy,
// which replaces the copy only when the server ended the transfer with
// success and the byte count matches the size the server gave. The previous
// copy is left exactly as it was by every failure.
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

// Fetches `remoteName` over `ftp` into `localCopy` (a Windows path) and
// stamps it with `modified` (without it the file keeps the time it was
// written: an archive takes the server's time only once it is installed).
// The file is flushed to the disk before it takes the copy's name. `expectedSize` is the size the server gave
// (SIZE, or the listing's when SIZE was refused); -1 when it gave none, and
// then only the server's final reply decides. A server that sends more than
// `expectedSize` is cut off at the receive block that passes it (nothing
// past the size is written) and the fetch fails; the FTP client then reads
// the server's reply to the broken-off transfer or, when that fails, closes
// the session.
// `acceptWhole`, when given, is called with the temporary file's Windows path
// once the file is complete and closed, before it takes the local copy's
// name; whatever it raises refuses the file (the release signature check).
// Raises EFetchFailed (aborted by the server, wrong byte count, more bytes
// than announced), the FTP
// client's errors (refused RETR, closed connection, time limits, ...),
// FileCreateError / FileWriteError for local files, what `acceptWhole` raises,
// and whatever the FTP client's KeepAlive raises. The temporary file is
// removed on every failure.
void FetchWholeFile(FtpClient& ftp, const std::string& remoteName, const std::string& localCopy,
                    std::int64_t expectedSize, std::optional<DateTime> modified, FileSystem& files,
                    const std::function<void(const std::string& partialPath)>& acceptWhole = {});

}  // namespace vanta
