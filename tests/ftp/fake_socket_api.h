#pragma once

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <variant>

#include "ftp/socket_api.h"

namespace vanta::test {

// A socket layer that plays back scripted receive results and records what is
// sent, to show faults a real peer does not produce on demand.
class FakeSocketApi : public SocketApi {
 public:
  // What the next Receive gives: bytes (cut to the size asked for, the rest
  // kept for the next call), or an errno (returned negated); 0 bytes queued
  // as an empty string means the peer closed.
  using Event = std::variant<std::string, int>;
  std::deque<Event> receives;
  // Errors returned by the next Send calls before data go out (EINTR...).
  std::deque<int> sendErrors;
  // At most this many bytes are taken by one Send.
  std::size_t maxSendChunk = static_cast<std::size_t>(-1);
  std::string sent;
  int sendCalls = 0;
  int openError = 0;
  int connectError = 0;
  Ipv4Address connectedTo = 0;
  int connectedPort = 0;
  std::map<std::string, Ipv4Address> names;
  int openSockets = 0;

  void Feed(const std::string& bytes) { receives.emplace_back(bytes); }
  void FeedError(int hostErrno) { receives.emplace_back(hostErrno); }
  void FeedClose() { receives.emplace_back(std::string()); }

  int Open() override {
    if (openError != 0) return -openError;
    ++openSockets;
    return 7;
  }
  int Connect(int, Ipv4Address address, std::uint16_t port) override {
    connectedTo = address;
    connectedPort = port;
    return -connectError;
  }
  long Send(int, const char* data, std::size_t size) override {
    ++sendCalls;
    if (!sendErrors.empty()) {
      const int e = sendErrors.front();
      sendErrors.pop_front();
      return -e;
    }
    const std::size_t n = size < maxSendChunk ? size : maxSendChunk;
    sent.append(data, n);
    return static_cast<long>(n);
  }
  long Receive(int, char* data, std::size_t size) override {
    if (receives.empty()) return 0;
    Event& next = receives.front();
    if (const int* e = std::get_if<int>(&next)) {
      const int error = *e;
      receives.pop_front();
      return -error;
    }
    std::string& bytes = std::get<std::string>(next);
    if (bytes.empty()) {
      receives.pop_front();
      return 0;
    }
    const std::size_t n = bytes.size() < size ? bytes.size() : size;
    std::memcpy(data, bytes.data(), n);
    bytes.erase(0, n);
    if (bytes.empty()) receives.pop_front();
    return static_cast<long>(n);
  }
  void Close(int) override { --openSockets; }
  bool Resolve(const std::string& name, Ipv4Address* address) override {
    auto it = names.find(name);
    if (it == names.end()) return false;
    *address = it->second;
    return true;
  }
};

}  // namespace vanta::test
