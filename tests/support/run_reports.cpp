/*
 * Fills the atualizacoes table of a test database. The table's DDL comes from the file
 * VANTA_RUN_REPORT_TABLE_SQL, and the reports become multi-row INSERT statements run through
 * RunMariadbSql.
 */
#include "tests/support/run_reports.h"

#include <fstream>
#include <sstream>

#include "tests/support/catalogue_fixture.h"
#include "tests/support/mariadb_env.h"

namespace vanta::test {
namespace {

constexpr std::size_t kRowsPerStatement = 1000;

// `number` is the index across all reports, so relatorio names stay unique over statements. The
// report's fim fills both inicio and fim, and codigo_saida is 0 only when resultado is "sucesso".
std::string Row(const RunReport& report, std::size_t number) {
  const std::string fim = MariadbLiteral(report.fim);
  return "(" + MariadbLiteral("relatorio-" + std::to_string(number)) + "," + MariadbLiteral(report.loja) +
         ",'PC','C:\\\\Tecelo'," + fim + "," + fim + ",'sem-janela'," + MariadbLiteral(report.resultado) + "," +
         (report.resultado == "sucesso" ? "0" : "1") + "," +
         (report.publicacao ? std::to_string(*report.publicacao) : "NULL") + ",0,'',''," +
         (report.erro ? MariadbLiteral(*report.erro) : "NULL") + ")";
}

}  // namespace

void CreateRunReportTable(const std::string& database) {
  std::ifstream file(VANTA_RUN_REPORT_TABLE_SQL);
  std::stringstream ddl;
  ddl << file.rdbuf();
  RunMariadbSql(ddl.str(), database);
}

void InsertRunReports(const std::string& database, const std::vector<RunReport>& reports) {
  for (std::size_t first = 0; first < reports.size(); first += kRowsPerStatement) {
    std::string sql =
        "SET NAMES latin1;\nINSERT INTO atualizacoes (relatorio, loja, maquina, pasta, inicio, fim, modo, resultado,"
        " codigo_saida, publicacao, bytes, programas, bancos, erro) VALUES ";
    // For example, 2500 reports make three statements of 1000, 1000 and 500 rows.
    for (std::size_t i = first; i < reports.size() && i < first + kRowsPerStatement; ++i)
      sql += (i == first ? "" : ",") + Row(reports[i], i);
    RunMariadbSql(sql + ";", database);
  }
}

}  // namespace vanta::test
