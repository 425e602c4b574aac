#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"

// Destinations of received data: a byte stream written at its position.
namespace vanta {

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes at the position and moves it on. Raises Error when it cannot.
  virtual void Write(const char* data, std::size_t size) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;
  // Cuts the stream at its position.
  virtual void Truncate() = 0;
};

// Bytes kept in memory.
class StringOutputStream : public OutputStream {
 public:
  void Write(const char* data, std::size_t size) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  void Truncate() override { data_.resize(position_); }
  // Moves the position within the data (clamped to its end).
  void Seek(std::size_t position) { position_ = position < data_.size() ? position : data_.size(); }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

// The reason a file operation failed (an errno), as the Windows system would
// word it where it has a word for it (Windows-1252).
std::string FileErrorReason(int hostErrno);

// A file could not be created or opened: "Cannot create file "<path>".
// <reason>" / "Cannot open file ...".
class FileCreateError : public Error {
 public:
  using Error::Error;
};
class FileOpenError : public Error {
 public:
  using Error::Error;
};
// A write to a file failed.
class FileWriteError : public Error {
 public:
  using Error::Error;
};

// A local file, addressed by its Windows path (mapped with HostPath). Writes go
// straight to the file, without buffering of their own.
class FileOutputStream : public OutputStream {
 public:
  // Creates the file, or empties an existing one. Raises FileCreateError.
  static std::unique_ptr<FileOutputStream> Create(const std::string& windowsPath);
  // Opens an existing file for writing, positioned at its end. Raises
  // FileOpenError.
  static std::unique_ptr<FileOutputStream> OpenAtEnd(const std::string& windowsPath);
  ~FileOutputStream() override;

  void Write(const char* data, std::size_t size) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override;
  void Truncate() override;
  // Flushes the file to the disk and closes it; raises FileWriteError when
  // either fails (the data may not be whole). No write may follow.
  void Finish();

 private:
  FileOutputStream(int fd, std::int64_t position, std::string path)
      : fd_(fd), position_(position), path_(std::move(path)) {}
  int fd_;
  std::int64_t position_;
  std::string path_;
};

}  // namespace vanta
