#include "update/whole_file_fetch.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "ftp/byte_stream.h"
#include "ftp/network_errors.h"
#include "platform/stop_point.h"
#include "platform/strings.h"
#include "platform/termination.h"
#include "platform/windows_1252_literal.h"
#include "update/partial_origin.h"

namespace vanta {
namespace {

// Passes the data on to the file; the crash tests stop the program once the
// first bytes are in the temporary file.
class FetchStream final : public OutputStream {
 public:
  explicit FetchStream(OutputStream& file) : file_(file) {}
  void Write(const char* data, std::size_t size) override {
    file_.Write(data, size);
    if (!begun_ && size > 0) {
      begun_ = true;
      StopPoint("fetch-begun");
    }
  }
  std::int64_t Position() const override { return file_.Position(); }
  std::int64_t Size() const override { return file_.Size(); }
  void Truncate() override { file_.Truncate(); }

 private:
  OutputStream& file_;
  bool begun_ = false;
};

std::string SizeReason(std::int64_t received, std::int64_t expected) {
  return "recebidos " + std::to_string(received) + " bytes de " + std::to_string(expected) +
         " esperados; a transferência foi cortada."_cp1252;
}

std::string OverrunReason(std::int64_t expected) {
  return "o servidor enviou mais que os " + std::to_string(expected) + " bytes anunciados.";
}

const char* kMismatchReason = "o arquivo recebido não tem o tamanho anunciado pelo servidor."_cp1252;

// A fetch that did not bring the whole file: the message names the file and
// the reason (Portuguese). A cut transfer (kTransferCut) may be continued by
// a later attempt; a refused one (kTransfer) may not.
Error FetchFailed(ErrorCode code, const std::string& remoteName, const std::string& reason) {
  return Error(code, FetchFailedMessage(remoteName, reason));
}

// Whether `error` cut the transfer short: the server aborted it or ended it
// early, the connection dropped, or a time limit or the least rate was hit.
bool IsCut(const std::exception& error) {
  const ErrorCode code = CodeOf(error);
  return code == ErrorCode::kTransferCut || code == ErrorCode::kTimeLimit || code == ErrorCode::kConnectionLost;
}

// The one fetch of a file: where its partial file starts and whether a cut
// leaves it for a later attempt.
class Fetch {
 public:
  Fetch(PublicationSource& source, const std::string& remoteName, const std::string& partial, std::int64_t expectedSize,
        FileSystem& files, const FetchPolicy& policy)
      : source_(source),
        remoteName_(remoteName),
        partial_(partial),
        expectedSize_(expectedSize),
        files_(files),
        policy_(policy) {}

  // Brings the partial file to its whole size, trying again after cuts as
  // the policy says. True when it was continued from an earlier part.
  bool Complete(PartialFileGuard& guard);
  // Raises unless the complete partial file is the announced file.
  void RequireWhole() const;

 private:
  std::int64_t PreparePartial();
  void Receive(std::int64_t offset);

  PublicationSource& source_;
  const std::string& remoteName_;
  const std::string& partial_;
  std::int64_t expectedSize_;
  FileSystem& files_;
  const FetchPolicy& policy_;
  // Whether a cut leaves the partial file for the next attempt.
  bool resumable_ = false;
};

bool Fetch::Complete(PartialFileGuard& guard) {
  for (int retry = 0;;) {
    guard.Keep(false);
    const std::int64_t offset = PreparePartial();
    try {
      Receive(offset);
      return offset > 0;
    } catch (const std::exception& error) {
      // The server listed REST STREAM and then refused to continue: the
      // part is of no use with it, and the same attempt starts again from
      // the first byte (the client no longer offers to continue).
      if (CodeOf(error) == ErrorCode::kRestartRefused) {
        if (offset == 0 || source_.CanContinue()) throw;
        continue;
      }
      if (!IsCut(error)) throw;
      guard.Keep(resumable_);
      if (retry >= policy_.retries) throw;
    }
    ++retry;
    if (policy_.pause) policy_.pause(retry);
    if (!source_.Usable() && policy_.reconnect) policy_.reconnect();
  }
}

// Where the next transfer starts: the end of a partial file whose record
// still names the server's file, when the server can continue it; else 0,
// with a new record (when the server can continue) and no partial file.
std::int64_t Fetch::PreparePartial() {
  resumable_ = false;
  if (expectedSize_ < 0 || !policy_.serverTime || !source_.CanContinue()) {
    RemovePartial(files_, partial_);
    return 0;
  }
  const std::string record = OriginRecord(expectedSize_, *policy_.serverTime);
  if (OriginMatches(files_, partial_, record)) {
    const std::optional<std::int64_t> size = files_.FileSize(partial_);
    if (size && *size > 0 && *size <= expectedSize_) {
      resumable_ = true;
      return *size;
    }
  }
  RemovePartial(files_, partial_);
  // The record is on the disk before the partial file's first byte.
  resumable_ = WriteOrigin(files_, partial_, record);
  return 0;
}

// Receives the file from byte `offset` on (a partial file that is already
// whole needs no transfer).
void Fetch::Receive(std::int64_t offset) {
  std::unique_ptr<FileOutputStream> stream =
      offset > 0 ? FileOutputStream::Append(files_, partial_) : FileOutputStream::Create(files_, partial_);
  if (offset == 0 || offset < expectedSize_) {
    // Bytes past the announced size are never written: the transfer stops
    // at the first receive block that would pass it.
    LimitedOutputStream bounded(*stream, expectedSize_ >= 0 ? expectedSize_ - offset : INT64_MAX);
    FetchStream fetch(bounded);
    std::optional<std::string> cut;
    try {
      cut = source_.Fetch(remoteName_, fetch, offset);
    } catch (const Error& error) {
      if (error.Code() != ErrorCode::kStreamLimit) throw;
      throw FetchFailed(ErrorCode::kTransfer, remoteName_, OverrunReason(expectedSize_));
    }
    if (cut) throw FetchFailed(ErrorCode::kTransferCut, remoteName_, *cut);
  }
  const std::int64_t received = stream->Position();
  if (expectedSize_ >= 0 && received != expectedSize_) {
    throw FetchFailed(ErrorCode::kTransferCut, remoteName_, SizeReason(received, expectedSize_));
  }
  // On the disk before it can take the copy's name.
  stream->Finish();
}

void Fetch::RequireWhole() const {
  if (policy_.requireWhole) {
    policy_.requireWhole(partial_);
  } else if (expectedSize_ >= 0 && files_.FileSize(partial_) != expectedSize_) {
    throw FetchFailed(ErrorCode::kTransfer, remoteName_, kMismatchReason);
  }
}

}  // namespace

std::string PartialFileName(const std::string& localCopy) { return localCopy + ".baixando"; }

std::string FetchFailedMessage(const std::string& remoteName, const std::string& reason) {
  return "Falha ao baixar \"" + remoteName + "\": " + reason;
}

void FetchWholeFile(PublicationSource& source, const std::string& remoteName, const std::string& localCopy,
                    std::int64_t expectedSize, std::optional<DateTime> modified, FileSystem& files,
                    const std::function<void(const std::string& partialPath)>& acceptWhole, const FetchPolicy& policy) {
  const std::string partial = PartialFileName(localCopy);
  PartialFileGuard guard(files, partial);
  Fetch fetch(source, remoteName, partial, expectedSize, files, policy);
  // A continued file that is not the announced one is fetched again from
  // its first byte, once: the part fetched before may be of another file.
  if (fetch.Complete(guard)) {
    try {
      fetch.RequireWhole();
    } catch (const std::exception& error) {
      if (IsCancelled(error)) throw;
      RemovePartial(files, partial);
      fetch.Complete(guard);
      fetch.RequireWhole();
    }
  } else {
    fetch.RequireWhole();
  }
  guard.Keep(false);
  StopPoint("fetch-complete");
  if (acceptWhole) acceptWhole(partial);
  PlaceFetchedFile(files, localCopy, modified);
  guard.Keep();
}

void PlaceFetchedFile(FileSystem& files, const std::string& localCopy, std::optional<DateTime> modified) {
  const std::string partial = PartialFileName(localCopy);
  // A termination request waits for the name and the time together: a copy
  // under its final name always carries the server's time.
  const TerminationDeferral nameAndTime;
  if (const int error = files.ReplaceFile(partial, localCopy); error != 0) {
    throw FileCreateError("Cannot create file \"" + localCopy + "\". " + FileErrorReason(error), error);
  }
  files.DeleteFile(PartialOriginName(partial));
  // The server's time on the local copy is what the next run compares; a
  // time that cannot be set goes unnoticed.
  if (modified) files.SetFileDate(localCopy, *modified);
}

}  // namespace vanta
