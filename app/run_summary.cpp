/*
 * Gathers an update run's events into counts and lists, then turns them into its closing lines;
 * Lines can be called at any time and reflects only the events seen so far.
 */
#include "app/run_summary.h"

#include <algorithm>

#include "app/console_run_view.h"

namespace vanta {
namespace {

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  // The separator goes only between items, so {"0001", "0002"} gives "0001, 0002" and an empty
  // list gives "".
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

void RunSummary::FileFetched(const FetchedFile& file) {
  ++files_;
  // A negative size (-1, none given) adds nothing to the byte total, though the file is still
  // counted.
  bytes_ += std::max<std::int64_t>(file.size, 0);
}

void RunSummary::ProgramInstalled(const InstalledProgram& program) { programs_.push_back(program.program); }

void RunSummary::ScriptApplied(const AppliedScript& script) {
  // Only scripts that succeeded are listed; a failed one leaves no trace in the summary.
  if (!script.ok) return;
  // Groups only consecutive scripts of the same alias: LOJA, LOJA, CENTRAL, LOJA gives three
  // lines, two of them for LOJA.
  if (scripts_.empty() || scripts_.back().first != script.alias)
    scripts_.emplace_back(script.alias, std::vector<std::string>{});
  scripts_.back().second.push_back(script.version);
}

std::vector<std::string> RunSummary::Lines() const {
  std::vector<std::string> lines;
  if (files_ > 0) lines.push_back("Arquivos baixados: " + std::to_string(files_) + " (" + SizeText(bytes_) + ").");
  if (!programs_.empty()) lines.push_back("Programas instalados: " + Joined(programs_) + ".");
  for (const auto& [alias, versions] : scripts_)
    lines.push_back("Scripts aplicados no banco " + alias + ": " + Joined(versions) + ".");
  if (lines.empty()) lines.push_back("Nada a atualizar.");
  return lines;
}

}  // namespace vanta
