/*
 * Implements the output streams and their errors: bytes kept in memory, a wrapper that caps the
 * bytes passed on, and a file written through a FileSystem. File errors carry a reason worded from
 * the errno, using the Windows system text where there is one.
 */
#include "ftp/byte_stream.h"

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace vanta {

// Missing paths map to Windows error 3 (path not found) and permission-like failures to 5 (access
// denied); other errnos keep their own message.
std::string FileErrorReason(int hostErrno) {
  switch (hostErrno) {
    case ENOENT:
    case ENOTDIR:
      return SystemErrorMessage(3);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return SystemErrorMessage(5);
    default:
      return SystemErrorMessageForErrno(hostErrno);
  }
}

Error StreamLimitError(std::int64_t limit) {
  return Error(ErrorCode::kStreamLimit, "More than " + std::to_string(limit) + " bytes received.", limit);
}

Error FileCreateError(const std::string& message, int hostErrno) {
  return Error(ErrorCode::kFileSystem, message, hostErrno);
}

Error FileWriteError(const std::string& message, int hostErrno) {
  return Error(ErrorCode::kFileSystem, message, hostErrno);
}

void StringOutputStream::Write(const char* data, std::size_t size) {
  // At the end, the data is appended. Otherwise bytes are overwritten, and the string grows when
  // the write runs past its end: with 10 bytes, position 8 and a 5-byte write, it grows to 13.
  if (position_ == data_.size()) {
    data_.append(data, size);
  } else {
    if (position_ + size > data_.size()) data_.resize(position_ + size);
    std::memcpy(&data_[position_], data, size);
  }
  position_ += size;
}

void LimitedOutputStream::Write(const char* data, std::size_t size) {
  // Checked before anything is written, so the target never receives the overflowing write. Limit
  // 100, 98 written and 3 more gives 3 > 2, which raises.
  if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(limit_ - written_)) throw StreamLimitError(limit_);
  target_.Write(data, size);
  written_ += static_cast<std::int64_t>(size);
}

std::unique_ptr<FileOutputStream> FileOutputStream::Create(FileSystem& files, const std::string& windowsPath) {
  int error = 0;
  std::unique_ptr<WritableFile> file = files.CreateFile(windowsPath, error);
  if (!file) throw FileCreateError("Cannot create file \"" + windowsPath + "\". " + FileErrorReason(error), error);
  return std::unique_ptr<FileOutputStream>(new FileOutputStream(std::move(file), windowsPath));
}

std::unique_ptr<FileOutputStream> FileOutputStream::Append(FileSystem& files, const std::string& windowsPath) {
  int error = 0;
  std::unique_ptr<WritableFile> file = files.OpenFileForAppend(windowsPath, error);
  if (!file) throw FileCreateError("Cannot create file \"" + windowsPath + "\". " + FileErrorReason(error), error);
  // The starting position is the file's size; a negative size counts as a failure and is reported
  // as EIO.
  const std::int64_t size = file->Size();
  if (size < 0) throw FileCreateError("Cannot create file \"" + windowsPath + "\". " + FileErrorReason(EIO), EIO);
  return std::unique_ptr<FileOutputStream>(new FileOutputStream(std::move(file), windowsPath, size));
}

void FileOutputStream::FailWrite(int error) const {
  throw FileWriteError("Error writing file \"" + path_ + "\". " + FileErrorReason(error), error);
}

void FileOutputStream::Finish() {
  if (const int error = file_->Finish(); error != 0) FailWrite(error);
}

void FileOutputStream::Write(const char* data, std::size_t size) {
  if (const int error = file_->Write(data, size); error != 0) FailWrite(error);
  // The position moves only after a successful write, because FailWrite raises.
  position_ += static_cast<std::int64_t>(size);
}

std::int64_t FileOutputStream::Size() const {
  const std::int64_t size = file_->Size();
  // When the file cannot report its size, the position stands in for it.
  return size >= 0 ? size : position_;
}

void FileOutputStream::Truncate() {
  if (const int error = file_->Truncate(position_); error != 0) FailWrite(error);
}

}  // namespace vanta
