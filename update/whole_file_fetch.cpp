#include "update/whole_file_fetch.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "ftp/byte_stream.h"
#include "platform/stop_point.h"
#include "platform/strings.h"
#include "platform/termination.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// Removes the temporary file unless the fetch completed.
class PartialFileGuard {
 public:
  PartialFileGuard(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~PartialFileGuard() {
    if (!kept_) files_.DeleteFile(path_);
  }
  PartialFileGuard(const PartialFileGuard&) = delete;
  PartialFileGuard& operator=(const PartialFileGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  FileSystem& files_;
  std::string path_;
  bool kept_ = false;
};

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

std::string AbortedReason(const FtpReply& reply) {
  std::string text = Trim(reply.TextWithLineBreaks());
  return "o servidor interrompeu a transferência ("_cp1252 + std::to_string(reply.NumericCode) +
         (text.empty() ? std::string() : " " + text) + ").";
}

std::string SizeReason(std::int64_t received, std::int64_t expected) {
  return "recebidos " + std::to_string(received) + " bytes de " + std::to_string(expected) +
         " esperados; a transferência foi cortada."_cp1252;
}

std::string OverrunReason(std::int64_t expected) {
  return "o servidor enviou mais que os " + std::to_string(expected) + " bytes anunciados.";
}

}  // namespace

std::string PartialFileName(const std::string& localCopy) { return localCopy + ".baixando"; }

std::string FetchFailedMessage(const std::string& remoteName, const std::string& reason) {
  return "Falha ao baixar \"" + remoteName + "\": " + reason;
}

void FetchWholeFile(FtpClient& ftp, const std::string& remoteName, const std::string& localCopy,
                    std::int64_t expectedSize, std::optional<DateTime> modified, FileSystem& files,
                    const std::function<void(const std::string& partialPath)>& acceptWhole) {
  const std::string partial = PartialFileName(localCopy);
  PartialFileGuard guard(files, partial);
  {
    std::unique_ptr<FileOutputStream> stream = FileOutputStream::Create(files, partial);
    // Bytes past the announced size are never written: the transfer stops
    // at the first receive block that would pass it.
    LimitedOutputStream bounded(*stream, expectedSize >= 0 ? expectedSize : INT64_MAX);
    FetchStream fetch(bounded);
    try {
      ftp.Get(remoteName, fetch);
    } catch (const StreamLimitError&) {
      throw EFetchFailed(FetchFailedMessage(remoteName, OverrunReason(expectedSize)));
    }
    if (ftp.LastTransferAborted()) throw EFetchFailed(FetchFailedMessage(remoteName, AbortedReason(ftp.AbortReply())));
    const std::int64_t received = stream->Position();
    if (expectedSize >= 0 && received != expectedSize) {
      throw EFetchFailed(FetchFailedMessage(remoteName, SizeReason(received, expectedSize)));
    }
    // On the disk before it can take the copy's name.
    stream->Finish();
  }
  StopPoint("fetch-complete");
  if (acceptWhole) acceptWhole(partial);
  // A termination request waits for the name and the time together: a copy
  // under its final name always carries the server's time.
  const TerminationDeferral nameAndTime;
  if (const int error = files.ReplaceFile(partial, localCopy); error != 0) {
    throw FileCreateError("Cannot create file \"" + localCopy + "\". " + FileErrorReason(error), error);
  }
  guard.Keep();
  // The server's time on the local copy is what the next run compares; a
  // time that cannot be set goes unnoticed.
  if (modified) files.SetFileDate(localCopy, *modified);
}

}  // namespace vanta
