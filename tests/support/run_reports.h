#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The fleet's run reports (the catalogue table `atualizacoes`) in a test's
// catalogue database on the run's MariaDB server, as stores would have
// inserted them.
namespace vanta::test {

// One report; the columns not named here get plain values.
struct RunReport {
  std::string loja;       // Windows-1252
  std::string fim;        // "2026-12-13 10:00:00" (UTC)
  std::string resultado;  // sucesso, tente-denovo, contactar, bloqueado, aguardando
  std::optional<std::int64_t> publicacao;
  std::optional<std::string> erro;  // Windows-1252
};

// Creates the table in `database` from the program's DDL. Raises
// std::runtime_error on failure.
void CreateRunReportTable(const std::string& database);

// Inserts `reports` into `database` in their order (later ones get higher
// ids), in statements of up to a thousand rows. Raises std::runtime_error on
// failure.
void InsertRunReports(const std::string& database, const std::vector<RunReport>& reports);

}  // namespace vanta::test
