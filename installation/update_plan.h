#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

// The update plan: what discovery found and what an update run will do with
// it. Discovery fills it; a front end (the main window, the command line)
// shows it and writes the user's ticks back into it; the update run and the
// schema stage take it as their only input about the installation. It is a
// plain value: copying it copies everything, and nothing in it refers to a
// window or a connection. Texts are Windows-1252, as the program holds them.
namespace vanta {

// The five program kinds, in the order the run processes them.
enum class ProgramKind { kMultiCompany, kHeadOffice, kBranches, kFactory, kPayroll };
inline constexpr int kProgramKindCount = 5;

// The four kinds of company database, each shown in a list of its own, in
// the order the schema stage takes them.
enum class DatabaseKind { kHeadOffice, kBranch, kFactory, kPayroll };
inline constexpr int kDatabaseKindCount = 4;

// The program kind whose program works on databases of `kind`.
ProgramKind ProgramKindOf(DatabaseKind kind);

// One program kind.
struct ProgramPlan {
  // True when discovery found the kind's program: the run lists its server
  // folder, fetches what changed and installs its executable.
  bool update = false;
  // The executable that the installation replaces, as discovery found it
  // (a company's program path, "Tecelo.exe", "Grupex.exe"); empty when the
  // kind is not updated.
  std::string program;
  // What the kind's status row says: "<program> - Será atualizado",
  // "Não encontrado", or empty when discovery did not touch it.
  std::string caption;
};

// One company database.
struct DatabasePlan {
  std::string alias;
  // The database file the alias names.
  std::string file;
  // The list it is shown in. A database that did not open is shown, unticked,
  // among the branches.
  DatabaseKind kind = DatabaseKind::kBranch;
  // Whether the schema stage brings it up to date; the user may change it.
  bool ticked = true;
};

struct UpdatePlan {
  std::array<ProgramPlan, kProgramKindCount> programs{};
  // Every company database, in the order discovery examined them.
  std::vector<DatabasePlan> databases;
  // True when the multi-company databases opened (a multi-company
  // installation); false for a single store.
  bool multiCompany = false;
  // Base folder under which the archiver lies as winrar\winrar.exe.
  std::string archiverRoot;
  // True when discovery ran to its end; false after a stop (its message was
  // shown and the program is about to close).
  bool ready = false;
  // After a stop, what stopped it: kConfiguration when the installation
  // lacks what the update needs, kConnectionRefused when the catalogue could
  // not be reached.
  ErrorCode stopCode = ErrorCode::kConfiguration;
  // After the catalogue could not be reached: the engine's own words why
  // (Windows-1252); empty otherwise.
  std::string catalogueFailure;

  ProgramPlan& program(ProgramKind kind) { return programs[static_cast<int>(kind)]; }
  const ProgramPlan& program(ProgramKind kind) const { return programs[static_cast<int>(kind)]; }
};

// The ticked databases in the order the schema stage takes them: head
// offices, then branches, factories and payroll databases, each kind in
// discovery order.
std::vector<DatabasePlan> TickedDatabases(const UpdatePlan& plan);

// What the schema stage reports to the run.
enum class SchemaStageResult {
  kDone,          // every ticked database handled without a failed script
  kScriptFailed,  // a script failed (saved and reported); the others went on
  kStageError,    // an error outside the scripts ended the stage (reported)
};

// The outcome of an update run, one sentence each.
enum class RunOutcome {
  kSuccess,  // "Atualização finalizada com sucesso."
  kRetry,    // "... feche os aplicativos e tente denovo."
  kContact,  // "... necessário contactar Velmora Sistemas."
  // The signed publication is not yet released for this store (it is
  // outside the publication's wave): nothing was fetched, installed or run.
  // Its sentence names the publication: WaitingSentence.
  kWaiting,
};

// The outcome's sentence (Windows-1252); empty for kWaiting, whose sentence
// is WaitingSentence.
const char* OutcomeSentence(RunOutcome outcome);

// The sentence of kWaiting: "Publicação 42 ainda não liberada para esta
// loja." (Windows-1252).
std::string WaitingSentence(std::int64_t release);

}  // namespace vanta
