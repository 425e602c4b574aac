#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace vanta {

ErrorCode CodeOf(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  return own != nullptr ? own->Code() : ErrorCode::kOther;
}

std::string SystemErrorMessage(int code) {
  switch (code) {
    case 2:
      return "O sistema n\xE3o pode encontrar o arquivo especificado.";
    case 3:
      return "O sistema n\xE3o pode encontrar o caminho especificado.";
    case 4:
      return "O sistema n\xE3o pode abrir o arquivo.";
    case 5:
      return "Acesso negado.";
    case 8:
      return "N\xE3o h\xE1 armazenamento suficiente dispon\xEDvel para processar este comando.";
    case 17:
      return "O sistema n\xE3o pode mover o arquivo para uma unidade de disco diferente.";
    case 19:
      return "A m\xED"
             "dia est\xE1 protegida contra grava\xE7\xE3o.";
    case 32:
      return "O processo n\xE3o pode acessar o arquivo porque ele est\xE1 sendo usado por outro processo.";
    case 50:
      return "N\xE3o h\xE1 suporte para a solicita\xE7\xE3o.";
    case 80:
      return "O arquivo existe.";
    case 87:
      return "O par\xE2metro est\xE1 incorreto.";
    case 112:
      return "N\xE3o h\xE1 espa\xE7o suficiente no disco.";
    case 145:
      return "O diret\xF3rio n\xE3o est\xE1 vazio.";
    case 206:
      return "O nome do arquivo ou a extens\xE3o \xE9 muito grande.";
    case 267:
      return "O nome do diret\xF3rio \xE9 inv\xE1lido.";
    case 1012:
      return "A chave de Registro de configura\xE7\xE3o n\xE3o p\xF4"
             "de ser lida.";
    case 1117:
      return "A solicita\xE7\xE3o n\xE3o p\xF4"
             "de ser executada devido a um erro de dispositivo de E/S.";
    default:
      return "Erro do sistema.  C\xF3"
             "digo: " +
             std::to_string(code) + ".";
  }
}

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
  if (const int code = WindowsErrorCode(hostErrno); code != 0) return SystemErrorMessage(code);
  return "Erro do sistema (" + Cp1252FromUtf8(std::strerror(hostErrno)) + ").";
}

}  // namespace vanta
