#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/file_system.h"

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

// A bounded stream was given more bytes than its limit allows: "More than
// <limit> bytes received.", code kStreamLimit with the limit as detail.
Error StreamLimitError(std::int64_t limit);

// Passes writes on to `target` (which must outlive it) until the bytes
// written through it would pass `limit`: that write reaches nothing and
// raises StreamLimitError, so a receiver never holds more than the limit.
// The position is the target's.
class LimitedOutputStream : public OutputStream {
 public:
  LimitedOutputStream(OutputStream& target, std::int64_t limit) : target_(target), limit_(limit) {}
  void Write(const char* data, std::size_t size) override;
  std::int64_t Position() const override { return target_.Position(); }
  std::int64_t Size() const override { return target_.Size(); }
  void Truncate() override { target_.Truncate(); }

 private:
  OutputStream& target_;
  std::int64_t limit_;
  std::int64_t written_ = 0;
};

// The reason a file operation failed (an errno), as the Windows system would
// word it where it has a word for it (Windows-1252).
std::string FileErrorReason(int hostErrno);

// A file could not be created: "Cannot create file "<path>". <reason>". The
// code is kFileSystem with the errno.
Error FileCreateError(const std::string& message, int hostErrno);
// A write to a file failed (kFileSystem with the errno).
Error FileWriteError(const std::string& message, int hostErrno);

// A local file, addressed by its Windows path, written through a file
// system (platform/file_system.h). Writes go straight to the file, without
// buffering of their own.
class FileOutputStream : public OutputStream {
 public:
  // Creates the file through `files` (which must outlive the stream), or
  // empties an existing one. Raises FileCreateError.
  static std::unique_ptr<FileOutputStream> Create(FileSystem& files, const std::string& windowsPath);
  // Opens the existing file for writing after its last byte; the position
  // starts at its size. Raises FileCreateError.
  static std::unique_ptr<FileOutputStream> Append(FileSystem& files, const std::string& windowsPath);

  void Write(const char* data, std::size_t size) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override;
  void Truncate() override;
  // Flushes the file to the disk and closes it; raises FileWriteError when
  // either fails (the data may not be whole). No write may follow.
  void Finish();

 private:
  FileOutputStream(std::unique_ptr<WritableFile> file, std::string path, std::int64_t position = 0)
      : file_(std::move(file)), position_(position), path_(std::move(path)) {}
  [[noreturn]] void FailWrite(int error) const;
  std::unique_ptr<WritableFile> file_;
  std::int64_t position_ = 0;
  std::string path_;
};

}  // namespace vanta
