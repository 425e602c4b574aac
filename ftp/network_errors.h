#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"

// The errors of the TCP layer and the FTP client. Each function makes the
// Error of one situation, with its message (Windows-1252) and its code
// (platform/error.h); callers decide on the code, and on the detail where
// the code names one.
namespace vanta {

// A reply whose code is not among the allowed ones: code kReplyRefused, the
// reply's code as detail. The message is the reply's text lines, each
// followed by CR LF.
Error ReplyError(int replyCode, const std::string& message);

// A server that listed "REST STREAM" refused the REST of a retrieval with a
// permanent (5xx) reply: it cannot continue a file after all. Code
// kRestartRefused, the reply's code as detail. The client then says no to
// CanResume for the rest of the connection.
Error RestartRefusedError(int replyCode, const std::string& message);

// The reply code of a refused reply (kReplyRefused or kRestartRefused); 0
// for any other error.
int RefusedReplyCode(const Error& error);

// A socket call failed: the message "Socket Error # <number>\r\n<text>", the
// Windows Sockets number (10061, ...) as detail. The code is
// kConnectionRefused for a host that cannot be reached or refuses,
// kTimeLimit for a timed-out connection, kConnectionLost otherwise.
Error SocketError(int number, const std::string& message);

// The peer closed the connection while data were awaited (kConnectionLost).
Error ConnectionClosedError();
// Connect on a connection already made (kProtocol).
Error AlreadyConnectedError();
// Work on a connection that is not made (kConnectionLost).
Error NotConnectedError();
// No socket could be made (kConnectionRefused).
Error InvalidSocketError();
// A line longer than the connection accepts (kProtocol).
Error LineTooLongError();

// The time limits (kTimeLimit): the server did not answer, send or accept
// data, or the connection was not made, within the limit the connection was
// given.
// "O servidor FTP não respondeu em <n> segundos."
Error ReadTimeoutError(int timeoutMs);
// "Não foi possível conectar ao servidor FTP em <n> segundos."
Error ConnectTimeoutError(int timeoutMs);
// A data transfer slower than the least rate allowed (see
// TcpConnection::MinRateBytesPerSecond): "o servidor enviou <n> bytes/s,
// abaixo do mínimo de <m> bytes/s." It ends the transfer as a stall does.
Error SlowTransferError(std::int64_t bytesPerSecond, std::int64_t minimum);

// A reply of more than 1 MiB or 10,000 lines: the server is not speaking FTP
// as it should (kProtocol). The connection is closed before this is raised.
Error ReplyTooLongError();

// How a listing's limit is counted.
enum class ListingUnit { kBytes, kLines };

// A listing longer than the client accepts, in bytes or in lines: "A
// listagem do servidor passou do limite de <n> bytes." (or "linhas"). The
// code is kListingTooManyBytes or kListingTooManyLines, the limit its
// detail. What came is dropped.
Error ListingTooLongError(std::int64_t limit, ListingUnit unit);

// Whether `code` is a listing's limit (kListingTooManyBytes or
// kListingTooManyLines).
bool IsListingTooLong(ErrorCode code);

// "<n> bytes" or "<n> linhas", as a listing limit is named in messages.
std::string ListingLimitText(std::int64_t limit, ListingUnit unit);
// The same for the error ListingTooLongError made.
std::string ListingLimitText(const Error& tooLong);

// A listing line in a format that cannot be parsed (kProtocol).
Error ListingFormatError();

// A feature of the FTP client that this program does not provide
// (kProtocol).
Error FtpUnsupportedError(const std::string& message);

// Text that should hold a whole number does not: "'<text>' is not a valid
// integer value" (kOther).
Error ConversionError(const std::string& message);

// An index outside a list: "List index out of bounds (<index>)" (kOther).
Error ListIndexError(const std::string& message);

// Whether an error of `code` comes from a server or the network (refused,
// lost, too slow, a reply refused, a listing or a transfer over its limit,
// TLS): its message names neither a file nor a setting.
bool FromServerOrNetwork(ErrorCode code);

}  // namespace vanta
