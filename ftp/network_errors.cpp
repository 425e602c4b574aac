/*
 * Builds each Error of the TCP layer and the FTP client from an ErrorCode, a message and, for
 * some, a detail number. Socket failures are sorted by their Windows Sockets number into refused,
 * timed out or lost. Refused replies carry the reply code as detail, and listing limits carry the
 * limit. Accented Portuguese messages use the _cp1252 literal so their text is Windows-1252.
 * FromServerOrNetwork groups the codes whose cause lies outside the program.
 */
#include "ftp/network_errors.h"

#include "ftp/socket_errors.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// "1 segundo", "15 segundos"; a limit below a second counts as one.
std::string Seconds(int timeoutMs) {
  // Rounds up to whole seconds: 1500 ms gives "2 segundos". 1000 ms or any lower value, zero and
  // negatives included, gives "1 segundo".
  const int seconds = timeoutMs <= 1000 ? 1 : (timeoutMs + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

// The code of a Windows Sockets number.
ErrorCode SocketErrorCode(int number) {
  switch (number) {
    case 10060:
      return ErrorCode::kTimeLimit;  // timed out
    case 10061:                      // refused
    case 10065:                      // host unreachable
    case 10050:                      // network down
    case 10051:                      // network unreachable
    case 10064:                      // host down
    case 10049:                      // address not available
    case kWsaHostNotFound:
      return ErrorCode::kConnectionRefused;
    default:
      // Any other number, unknown ones included, counts as a lost connection.
      return ErrorCode::kConnectionLost;
  }
}

}  // namespace

Error ReplyError(int replyCode, const std::string& message) {
  return Error(ErrorCode::kReplyRefused, message, replyCode);
}

Error RestartRefusedError(int replyCode, const std::string& message) {
  return Error(ErrorCode::kRestartRefused, message, replyCode);
}

int RefusedReplyCode(const Error& error) {
  const bool refused = error.Code() == ErrorCode::kReplyRefused || error.Code() == ErrorCode::kRestartRefused;
  // The detail holds a reply code only for these two codes, so any other error gives 0.
  return refused ? static_cast<int>(error.Detail()) : 0;
}

// The number is kept as detail, so callers can test for 10061 and the like.
Error SocketError(int number, const std::string& message) { return Error(SocketErrorCode(number), message, number); }

Error ConnectionClosedError() { return Error(ErrorCode::kConnectionLost, "Connection Closed Gracefully."); }

Error AlreadyConnectedError() { return Error(ErrorCode::kProtocol, "Already connected."); }

Error NotConnectedError() { return Error(ErrorCode::kConnectionLost, "Not Connected"); }

Error InvalidSocketError() { return Error(ErrorCode::kConnectionRefused, "Cannot allocate socket."); }

Error LineTooLongError() { return Error(ErrorCode::kProtocol, "Max line length exceeded."); }

Error ReadTimeoutError(int timeoutMs) {
  return Error(ErrorCode::kTimeLimit, "O servidor FTP não respondeu em "_cp1252 + Seconds(timeoutMs) + ".");
}

Error ConnectTimeoutError(int timeoutMs) {
  return Error(ErrorCode::kTimeLimit,
               "Não foi possível conectar ao servidor FTP em "_cp1252 + Seconds(timeoutMs) + ".");
}

Error SlowTransferError(std::int64_t bytesPerSecond, std::int64_t minimum) {
  // Only the literal holding the accented word needs _cp1252; the other pieces are plain ASCII.
  return Error(ErrorCode::kTimeLimit, "o servidor enviou " + std::to_string(bytesPerSecond) +
                                          " bytes/s, abaixo do mínimo de "_cp1252 + std::to_string(minimum) +
                                          " bytes/s.");
}

Error ReplyTooLongError() {
  return Error(ErrorCode::kProtocol, "Resposta do servidor FTP longa demais (mais de 1 MiB ou 10.000 linhas).");
}

Error ListingTooLongError(std::int64_t limit, ListingUnit unit) {
  // The unit picks the code, so ListingLimitText(const Error&) can recover the unit from the code
  // later.
  return Error(unit == ListingUnit::kBytes ? ErrorCode::kListingTooManyBytes : ErrorCode::kListingTooManyLines,
               "A listagem do servidor passou do limite de " + ListingLimitText(limit, unit) + ".", limit);
}

bool IsListingTooLong(ErrorCode code) {
  return code == ErrorCode::kListingTooManyBytes || code == ErrorCode::kListingTooManyLines;
}

std::string ListingLimitText(std::int64_t limit, ListingUnit unit) {
  return std::to_string(limit) + (unit == ListingUnit::kBytes ? " bytes" : " linhas");
}

std::string ListingLimitText(const Error& tooLong) {
  // Any code other than kListingTooManyBytes is named in lines.
  return ListingLimitText(
      tooLong.Detail(), tooLong.Code() == ErrorCode::kListingTooManyBytes ? ListingUnit::kBytes : ListingUnit::kLines);
}

Error ListingFormatError() { return Error(ErrorCode::kProtocol, "Unknown FTP listing format"); }

Error FtpUnsupportedError(const std::string& message) { return Error(ErrorCode::kProtocol, message); }

Error ConversionError(const std::string& message) { return Error(ErrorCode::kOther, message); }

Error ListIndexError(const std::string& message) { return Error(ErrorCode::kOther, message); }

bool FromServerOrNetwork(ErrorCode code) {
  switch (code) {
    case ErrorCode::kConnectionRefused:
    case ErrorCode::kConnectionLost:
    case ErrorCode::kTimeLimit:
    case ErrorCode::kProtocol:
    case ErrorCode::kReplyRefused:
    case ErrorCode::kRestartRefused:
    case ErrorCode::kListingTooManyBytes:
    case ErrorCode::kListingTooManyLines:
    case ErrorCode::kStreamLimit:
      return true;
    default:
      // Codes not listed above count only when IsTls accepts them.
      return IsTls(code);
  }
}

}  // namespace vanta
