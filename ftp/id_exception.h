#pragma once

#include <string>

#include "platform/error.h"

// The errors of the TCP layer and the FTP client. Every class carries its
// message (Windows-1252); callers of this program only read the message, the
// class tells which situation arose.
namespace vanta {

class EIdException : public Error {
 public:
  using Error::Error;
};

// A reply whose code is not among the allowed ones. The message is the reply's
// text lines, each followed by CR LF.
class EIdProtocolReplyError : public EIdException {
 public:
  EIdProtocolReplyError(int code, const std::string& message) : EIdException(message), code_(code) {}
  int ReplyErrorCode() const { return code_; }

 private:
  int code_;
};

// A socket call failed. `LastError` is the Windows Sockets number (10061, ...)
// and the message "Socket Error # <number>\r\n<text>".
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int number, const std::string& message) : EIdException(message), number_(number) {}
  int LastError() const { return number_; }

 private:
  int number_;
};

// The peer closed the connection while data were awaited.
class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

class EIdAlreadyConnected : public EIdException {
 public:
  EIdAlreadyConnected() : EIdException("Already connected.") {}
};

class EIdNotConnected : public EIdException {
 public:
  EIdNotConnected() : EIdException("Not Connected") {}
};

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

// A time limit ran out: the server did not answer, send or accept data, or
// the connection was not made, within the limit the connection was given.
class EIdTimeout : public EIdException {
 public:
  using EIdException::EIdException;
};
class EIdReadTimeout : public EIdTimeout {
 public:
  // "O servidor FTP não respondeu em <n> segundos."
  explicit EIdReadTimeout(int timeoutMs);
};
class EIdConnectTimeout : public EIdTimeout {
 public:
  // "Não foi possível conectar ao servidor FTP em <n> segundos."
  explicit EIdConnectTimeout(int timeoutMs);
};

// A reply of more than 1 MiB or 10,000 lines: the server is not speaking FTP
// as it should. The connection is closed before this is raised.
class EIdReplyTooLong : public EIdProtocolReplyError {
 public:
  EIdReplyTooLong();
};

// Get refused to touch an existing local file.
class EIdFTPFileAlreadyExists : public EIdException {
 public:
  EIdFTPFileAlreadyExists() : EIdException("Destination file already exists.") {}
};

// A listing line in a format that cannot be parsed.
class EIdInvalidFTPListingFormat : public EIdException {
 public:
  EIdInvalidFTPListingFormat() : EIdException("Unknown FTP listing format") {}
};

// A feature of the FTP client that this program does not provide.
class EIdFTPUnsupported : public EIdException {
 public:
  using EIdException::EIdException;
};

// Text that should hold a whole number does not: "'<text>' is not a valid
// integer value".
class EConvertError : public Error {
 public:
  using Error::Error;
};

// An index outside a list: "List index out of bounds (<index>)".
class EListError : public Error {
 public:
  using Error::Error;
};

}  // namespace vanta
