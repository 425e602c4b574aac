#include "app/command_line.h"

#include <cstdlib>
#include <string_view>

#ifndef VANTA_VERSION
#error "VANTA_VERSION must be defined by the build (the project's version)"
#endif

namespace vanta {
namespace {

constexpr const char* kHelpHint =
    "\nUse --help para ver as op\xE7\xF5"
    "es.";

// Sets the option `name` names; false when it names none.
bool SetOption(std::string_view name, CommandLine& options) {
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
  for (const Spelling& spelling : kSpellings) {
    if (spelling.name == name) {
      options.*spelling.option = true;
      return true;
    }
  }
  return false;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string_view name = std::string_view(arg).substr(0, equals);
      CommandLine ignored;
      if (equals != std::string::npos && SetOption(name, ignored)) {
        parsed.error = "A op\xE7\xE3o " + std::string(name) + " n\xE3o aceita valor: " + arg + kHelpHint;
      } else if (!SetOption(arg, parsed.options)) {
        parsed.error = "Op\xE7\xE3o desconhecida: " + arg + kHelpHint;
      }
    } else {
      parsed.error = "Argumento inesperado: " + arg + kHelpHint;
    }
    if (!parsed.error.empty()) break;
  }
  if (parsed.error.empty() && parsed.options.confirmed && !parsed.options.unattended) {
    parsed.error = ConfirmationWithoutUnattendedText();
  }
  return parsed;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return ParseCommandLine(args);
}

StartMode ChooseStartMode(const ParsedCommandLine& parsed) {
  const CommandLine& o = parsed.options;
  if (!parsed.error.empty()) return StartMode::kBadUsage;
  if (o.help) return StartMode::kPrintHelp;
  if (o.version) return StartMode::kPrintVersion;
  if (!o.unattended) return StartMode::kWindow;
  if (!o.confirmed && !o.dryRun) return StartMode::kRefuse;
  return StartMode::kUnattended;
}

std::string UsageText() {
  return "Uso: VantaUpdate [op\xE7\xF5"
         "es]\n"
         "\n"
         "Atualiza a instala\xE7\xE3o do sistema da pasta atual: busca no servidor de atualiza\xE7\xE3o\n"
         "os arquivos novos, instala os programas e aplica aos bancos de dados marcados os\n"
         "scripts liberados. Sem op\xE7\xF5"
         "es, abre a janela de atualiza\xE7\xE3o.\n"
         "\n"
         "Op\xE7\xF5"
         "es:\n"
         "  --unattended, --sem-janela  atualiza sem janela e sem tela: as mensagens v\xE3o\n"
         "                              para a sa\xED"
         "da de erros e o progresso para a sa\xED"
         "da\n"
         "                              padr\xE3o; exige --yes, menos na pr\xE9via\n"
         "  --yes, --confirmo           confirma, no lugar da janela de confirma\xE7\xE3o, que todos\n"
         "                              os aplicativos locais e os de todos os terminais\n"
         "                              foram fechados (s\xF3 com --unattended)\n"
         "  --dry-run, --previa         mostra o que seria feito, sem alterar nada: os\n"
         "                              arquivos que seriam buscados, os programas que\n"
         "                              seriam reinstalados e os scripts de cada banco\n"
         "  --help, --ajuda, -h         mostra esta ajuda\n"
         "  --version, --versao         mostra a vers\xE3o\n"
         "\n" +
         ExitStatusHelp() +
         "\n"
         "Ambiente:\n"
         "  VANTAUPDATE_PREFIX  a pasta que faz as vezes do Windows (system.reg, user.reg,\n"
         "                      aliases.ini, drive_c, ...); sem ela, ~/.vantaupdate\n"
         "\n"
         "Cada execu\xE7\xE3o \xE9 registrada em VantaUpdate.log, na pasta da instala\xE7\xE3o.\n";
}

std::string VersionText() { return std::string("VantaUpdate ") + ProgramVersion(); }

const char* ProgramVersion() { return VANTA_VERSION; }

std::string RefusalText() {
  return "Sem a janela, a atualiza\xE7\xE3o s\xF3 come\xE7"
         "a com --yes (ou --confirmo), que confirma as duas\n"
         "caixas da janela de confirma\xE7\xE3o:\n"
         "  Todos Aplicativos locais foram fechados\n"
         "  Em todos os terminais os Sistemas foram fechados";
}

std::string ConfirmationWithoutUnattendedText() {
  return std::string(
             "A op\xE7\xE3o --yes (--confirmo) s\xF3 vale com --unattended (--sem-janela): na janela, "
             "a confirma\xE7\xE3o \xE9 feita na pr\xF3pria janela.") +
         kHelpHint;
}

std::string NoDisplayText() {
  return "N\xE3o h\xE1 tela para abrir a janela: use --unattended (--sem-janela) para atualizar sem janela, ou "
         "defina DISPLAY.";
}

bool DisplayConfigured() {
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
