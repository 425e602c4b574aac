#include "platform/prefix_check.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"

namespace fs = std::filesystem;

namespace vanta {
namespace {

// How to point the program at the right folder.
std::string HowToSetThePrefix() {
  const char* variable = std::getenv("VANTAUPDATE_PREFIX");
  const std::string what =
      "O prefixo \xE9 a pasta que faz as vezes do Windows desta m\xE1quina: system.reg (o registro),\n"
      "user.reg, aliases.ini (os aliases do BDE) e as unidades drive_c, drive_d, ...\n";
  if (variable && *variable) {
    return what + "Ela foi tomada da vari\xE1vel de ambiente VANTAUPDATE_PREFIX: corrija o valor da vari\xE1vel.";
  }
  return what +
         "A vari\xE1vel de ambiente VANTAUPDATE_PREFIX n\xE3o est\xE1 definida, por isso foi procurada\n"
         "~/.vantaupdate. Defina-a com a pasta do prefixo, por exemplo:\n"
         "    export VANTAUPDATE_PREFIX=/srv/lumo/prefixo";
}

// 0 when the file can be opened and read, otherwise the errno. A name that
// is not a regular file (a FIFO would block the start) fails as a folder.
int ReadFailure(const fs::path& file) {
  std::string content;
  const int error = ReadRegularFile(file, content);
  return error == kNotARegularFile ? EISDIR : error;
}

}  // namespace

std::string PrefixProblem() {
  const fs::path prefix = Prefix();
  const std::string folder = ProgramName(prefix);
  std::error_code error;
  const fs::file_status status = fs::status(prefix, error);
  if (!fs::exists(status)) return "A pasta do prefixo n\xE3o existe: " + folder + "\n" + HowToSetThePrefix();
  if (!fs::is_directory(status)) return "O prefixo n\xE3o \xE9 uma pasta: " + folder + "\n" + HowToSetThePrefix();
  if (fs::is_empty(prefix, error) && !error) {
    return "A pasta do prefixo est\xE1 vazia: " + folder + "\n" + HowToSetThePrefix();
  }
  const fs::path registry = prefix / "system.reg";
  const int failure = ReadFailure(registry);
  if (failure == ENOENT) {
    return "A pasta do prefixo n\xE3o tem o registro do Windows: " + ProgramName(registry) + " n\xE3o existe.\n" +
           HowToSetThePrefix();
  }
  if (failure != 0) {
    return "N\xE3o foi poss\xEDvel ler o arquivo \"" + ProgramName(registry) + "\". " +
           SystemErrorMessageForErrno(failure);
  }
  return "";
}

}  // namespace vanta
