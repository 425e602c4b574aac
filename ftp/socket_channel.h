#pragma once

#include "ftp/byte_channel.h"
#include "ftp/socket_api.h"

// The plain channel: the socket's bytes as they are.
namespace vanta {

class SocketChannel : public ByteChannel {
 public:
  // `fd` is a connected socket that the caller keeps owning (and closes after
  // the channel is gone); it is switched to non-blocking mode on first use.
  SocketChannel(SocketApi& api, int fd) : api_(api), fd_(fd) {}

  long Read(char* data, std::size_t size, Deadline deadline) override;
  int Write(const char* data, std::size_t size, Deadline deadline) override;

 private:
  int EnsureNonBlocking();

  SocketApi& api_;
  int fd_;
  bool nonBlocking_ = false;
};

}  // namespace vanta
