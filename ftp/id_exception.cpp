/*
 * Builds the Windows-1252 timeout and reply-length messages, rounding a millisecond limit up to
 * whole seconds.
 */
#include "ftp/id_exception.h"

namespace vanta {
namespace {

// "1 segundo", "15 segundos"; a limit below a second counts as one.
std::string Seconds(int timeoutMs) {
  // 1500 ms gives (1500 + 999) / 1000 = 2 segundos; 1000 ms or less, including 0, gives 1 segundo.
  const int seconds = timeoutMs <= 1000 ? 1 : (timeoutMs + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " segundo" : " segundos");
}

}  // namespace

EIdReadTimeout::EIdReadTimeout(int timeoutMs)
    : EIdTimeout("O servidor FTP n\xE3o respondeu em " + Seconds(timeoutMs) + ".") {}

EIdConnectTimeout::EIdConnectTimeout(int timeoutMs)
    : EIdTimeout("N\xE3o foi poss\xEDvel conectar ao servidor FTP em " + Seconds(timeoutMs) + ".") {}

EIdReplyTooLong::EIdReplyTooLong()
    : EIdProtocolReplyError(0, "Resposta do servidor FTP longa demais (mais de 1 MiB ou 10.000 linhas).") {}

}  // namespace vanta
