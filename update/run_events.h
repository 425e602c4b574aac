#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "installation/update_plan.h"
#include "platform/date_time.h"
#include "schema/applied_script.h"

// What an update run reports as it goes, for a record of the run (the run
// log); RunObserver (run_observer.h) adds what a front end shows. The run
// and the schema stage call these in the order things happen; every method
// has a do-nothing default, so an observer overrides only what it needs.
// Texts are Windows-1252. No password or other secret is ever passed:
// names, paths, sizes, times and the messages the user is shown.
namespace vanta {

// The update server a run logged in to.
struct ServerSession {
  std::string host;
  int port = 0;
  bool tls = false;
  // The subject of the server's certificate; empty without TLS.
  std::string certificateSubject;
};

// A file fetched whole and in place under its local name.
struct FetchedFile {
  ProgramKind kind = ProgramKind::kBranches;
  std::string name;
  std::int64_t size = 0;  // bytes of the local copy
  DateTime serverTime{};  // the listing's time, which the copy now carries
  std::chrono::milliseconds duration{0};
};

// A fetch that failed; the previous local copy stays as it was.
struct FailedFetch {
  ProgramKind kind = ProgramKind::kBranches;
  std::string name;
  std::string reason;  // the message the user is shown
};

// A program installation that ended, whole (ProgramInstalled) or failed
// (InstallationFailed).
struct InstalledProgram {
  ProgramKind kind = ProgramKind::kBranches;
  // The executable replaced (a Windows path, "Grupex.exe" for the
  // multi-company kind).
  std::string program;
  // The backup made of the previous executable; empty when none was made
  // (no previous executable, or the backup failed).
  std::string backup;
  // How the archiver ended, in words ("o programa de extração terminou com
  // o código 0", or why it failed); empty when it never ran.
  std::string archiverOutcome;
  // True when the new executables are in place; otherwise `reason` is the
  // message shown and the previous program was put back when it could be.
  bool installed = false;
  std::string reason;
  // The server's time of the archive installed (the program's version);
  // empty when the listing did not give it.
  std::optional<DateTime> archiveTime;
};

// A signed publication as the run judged it, before anything was fetched.
struct CheckedPublication {
  std::int64_t release = -1;   // -1 when the manifest could not be read
  std::string trustedComment;  // of its signature; empty when it did not verify
  bool accepted = false;
  std::string reason;  // why it was refused (the message the user is shown)
};

// A server entry that the publication does not list: it is not fetched.
struct UnpublishedEntry {
  ProgramKind kind = ProgramKind::kBranches;
  std::string name;
  std::string reason;
};

// A patch tried for a file: applied (the file is in place), or not used
// and why (the whole file is fetched next).
struct TriedPatch {
  ProgramKind kind = ProgramKind::kBranches;
  std::string name;       // the file
  std::string patchName;  // the patch's file on the server
  std::int64_t patchSize = 0;
  bool applied = false;
  std::string reason;  // why it was not used
};

class RunEvents {
 public:
  virtual ~RunEvents() = default;

  virtual void ServerConnected(const ServerSession& /*session*/) {}
  virtual void FileFetched(const FetchedFile& /*file*/) {}
  virtual void FetchFailed(const FailedFetch& /*failure*/) {}
  virtual void ProgramInstalled(const InstalledProgram& /*program*/) {}
  virtual void InstallationFailed(const InstalledProgram& /*program*/) {}
  virtual void ScriptApplied(const AppliedScript& /*script*/) {}
  // What a preview found, as its lines (PreviewLines), once it has ended.
  virtual void PreviewFound(const std::vector<std::string>& /*lines*/) {}
  // A message the user was shown (a message box in the window).
  virtual void MessageShown(const std::string& /*text*/) {}
  virtual void PublicationChecked(const CheckedPublication& /*publication*/) {}
  virtual void EntryNotPublished(const UnpublishedEntry& /*entry*/) {}
  virtual void PatchTried(const TriedPatch& /*patch*/) {}
  // The schema stage's result, once it has ended without raising.
  virtual void SchemaStageEnded(SchemaStageResult /*result*/) {}
};

// The observer of a run that has none: ignores everything.
RunEvents& NoRunEvents();

}  // namespace vanta
