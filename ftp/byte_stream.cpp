#include "ftp/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/host_path.h"
#include "platform/text_encoding.h"

namespace vanta {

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

void StringOutputStream::Write(const char* data, std::size_t size) {
  if (position_ == data_.size()) {
    data_.append(data, size);
  } else {
    if (position_ + size > data_.size()) data_.resize(position_ + size);
    std::memcpy(&data_[position_], data, size);
  }
  position_ += size;
}

void LimitedOutputStream::Write(const char* data, std::size_t size) {
  if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(limit_ - written_)) throw StreamLimitError(limit_);
  target_.Write(data, size);
  written_ += static_cast<std::int64_t>(size);
}

std::unique_ptr<FileOutputStream> FileOutputStream::Create(const std::string& windowsPath) {
  const std::string host = HostPath(windowsPath).string();
  int fd;
  do {
    fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    throw FileCreateError("Cannot create file \"" + windowsPath + "\". " + FileErrorReason(error), error);
  }
  return std::unique_ptr<FileOutputStream>(new FileOutputStream(fd, 0, windowsPath));
}

FileOutputStream::~FileOutputStream() {
  if (fd_ >= 0) ::close(fd_);
}

void FileOutputStream::Finish() {
  const int fd = fd_;
  fd_ = -1;
  const bool synced = ::fsync(fd) == 0;
  const int syncError = errno;
  if (::close(fd) != 0 || !synced) {
    const int error = synced ? errno : syncError;
    throw FileWriteError("Error writing file \"" + path_ + "\". " + FileErrorReason(error), error);
  }
}

void FileOutputStream::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      throw FileWriteError("Error writing file \"" + path_ + "\". " + FileErrorReason(error), error);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    position_ += n;
  }
}

std::int64_t FileOutputStream::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : position_;
}

void FileOutputStream::Truncate() {
  if (::ftruncate(fd_, position_) != 0) {
    const int error = errno;
    throw FileWriteError("Error writing file \"" + path_ + "\". " + FileErrorReason(error), error);
  }
}

}  // namespace vanta
