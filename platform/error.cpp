/*
 * Classifies exceptions by the program's ErrorCode and words system errors as a Brazilian Windows
 * does. Host errnos are first mapped to Windows system codes, and those codes' texts are then
 * looked up. Any code or errno without a text of its own gets a generic sentence.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

// Only asks whether the exception is one of the program's own: what to do
// about it is decided on the code.
ErrorCode CodeOf(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  return own != nullptr ? own->Code() : ErrorCode::kOther;
}

bool IsTls(ErrorCode code) {
  switch (code) {
    case ErrorCode::kTlsHandshake:
    case ErrorCode::kTlsUntrusted:
    case ErrorCode::kTlsWrongHost:
    case ErrorCode::kTlsTimedOut:
    case ErrorCode::kTlsBroken:
      return true;
    default:
      return false;
  }
}

Error ConfigurationError(const std::string& message) { return Error(ErrorCode::kConfiguration, message); }

Error CancelledError() { return Error(ErrorCode::kCancelled, "Cancelado."); }

bool IsCancelled(const std::exception& error) { return CodeOf(error) == ErrorCode::kCancelled; }

ErrorCode CodeOf(const std::exception_ptr& raised) {
  try {
    // A null pointer is not rethrown and falls through to kOther; anything that is not a
    // std::exception is caught by the catch-all.
    if (raised) std::rethrow_exception(raised);
  } catch (const std::exception& error) {
    return CodeOf(error);
  } catch (...) {
    // Not one of the program's errors.
  }
  return ErrorCode::kOther;
}

bool IsCancelled(const std::exception_ptr& raised) { return CodeOf(raised) == ErrorCode::kCancelled; }

// Texts without accented letters are plain ASCII, identical in either encoding, so they carry no
// _cp1252 conversion. WindowsErrorCode never returns 1012, so that code arrives only from callers
// that pass it directly.
std::string SystemErrorMessage(int code) {
  switch (code) {
    case 2:
      return "O sistema não pode encontrar o arquivo especificado."_cp1252;
    case 3:
      return "O sistema não pode encontrar o caminho especificado."_cp1252;
    case 4:
      return "O sistema não pode abrir o arquivo."_cp1252;
    case 5:
      return "Acesso negado.";
    case 8:
      return "Não há armazenamento suficiente disponível para processar este comando."_cp1252;
    case 17:
      return "O sistema não pode mover o arquivo para uma unidade de disco diferente."_cp1252;
    case 19:
      return "A mídia está protegida contra gravação."_cp1252;
    case 32:
      return "O processo não pode acessar o arquivo porque ele está sendo usado por outro processo."_cp1252;
    case 50:
      return "Não há suporte para a solicitação."_cp1252;
    case 80:
      return "O arquivo existe.";
    case 87:
      return "O parâmetro está incorreto."_cp1252;
    case 112:
      return "Não há espaço suficiente no disco."_cp1252;
    case 145:
      return "O diretório não está vazio."_cp1252;
    case 206:
      return "O nome do arquivo ou a extensão é muito grande."_cp1252;
    case 267:
      return "O nome do diretório é inválido."_cp1252;
    case 1012:
      return "A chave de Registro de configuração não pôde ser lida."_cp1252;
    case 1117:
      return "A solicitação não pôde ser executada devido a um erro de dispositivo de E/S."_cp1252;
    default:
      // An unlisted code such as 999 yields the generic sentence ending in ": 999.".
      return "Erro do sistema.  Código: "_cp1252 + std::to_string(code) + ".";
  }
}

// Several errnos share one code: EMFILE and ENFILE both give 4, and EACCES, EPERM and EISDIR give
// 5. The 0 returned for any other errno tells SystemErrorMessageForErrno to use the host's own
// text instead.
int WindowsErrorCode(int hostErrno) {
  switch (hostErrno) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case ENOMEM:
      return 8;
    case EXDEV:
      return 17;
    case EROFS:
      return 19;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case ENOSYS:
    case EOPNOTSUPP:
      return 50;
    case EEXIST:
      return 80;
    case EINVAL:
      return 87;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case ENOTEMPTY:
      return 145;
    case ENAMETOOLONG:
      return 206;
    case EIO:
      return 1117;
    default:
      return 0;
  }
}

std::string SystemErrorMessageForErrno(int hostErrno) {
  // A zero code means no Windows text applies. The strerror description is then passed through
  // Cp1252FromUtf8, so the message stays in Windows-1252.
  if (const int code = WindowsErrorCode(hostErrno); code != 0) return SystemErrorMessage(code);
  return "Erro do sistema (" + Cp1252FromUtf8(std::strerror(hostErrno)) + ").";
}

}  // namespace vanta
