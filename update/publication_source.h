#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ftp/byte_stream.h"
#include "platform/date_time.h"

// Where a run takes the publication from: the program folders of the update
// server (a folder's entries, a file or the rest of one) over one session.
// The update run, its planner and its fetches know the server only through
// this interface; the FTP client implements it now (ftp_publication_source.h).
// Folders are named relative to the publication's root ("filiais"); the
// empty name is the root itself (where the release manifest lies). Texts are
// Windows-1252.
namespace vanta {

// One entry of a folder, as the source gives it.
struct SourceEntry {
  // The entry's name as the source gives it: it may hold anything, and the
  // run decides whether it may become a local file.
  std::string name;
  // The entry as the user is shown it (the server's listing line).
  std::string line;
  // The source's time of the entry.
  DateTime modified{};
  // The entry's size; -1 when it has none (a folder) or the listing gave
  // none.
  std::int64_t size = -1;
  // Whether the listing told the entry's size (or that it has none): when
  // not, Size asks the source for a file's size.
  bool sizeListed = true;
};

// What a folder holds.
struct SourceFolder {
  // In the source's order.
  std::vector<SourceEntry> entries;
  // Why the source's picture of the folder cannot be trusted (a listing over
  // a limit, a line that is no entry), as the user is told it; empty when it
  // can. Entries missing from such a picture would count as current, so none
  // is taken from it.
  std::string unusable;
};

class PublicationSource {
 public:
  virtual ~PublicationSource() = default;

  // What `folder` holds; the session is then in the root. A folder the
  // source cannot picture whole comes back with `unusable` set and the
  // session usable again. Raises when the
  // folder cannot be read at all (no such folder, a listing the server broke
  // off: Error with ListingAbortedMessage) and the session's errors; those
  // end a run.
  virtual SourceFolder List(const std::string& folder) = 0;

  // Makes `folder` the one that Size and Fetch read from (nothing is sent
  // when the session is there). Raises when the folder cannot be entered;
  // that ends a run.
  virtual void EnterFolder(const std::string& folder) = 0;

  // The size of the file `name` of the entered folder whose entry gave
  // none (sizeListed false); -1 when the source does not tell. Raises only
  // for the session's failures.
  virtual std::int64_t Size(const std::string& name) = 0;

  // Sends the file `name` of the entered folder into `sink`, from its byte
  // `offset` on (above 0 only while CanContinue). Returns how the source
  // ended the transfer: none for an end with success, else the reason it
  // broke the transfer off (what arrived is in `sink`). Raises the session's
  // errors (a refused file as ReplyError, 5xx when the source has no such
  // file; a refusal of the offset for good as RestartRefusedError, after
  // which CanContinue is false), and whatever `sink` raises, which ends the
  // transfer.
  virtual std::optional<std::string> Fetch(const std::string& name, OutputStream& sink, std::int64_t offset) = 0;

  // Whether Fetch can start from an offset. Raises only for the session's
  // failures.
  virtual bool CanContinue() = 0;

  // Whether the session is usable; a failure that cost it (a time limit, a
  // dropped connection, a server that could not be kept in step) leaves it
  // unusable until Reopen.
  virtual bool Usable() const = 0;

  // Opens the session again after a failure that cost it, in the folder it
  // was in. Raises the session's errors.
  virtual void Reopen() = 0;

  // Ends the session. Raises the session's errors.
  virtual void Close() = 0;
};

}  // namespace vanta
