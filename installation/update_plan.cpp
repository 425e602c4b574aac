/*
 * Maps database kinds to their program kinds, orders the ticked databases for the schema stage,
 * and builds the Windows-1252 sentences that end a run.
 */
#include "installation/update_plan.h"

#include "platform/windows_1252_literal.h"

namespace vanta {

ProgramKind ProgramKindOf(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kHeadOffice:
      return ProgramKind::kHeadOffice;
    case DatabaseKind::kBranch:
      return ProgramKind::kBranches;
    case DatabaseKind::kFactory:
      return ProgramKind::kFactory;
    case DatabaseKind::kPayroll:
      return ProgramKind::kPayroll;
  }
  // Reached only for a value outside the four enumerators; it falls back to the branches program.
  return ProgramKind::kBranches;
}

std::vector<DatabasePlan> TickedDatabases(const UpdatePlan& plan) {
  std::vector<DatabasePlan> ticked;
  // The outer loop over kind numbers groups the result by kind, and the inner loop keeps discovery
  // order within each kind; this relies on DatabaseKind's enumerators numbering 0 to 3.
  for (int kind = 0; kind < kDatabaseKindCount; ++kind) {
    for (const DatabasePlan& database : plan.databases) {
      if (database.ticked && static_cast<int>(database.kind) == kind) ticked.push_back(database);
    }
  }
  return ticked;
}

const char* OutcomeSentence(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kSuccess:
      return "Atualização finalizada com sucesso."_cp1252;
    case RunOutcome::kRetry:
      return "Atualização finalizada com erros, feche os aplicativos e tente denovo."_cp1252;
    case RunOutcome::kContact:
      return "Atualização finalizada com erros, necessário contactar Velmora Sistemas."_cp1252;
    case RunOutcome::kWaiting:
      return "";
  }
  return "";
}

std::string WaitingSentence(std::int64_t release) {
  return "Publicação "_cp1252 + std::to_string(release) + " ainda não liberada para esta loja."_cp1252;
}

}  // namespace vanta
