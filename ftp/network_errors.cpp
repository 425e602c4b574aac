#include "ftp/network_errors.h"

#include "ftp/socket_errors.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// "1 segundo", "15 segundos"; a limit below a second counts as one.
std::string Seconds(int timeoutMs) {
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
      return ErrorCode::kConnectionLost;
  }
}

}  // namespace

SocketError::SocketError(int number, const std::string& message)
    : NetworkError(SocketErrorCode(number), message), number_(number) {}

ReadTimeoutError::ReadTimeoutError(int timeoutMs)
    : TimeoutError("O servidor FTP não respondeu em "_cp1252 + Seconds(timeoutMs) + ".") {}

ConnectTimeoutError::ConnectTimeoutError(int timeoutMs)
    : TimeoutError("Não foi possível conectar ao servidor FTP em "_cp1252 + Seconds(timeoutMs) + ".") {}

std::string ListingLimitText(std::int64_t limit, ListingTooLongError::Unit unit) {
  return std::to_string(limit) + (unit == ListingTooLongError::Unit::kBytes ? " bytes" : " linhas");
}

ListingTooLongError::ListingTooLongError(std::int64_t limit, Unit unit)
    : NetworkError(ErrorCode::kProtocol,
                   "A listagem do servidor passou do limite de " + ListingLimitText(limit, unit) + "."),
      limit_(limit),
      unit_(unit) {}

SlowTransferError::SlowTransferError(std::int64_t bytesPerSecond, std::int64_t minimum)
    : TimeoutError("o servidor enviou " + std::to_string(bytesPerSecond) + " bytes/s, abaixo do mínimo de "_cp1252 +
                   std::to_string(minimum) + " bytes/s.") {}

ReplyTooLongError::ReplyTooLongError()
    : ReplyError(0, "Resposta do servidor FTP longa demais (mais de 1 MiB ou 10.000 linhas).") {}

bool FromServerOrNetwork(ErrorCode code) {
  switch (code) {
    case ErrorCode::kConnectionRefused:
    case ErrorCode::kConnectionLost:
    case ErrorCode::kTimeLimit:
    case ErrorCode::kProtocol:
    case ErrorCode::kTls:
      return true;
    default:
      return false;
  }
}

}  // namespace vanta
