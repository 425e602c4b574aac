/*
 * Checks, in order, that the prefix exists, is a folder, is not empty and holds a readable
 * system.reg, and returns the first problem found as a Windows-1252 message, or an empty string.
 * Each problem with the folder itself, or a missing system.reg, ends with HowToSetThePrefix, whose
 * advice depends on whether VANTAUPDATE_PREFIX is set. Any other read failure carries the system's
 * reason instead.
 */
#include "platform/prefix_check.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/windows_1252_literal.h"

namespace fs = std::filesystem;

namespace vanta {
namespace {

// How to point the program at the right folder.
std::string HowToSetThePrefix() {
  const char* variable = std::getenv("VANTAUPDATE_PREFIX");
  const std::string what =
      "O prefixo é a pasta que faz as vezes do Windows desta máquina: system.reg (o registro),\n"
      "user.reg, aliases.ini (os aliases do BDE) e as unidades drive_c, drive_d, ...\n"_cp1252;
  // A variable that is set but wrong is to be corrected; otherwise the text explains the
  // ~/.vantaupdate fallback and shows an export line.
  if (variable && *variable) {
    return what + "Ela foi tomada da variável de ambiente VANTAUPDATE_PREFIX: corrija o valor da variável."_cp1252;
  }
  return what +
         "A variável de ambiente VANTAUPDATE_PREFIX não está definida, por isso foi procurada\n"
         "~/.vantaupdate. Defina-a com a pasta do prefixo, por exemplo:\n"
         "    export VANTAUPDATE_PREFIX=/srv/lumo/prefixo"_cp1252;
}

// 0 when the file can be opened and read, otherwise the errno. A name that
// is not a regular file (a FIFO would block the start) fails as a folder.
int ReadFailure(const fs::path& file) {
  std::string content;
  const int error = ReadRegularFile(file, content);
  // Mapping kNotARegularFile to EISDIR lets SystemErrorMessageForErrno word a FIFO or device as it
  // words a folder.
  return error == kNotARegularFile ? EISDIR : error;
}

}  // namespace

std::string PrefixProblem() {
  const fs::path prefix = Prefix();
  const std::string folder = ProgramName(prefix);
  std::error_code error;
  const fs::file_status status = fs::status(prefix, error);
  if (!fs::exists(status)) return "A pasta do prefixo não existe: "_cp1252 + folder + "\n" + HowToSetThePrefix();
  if (!fs::is_directory(status)) return "O prefixo não é uma pasta: "_cp1252 + folder + "\n" + HowToSetThePrefix();
  // When the folder cannot be listed, is_empty sets error, so the folder is not called empty and
  // the registry read below reports the problem instead.
  if (fs::is_empty(prefix, error) && !error) {
    return "A pasta do prefixo está vazia: "_cp1252 + folder + "\n" + HowToSetThePrefix();
  }
  const fs::path registry = prefix / "system.reg";
  const int failure = ReadFailure(registry);
  if (failure == ENOENT) {
    return "A pasta do prefixo não tem o registro do Windows: "_cp1252 + ProgramName(registry) +
           " não existe.\n"_cp1252 + HowToSetThePrefix();
  }
  if (failure != 0) {
    return "Não foi possível ler o arquivo \""_cp1252 + ProgramName(registry) + "\". " +
           SystemErrorMessageForErrno(failure);
  }
  return "";
}

}  // namespace vanta
