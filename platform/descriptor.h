#pragma once

#include <unistd.h>

// A file descriptor that is closed when it goes out of scope (any flock on
// it goes with it).
namespace vanta {

class Descriptor {
 public:
  // Takes `fd`; a negative value (a failed open) holds nothing.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the close reported an error (a write that the
  // file system could not complete).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace vanta
