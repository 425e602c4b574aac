/*
 * Turns the program's arguments into option flags and an error text, then picks the start mode
 * from that result, and holds the usage, version, refusal and no-display texts the entry point
 * prints. ParseCommandLine walks the arguments in order, matches each against a fixed spelling
 * table through SetOption, and stops at the first bad one. ChooseStartMode reads only the parsed
 * result, so parsing has to come first. DisplayConfigured reads the environment on its own to
 * decide whether a window can be tried.
 */
#include "app/command_line.h"

#include <cstdlib>
#include <string_view>

#include "platform/windows_1252_literal.h"

#ifndef VANTA_VERSION
#error "VANTA_VERSION must be defined by the build (the project's version)"
#endif

namespace vanta {
namespace {

// Appended to each parse error and to the --yes-without-unattended message, so the user is pointed
// at the help option.
constexpr const char* kHelpHint = "\nUse --help para ver as opções."_cp1252;

// Sets the option `name` names; false when it names none.
bool SetOption(std::string_view name, CommandLine& options) {
  // Pairs a spelling with a pointer to the bool member it sets, so one table covers both languages
  // and the -h short form without a branch per option.
  struct Spelling {
    std::string_view name;
    bool CommandLine::*option;
  };
  static constexpr Spelling kSpellings[] = {
      {"--help", &CommandLine::help},
      {"--ajuda", &CommandLine::help},
      {"-h", &CommandLine::help},
      {"--version", &CommandLine::version},
      {"--versao", &CommandLine::version},
      {"--unattended", &CommandLine::unattended},
      {"--sem-janela", &CommandLine::unattended},
      {"--yes", &CommandLine::confirmed},
      {"--confirmo", &CommandLine::confirmed},
      {"--dry-run", &CommandLine::dryRun},
      {"--previa", &CommandLine::dryRun},
  };
  // A linear search with an exact, case-sensitive match: "--HELP" and "--help=x" find nothing
  // here. Setting a flag that is already set changes nothing, so a repeated option is accepted.
  for (const Spelling& spelling : kSpellings) {
    if (spelling.name == name) {
      options.*spelling.option = true;
      return true;
    }
  }
  return false;
}

}  // namespace

// Each argument has to be a known option on its own. The first failure wins and the remaining
// arguments are not examined. A lone "-" fails the size check and is reported as an unexpected
// argument.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      // For "--yes=1", equals is 5 and name is "--yes", which is a known option, so the error says
      // it takes no value. For "--foo=1" the name is unknown, so the whole argument is reported as
      // unknown. Without '=', substr(0, npos) is the whole argument.
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      // A scratch target, so checking whether the name is known cannot set a flag in the result.
      CommandLine ignored;
      if (equals != std::string::npos && SetOption(name, ignored)) {
        parsed.error = "A opção "_cp1252 + std::string(name) + " não aceita valor: "_cp1252 + arg + kHelpHint;
      } else if (!SetOption(arg, parsed.options)) {
        parsed.error = "Opção desconhecida: "_cp1252 + arg + kHelpHint;
      }
    } else {
      parsed.error = "Argumento inesperado: " + arg + kHelpHint;
    }
    if (!parsed.error.empty()) break;
  }
  // Checked only after every argument parsed cleanly, so an earlier bad argument's message is
  // kept. This check also makes "--yes --help" fail when --unattended is absent.
  if (parsed.error.empty() && parsed.options.confirmed && !parsed.options.unattended) {
    parsed.error = ConfirmationWithoutUnattendedText();
  }
  return parsed;
}

// Skips argv[0], the program's name. A null entry becomes an empty argument, which then fails as
// an unexpected argument.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(args);
}

// The order of the tests sets the priority. A parse error beats everything, so "--help --bogus" is
// bad usage. Help beats version. Only after both does the choice between window and unattended,
// and the confirmation rule, apply.
StartMode ChooseStartMode(const ParsedCommandLine& parsed) {
  const CommandLine& o = parsed.options;
  if (!parsed.error.empty()) return StartMode::kBadUsage;
  if (o.help) return StartMode::kPrintHelp;
  if (o.version) return StartMode::kPrintVersion;
  if (!o.unattended) return StartMode::kWindow;
  // "--unattended --dry-run" runs without --yes; "--unattended" alone is refused.
  if (!o.confirmed && !o.dryRun) return StartMode::kRefuse;
  return StartMode::kUnattended;
}

// The result is Windows-1252, built from the converted literals plus ExitStatusHelp(), so the
// caller has to convert it before printing.
std::string UsageText() {
  return "Uso: VantaUpdate [opções]\n"
         "\n"
         "Atualiza a instalação do sistema da pasta atual: busca no servidor de atualização\n"
         "os arquivos novos, instala os programas e aplica aos bancos de dados marcados os\n"
         "scripts liberados. Sem opções, abre a janela de atualização.\n"
         "\n"
         "Opções:\n"
         "  --unattended, --sem-janela  atualiza sem janela e sem tela: as mensagens vão\n"
         "                              para a saída de erros e o progresso para a saída\n"
         "                              padrão; exige --yes, menos na prévia\n"
         "  --yes, --confirmo           confirma, no lugar da janela de confirmação, que todos\n"
         "                              os aplicativos locais e os de todos os terminais\n"
         "                              foram fechados (só com --unattended)\n"
         "  --dry-run, --previa         mostra o que seria feito, sem alterar nada: os\n"
         "                              arquivos que seriam buscados, os programas que\n"
         "                              seriam reinstalados e os scripts de cada banco\n"
         "  --help, --ajuda, -h         mostra esta ajuda\n"
         "  --version, --versao         mostra a versão\n"
         "\n"_cp1252 +
         ExitStatusHelp() +
         "\n"
         "Ambiente:\n"
         "  VANTAUPDATE_PREFIX  a pasta que faz as vezes do Windows (system.reg, user.reg,\n"
         "                      aliases.ini, drive_c, ...); sem ela, ~/.vantaupdate\n"
         "\n"
         "Cada execução é registrada em VantaUpdate.log, na pasta da instalação.\n"_cp1252;
}

std::string VersionText() { return std::string("VantaUpdate ") + ProgramVersion(); }

// The #error above makes VANTA_VERSION required at build time, so there is no fallback value.
const char* ProgramVersion() { return VANTA_VERSION; }

std::string RefusalText() {
  return "Sem a janela, a atualização só começa com --yes (ou --confirmo), que confirma as duas\n"
         "caixas da janela de confirmação:\n"
         "  Todos Aplicativos locais foram fechados\n"
         "  Em todos os terminais os Sistemas foram fechados"_cp1252;
}

std::string ConfirmationWithoutUnattendedText() {
  return std::string(
             "A opção --yes (--confirmo) só vale com --unattended (--sem-janela): na janela, "
             "a confirmação é feita na própria janela."_cp1252) +
         kHelpHint;
}

std::string NoDisplayText() {
  return "Não há tela para abrir a janela: use --unattended (--sem-janela) para atualizar sem janela, ou "
         "defina DISPLAY."_cp1252;
}

// A platform named explicitly decides which variable counts: with QT_QPA_PLATFORM=xcb, DISPLAY is
// required even when WAYLAND_DISPLAY is set. When the platform is unset or empty, either variable
// is enough.
bool DisplayConfigured() {
  // A variable set to the empty string counts as unset.
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view named = platform != nullptr ? platform : "";
  if (named.starts_with("xcb")) return set("DISPLAY");
  if (named.starts_with("wayland")) return set("WAYLAND_DISPLAY");
  // Any other platform (offscreen, vnc, ...) draws without a display server.
  if (!named.empty()) return true;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace vanta
