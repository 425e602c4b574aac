/*
 * Reads the released scripts from the catalogue over a MariaDB backend. One query lists each
 * released (programa, versao) pair once. A second query per pair fetches its rows, and the texto
 * of the first row is kept. Columns are found by name without regard to case, so the column order
 * of "select *" does not matter.
 */
#include "publish/catalogue_scripts.h"

#include <memory>
#include <optional>

#include "database/alias_backends.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// The released pairs, each once; the text is read per pair below.
constexpr const char* kReleasedPairs =
    "select distinct programa,versao from scripts where liberado='S' order by programa,versao";
// The statement by which the schema stage reads a script's text (the
// catalogue table as detail of the pending scripts on "programa;versao").
constexpr const char* kScriptText = "select * from scripts where programa=? and versao=?";

// Gives the cell of the first column whose name matches, or none when no column has that name.
// `row` must be within result.rows.
std::optional<std::string> Column(const AliasDatabase::Result& result, std::size_t row, const std::string& name) {
  for (std::size_t i = 0; i < result.columns.size(); ++i) {
    if (SameText(result.columns[i], name)) return result.rows[row][i];
  }
  return std::nullopt;
}

std::string ColumnText(const AliasDatabase::Result& result, std::size_t row, const std::string& name) {
  // With no such column the text is empty, so a result missing a column yields an empty field
  // instead of an error.
  return Column(result, row, name).value_or("");
}

}  // namespace

std::unique_ptr<AliasDatabase::Backend> ConnectCatalogue(const CatalogueAddress& address) {
  // The address becomes the backend's "KEY=value" connection entries. The password is passed apart
  // from them.
  const std::vector<std::string> connection = {"SERVER NAME=" + address.host, "DATABASE NAME=" + address.database,
                                               "PORT=" + std::to_string(address.port)};
  return OpenMariadbBackend(connection, address.user, address.password);
}

std::vector<ReleasedScript> ReadReleasedScripts(const CatalogueAddress& address) {
  std::unique_ptr<AliasDatabase::Backend> catalogue = ConnectCatalogue(address);
  const AliasDatabase::Result pairs = catalogue->Run(kReleasedPairs, {});
  std::vector<ReleasedScript> scripts;
  for (std::size_t row = 0; row < pairs.rows.size(); ++row) {
    ReleasedScript script;
    script.programa = ColumnText(pairs, row, "programa");
    script.versao = ColumnText(pairs, row, "versao");
    // The pair goes back as parameters to the schema stage's own statement, so the text is read
    // exactly as a store reads it. When no row comes back, the script keeps an empty text.
    const AliasDatabase::Result text = catalogue->Run(kScriptText, {script.programa, script.versao});
    if (!text.rows.empty()) script.text = ColumnText(text, 0, "texto");
    scripts.push_back(std::move(script));
  }
  return scripts;
}

}  // namespace vanta
