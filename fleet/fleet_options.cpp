/*
 * Parses vanta-fleet's command line. Each argument is tried first as a catalogue option and then
 * as one of the tool's own. Anything else is refused with a message naming it, converted from
 * UTF-8 to Windows-1252. --help returns at once, so arguments after it are not checked and no user
 * is required.
 */
#include "fleet/fleet_options.h"

#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/catalogue_options.h"

namespace vanta {
namespace {

UtcTime TimeOption(const std::string& option, const std::string& text) {
  const std::optional<UtcTime> time = ParseUtcTime(text);
  // The refused text is quoted back in the message together with the expected UTC form.
  if (!time)
    RefuseCommandLine("Valor inválido para "_cp1252 + option + ": \"" + Cp1252FromUtf8(text) +
                      "\" (AAAA-MM-DDTHH:MM:SSZ, em UTC).");
  return *time;
}

// Takes the option at args[at] and its value; false when it is not one of
// the tool's own.
bool TakeFleetOption(const std::vector<std::string>& args, std::size_t& at, FleetOptions& options) {
  const std::string& arg = args[at];
  if (arg == "--falhas") {
    options.filter.onlyFailed = true;
  } else if (arg == "--loja") {
    options.filter.loja = Cp1252FromUtf8(OptionValue(args, at));
  } else if (arg == "--publicacao") {
    // Releases are accepted from 0 to 999999999.
    options.newest = OptionNumber(arg, OptionValue(args, at), 0, 999999999);
  } else if (arg == "--html") {
    options.html = OptionValue(args, at);
  } else if (arg == "--dias") {
    // The range 1 to 366 keeps the cast to int exact.
    options.chartDays = static_cast<int>(OptionNumber(arg, OptionValue(args, at), 1, 366));
  } else if (arg == "--agora") {
    options.now = TimeOption(arg, OptionValue(args, at));
  } else {
    return false;
  }
  return true;
}

}  // namespace

FleetOptions ParseFleetOptions(const std::vector<std::string>& args) {
  FleetOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      options.help = true;
      return options;
    }
    // Catalogue options are tried first, so a name taken by both parsers goes to the catalogue.
    if (TakeCatalogueOption(args, i, options.catalogue) || TakeFleetOption(args, i, options)) continue;
    // An argument starting with '-' is reported as an unknown option, and anything else as an
    // unexpected argument.
    RefuseCommandLine((args[i].starts_with("-") ? "Opção desconhecida: "_cp1252 : "Argumento inesperado: ") +
                      Cp1252FromUtf8(args[i]) + ".");
  }
  // The user is checked after the loop, so --user may appear anywhere on the line.
  if (options.catalogue.user.empty()) RefuseCommandLine("Falta o usuário do catálogo (--user)."_cp1252);
  return options;
}

std::string FleetUsage() {
  // The Windows-1252 literal covers the heading and description only. The catalogue options' own
  // usage is spliced in before the tool's options and exit codes.
  return std::string(
             "Uso:\n"
             "  vanta-fleet [opções do catálogo] [--loja LOJA] [--falhas] [--publicacao N]\n"
             "  vanta-fleet [opções do catálogo] --html ARQUIVO [--dias N] [--agora AAAA-MM-DDTHH:MM:SSZ] ...\n"
             "\n"
             "Mostra a última execução de cada loja segundo os relatórios do catálogo (tabela atualizacoes):\n"
             "quando terminou (UTC), o resultado, a publicação, a publicação instalada (a da última execução\n"
             "com sucesso), quantas publicações está atrás da mais nova e o primeiro erro. Com --html, grava\n"
             "uma página que abre sem rede, com a tabela e os gráficos de lojas por resultado e por publicação\n"
             "dos últimos dias.\n"
             "\n"_cp1252) +
         CatalogueOptionsUsage() +
         "  --loja LOJA         só esta loja\n"
         "  --falhas            só as lojas cuja última execução falhou\n"
         "  --publicacao N      a publicação mais nova (a maior dos relatórios)\n"
         "  --html ARQUIVO      grava a página em ARQUIVO\n"
         "  --dias N            dias dos gráficos (14)\n"
         "  --agora DATA        o momento da página, em UTC (agora)\n"
         "\n"
         "Saída: 0 tudo certo; 1 catálogo ou página com problema; 2 linha de comando inválida.\n"_cp1252;
}

}  // namespace vanta
