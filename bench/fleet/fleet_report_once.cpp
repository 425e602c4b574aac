// One store run's report, inserted as a store inserts it: a connection to
// the catalogue with the stores' driver and character set, one INSERT IGNORE
// of the row with every value bound, the connection closed. Prints the
// microseconds all that took.
//   fleet_report_once PORT DATABASE USER LOJA     (password: VANTA_CATALOGUE_PASSWORD)
#include <chrono>
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "installation/run_result.h"
#include "publish/catalogue_options.h"
#include "publish/catalogue_scripts.h"

namespace {

std::string RandomIdentity() {
  std::random_device device;
  std::string identity;
  for (int i = 0; i < 32; ++i) identity += "0123456789abcdef"[device() % 16];
  return identity;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fleet_report_once PORT DATABASE USER LOJA\n");
    return 2;
  }
  vanta::CatalogueAddress catalogue;
  catalogue.port = static_cast<unsigned>(std::stoul(argv[1]));
  catalogue.database = argv[2];
  catalogue.user = argv[3];
  catalogue.password = vanta::CataloguePasswordFromEnvironment();
  const auto start = std::chrono::steady_clock::now();
  try {
    vanta::ConnectCatalogue(catalogue)->Run(
        "insert ignore into atualizacoes (relatorio, loja, maquina, pasta, inicio, fim, modo, resultado,"
        " codigo_saida, publicacao, bytes, programas, bancos, erro) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {RandomIdentity(), std::string(argv[4]), std::string("CAIXA-01"), std::string("C:\\Tecelo"),
         std::string("2026-12-13 10:00:00"), std::string("2026-12-13 10:00:01"), std::string("sem-janela"),
         std::string(vanta::ResultWord(vanta::ReportResult::kSuccess)), std::string("0"), std::string("7"), std::string("8388608"),
         std::string("Tecelo.exe 2026.12"), std::string("LOJA LUMOFILIAIS 0105"), std::nullopt});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  return 0;
}
