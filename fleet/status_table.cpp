/*
 * Turns store statuses into the cell table that both the text and HTML outputs use, and lays such
 * a table out as aligned text. MakeStatusTable fixes seven columns and marks which are numeric.
 * FormatTextTable measures each column over its header and cells, then pads every line to those
 * widths. The widths are byte counts, which equal character counts for single-byte Windows-1252
 * text.
 */
#include "fleet/status_table.h"

#include <algorithm>

#include "platform/windows_1252_literal.h"
#include "publish/wave_reports.h"

namespace vanta {
namespace {

std::string NumberCell(std::optional<std::int64_t> number) { return number ? std::to_string(*number) : "-"; }

// Line breaks, tabs and other control characters as blanks: a cell stays on
// its line.
std::string OneLine(std::string text) {
  // Characters below 0x20, and DEL, become blanks: "a\r\nb" becomes "a  b".
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
  return text;
}

std::string Padded(const std::string& cell, std::size_t width, bool right) {
  // The min keeps the pad from going negative when a cell is wider than its width.
  const std::string pad(width - std::min(width, cell.size()), ' ');
  return right ? pad + cell : cell + pad;
}

std::string TableLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                      const std::vector<bool>& numeric) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += "  ";
    line += Padded(cells[i], widths[i], numeric[i]);
  }
  // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

}  // namespace

std::optional<std::int64_t> ReleasesBehind(const StoreStatus& store, std::optional<std::int64_t> newest) {
  if (!newest || !store.instalada) return std::nullopt;
  // E.g. newest 42 and installed 40 give 2; an installed release above newest gives 0.
  return std::max<std::int64_t>(0, *newest - *store.instalada);
}

std::string DisplayTime(const std::string& sqlTime) {
  // Only a 19-character text shaped "YYYY-MM-DD hh:mm:ss" is rearranged; an empty fim, for
  // example, is returned as it is.
  if (sqlTime.size() != 19 || sqlTime[4] != '-' || sqlTime[7] != '-' || sqlTime[10] != ' ') return sqlTime;
  return sqlTime.substr(8, 2) + "/" + sqlTime.substr(5, 2) + "/" + sqlTime.substr(0, 4) + sqlTime.substr(10);
}

StatusTable MakeStatusTable(const std::vector<StoreStatus>& stores, std::optional<std::int64_t> newest) {
  StatusTable table;
  table.headers = {"Loja", "Fim (UTC)", "Resultado", "Publicação"_cp1252, "Instalada", "Atrás"_cp1252, "Erro"};
  table.numeric = {false, false, false, true, true, true, false};
  for (const StoreStatus& store : stores) {
    table.rows.push_back({OneLine(store.loja), DisplayTime(store.fim), OneLine(store.resultado),
                          NumberCell(store.publicacao), NumberCell(store.instalada),
                          NumberCell(ReleasesBehind(store, newest)), OneLine(store.erro)});
    // Decided from the raw outcome text, before OneLine.
    table.failed.push_back(IsFailedOutcome(store.resultado));
  }
  return table;
}

std::string FormatTextTable(const StatusTable& table) {
  std::vector<std::size_t> widths;
  // Widths start at the header sizes; no row may have more cells than there are headers.
  for (const std::string& header : table.headers) widths.push_back(header.size());
  for (const auto& row : table.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::vector<std::string> rules;
  for (const std::size_t width : widths) rules.emplace_back(width, '-');
  std::string text = TableLine(table.headers, widths, table.numeric) + TableLine(rules, widths, table.numeric);
  for (const auto& row : table.rows) text += TableLine(row, widths, table.numeric);
  return text;
}

}  // namespace vanta
