/*
 * Turns each RunEvents record into RunLog calls, and for successes also into the run's report
 * through log_.report(). Failures become ErrorReported lines: a failed installation or script
 * reuses the success record with a false flag and adds its reason only when that reason is
 * non-empty.
 */
#include "update/run_log_events.h"

#include <string>

#include "schema/schema_engine.h"
#include "update/whole_file_fetch.h"

namespace vanta {

void RunLogEvents::ServerConnected(const ServerSession& session) {
  log_.ServerConnected(session.host, session.port, session.tls, session.certificateSubject);
}

void RunLogEvents::FileFetched(const FetchedFile& file) {
  // An unknown or negative size is recorded as 0, so the unsigned cast cannot wrap; for example,
  // -1 is recorded as 0, not as 2^64-1.
  const auto size = static_cast<std::uint64_t>(file.size < 0 ? 0 : file.size);
  log_.FileFetched(file.name, size, file.serverTime, file.duration);
  log_.report().FileFetched(size);
}

void RunLogEvents::FetchFailed(const FailedFetch& failure) {
  // The message of a failed transfer names the file already; any other
  // (a local file, a refused name) gets the file's name before it.
  const std::string prefix = FetchFailedMessage(failure.name, "");
  log_.ErrorReported(failure.reason.starts_with(prefix) ? failure.reason : prefix + failure.reason);
}

void RunLogEvents::ProgramInstalled(const InstalledProgram& program) {
  // The backup flag is whether a backup name was given.
  log_.ProgramInstalled(program.program, !program.backup.empty(), program.archiverOutcome, program.installed);
  // Only a program that was installed reaches the report, together with its archive's time.
  if (program.installed) log_.report().ProgramInstalled(program.program, program.archiveTime);
}

void RunLogEvents::InstallationFailed(const InstalledProgram& program) {
  // The installed flag is false whatever program.installed holds.
  log_.ProgramInstalled(program.program, !program.backup.empty(), program.archiverOutcome, false);
  if (!program.reason.empty()) log_.ErrorReported(program.reason);
}

void RunLogEvents::ScriptApplied(const AppliedScript& script) {
  log_.ScriptApplied(script.alias, script.version, script.duration, script.ok);
  // The report keys an applied script by its catalogue key; a failed script appears only in the
  // log.
  if (script.ok) log_.report().ScriptApplied(script.alias, CatalogueKey(script.entry), script.version);
  if (!script.ok && !script.error.empty()) log_.ErrorReported(script.error);
}

void RunLogEvents::PublicationChecked(const CheckedPublication& publication) {
  log_.PublicationChecked(publication.release, publication.trustedComment, publication.accepted, publication.reason);
  // A refused publication is only logged, with its reason; the report gets only an accepted
  // release.
  if (publication.accepted) log_.report().PublicationAccepted(publication.release);
}

void RunLogEvents::EntryNotPublished(const UnpublishedEntry& entry) { log_.ErrorReported(entry.reason); }

void RunLogEvents::PatchTried(const TriedPatch& patch) {
  log_.PatchTried(patch.name, patch.patchName, patch.patchSize, patch.applied, patch.reason);
}

void RunLogEvents::PreviewFound(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) log_.PreviewFound(line);
}

}  // namespace vanta
