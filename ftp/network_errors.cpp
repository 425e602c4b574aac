#include "ftp/network_errors.h"

namespace vanta {
namespace {

// "1 segundo", "15 segundos"; a limit below a second counts as one.
std::string Seconds(int timeoutMs) {
  const int seconds = timeoutMs <= 1000 ? 1 : (timeoutMs + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

}  // namespace

ReadTimeoutError::ReadTimeoutError(int timeoutMs)
    : TimeoutError("O servidor FTP n\xE3o respondeu em " + Seconds(timeoutMs) + ".") {}

ConnectTimeoutError::ConnectTimeoutError(int timeoutMs)
    : TimeoutError("N\xE3o foi poss\xEDvel conectar ao servidor FTP em " + Seconds(timeoutMs) + ".") {}

ReplyTooLongError::ReplyTooLongError()
    : ReplyError(0, "Resposta do servidor FTP longa demais (mais de 1 MiB ou 10.000 linhas).") {}

}  // namespace vanta
