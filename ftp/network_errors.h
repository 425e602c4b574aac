#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

// The errors of the TCP layer and the FTP client. Every class carries its
// message (Windows-1252) and its code (platform/error.h); callers decide on
// the code, the class tells tests which situation arose.
namespace vanta {

class NetworkError : public Error {
 public:
  NetworkError(ErrorCode code, const std::string& message) : Error(code, message) {}
};

// A reply whose code is not among the allowed ones. The message is the reply's
// text lines, each followed by CR LF.
class ReplyError : public NetworkError {
 public:
  ReplyError(int code, const std::string& message) : NetworkError(ErrorCode::kProtocol, message), code_(code) {}
  int ReplyErrorCode() const { return code_; }

 private:
  int code_;
};

// A server that listed "REST STREAM" refused the REST of a retrieval with a
// permanent (5xx) reply: it cannot continue a file after all. The client
// then says no to CanResume for the rest of the connection.
class RestartRefusedError : public ReplyError {
 public:
  using ReplyError::ReplyError;
};

// A socket call failed. `LastError` is the Windows Sockets number (10061, ...)
// and the message "Socket Error # <number>\r\n<text>". The code is
// kConnectionRefused for a host that cannot be reached or refuses, kTimeLimit
// for a timed-out connection, kConnectionLost otherwise.
class SocketError : public NetworkError {
 public:
  SocketError(int number, const std::string& message);
  int LastError() const { return number_; }

 private:
  int number_;
};

// The peer closed the connection while data were awaited.
class ConnectionClosedError : public NetworkError {
 public:
  ConnectionClosedError() : NetworkError(ErrorCode::kConnectionLost, "Connection Closed Gracefully.") {}
};

class AlreadyConnectedError : public NetworkError {
 public:
  AlreadyConnectedError() : NetworkError(ErrorCode::kProtocol, "Already connected.") {}
};

class NotConnectedError : public NetworkError {
 public:
  NotConnectedError() : NetworkError(ErrorCode::kConnectionLost, "Not Connected") {}
};

class InvalidSocketError : public NetworkError {
 public:
  InvalidSocketError() : NetworkError(ErrorCode::kConnectionRefused, "Cannot allocate socket.") {}
};

class LineTooLongError : public NetworkError {
 public:
  LineTooLongError() : NetworkError(ErrorCode::kProtocol, "Max line length exceeded.") {}
};

// A time limit ran out: the server did not answer, send or accept data, or
// the connection was not made, within the limit the connection was given.
class TimeoutError : public NetworkError {
 public:
  explicit TimeoutError(const std::string& message) : NetworkError(ErrorCode::kTimeLimit, message) {}
};
class ReadTimeoutError : public TimeoutError {
 public:
  // "O servidor FTP não respondeu em <n> segundos."
  explicit ReadTimeoutError(int timeoutMs);
};
class ConnectTimeoutError : public TimeoutError {
 public:
  // "Não foi possível conectar ao servidor FTP em <n> segundos."
  explicit ConnectTimeoutError(int timeoutMs);
};

// A reply of more than 1 MiB or 10,000 lines: the server is not speaking FTP
// as it should. The connection is closed before this is raised.
class ReplyTooLongError : public ReplyError {
 public:
  ReplyTooLongError();
};

// A listing longer than the client accepts, in bytes or in lines: "A
// listagem do servidor passou do limite de <n> bytes." (or "linhas"). What
// came is dropped.
class ListingTooLongError : public NetworkError {
 public:
  enum class Unit { kBytes, kLines };
  ListingTooLongError(std::int64_t limit, Unit unit);
  std::int64_t Limit() const { return limit_; }
  Unit LimitUnit() const { return unit_; }

 private:
  std::int64_t limit_;
  Unit unit_;
};

// "<n> bytes" or "<n> linhas", as a listing limit is named in messages.
std::string ListingLimitText(std::int64_t limit, ListingTooLongError::Unit unit);

// A data transfer slower than the least rate allowed (see
// TcpConnection::MinRateBytesPerSecond): "o servidor enviou <n> bytes/s,
// abaixo do mínimo de <m> bytes/s." It ends the transfer as a stall does.
class SlowTransferError : public TimeoutError {
 public:
  SlowTransferError(std::int64_t bytesPerSecond, std::int64_t minimum);
};

// A listing line in a format that cannot be parsed.
class ListingFormatError : public NetworkError {
 public:
  ListingFormatError() : NetworkError(ErrorCode::kProtocol, "Unknown FTP listing format") {}
};

// A feature of the FTP client that this program does not provide.
class FtpUnsupportedError : public NetworkError {
 public:
  explicit FtpUnsupportedError(const std::string& message) : NetworkError(ErrorCode::kProtocol, message) {}
};

// Text that should hold a whole number does not: "'<text>' is not a valid
// integer value".
class ConversionError : public Error {
 public:
  using Error::Error;
};

// An index outside a list: "List index out of bounds (<index>)".
class ListIndexError : public Error {
 public:
  using Error::Error;
};

// Whether an error of `code` comes from a server or the network (refused,
// lost, too slow, a reply refused, TLS): its message names neither a file nor
// a setting.
bool FromServerOrNetwork(ErrorCode code);

}  // namespace vanta
