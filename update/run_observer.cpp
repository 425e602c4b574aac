/*
 * Carries out the LoggedRunObserver methods for the RunEvents records. Each one sends the record
 * to log_ first and then to shown_, so the record is already logged if the front end's handler
 * raises. log_ is NoRunEvents() when no log was given, so each call is made without a null check.
 * The other RunObserver calls go only to shown_ and are defined inline.
 */
#include "update/run_observer.h"

namespace vanta {

void LoggedRunObserver::ServerConnected(const ServerSession& session) {
  log_.ServerConnected(session);
  shown_.ServerConnected(session);
}

void LoggedRunObserver::FileFetched(const FetchedFile& file) {
  log_.FileFetched(file);
  shown_.FileFetched(file);
}

void LoggedRunObserver::FetchFailed(const FailedFetch& failure) {
  log_.FetchFailed(failure);
  shown_.FetchFailed(failure);
}

void LoggedRunObserver::ProgramInstalled(const InstalledProgram& program) {
  log_.ProgramInstalled(program);
  shown_.ProgramInstalled(program);
}

void LoggedRunObserver::InstallationFailed(const InstalledProgram& program) {
  log_.InstallationFailed(program);
  shown_.InstallationFailed(program);
}

void LoggedRunObserver::ScriptApplied(const AppliedScript& script) {
  log_.ScriptApplied(script);
  shown_.ScriptApplied(script);
}

void LoggedRunObserver::PreviewFound(const std::vector<std::string>& lines) {
  log_.PreviewFound(lines);
  shown_.PreviewFound(lines);
}

void LoggedRunObserver::MessageShown(const std::string& text) {
  // Messages and the schema stage's end pass through log_ as well, even though only the front end
  // paints them.
  log_.MessageShown(text);
  shown_.MessageShown(text);
}

void LoggedRunObserver::SchemaStageEnded(SchemaStageResult result) {
  log_.SchemaStageEnded(result);
  shown_.SchemaStageEnded(result);
}

void LoggedRunObserver::PublicationChecked(const CheckedPublication& publication) {
  log_.PublicationChecked(publication);
  shown_.PublicationChecked(publication);
}

void LoggedRunObserver::EntryNotPublished(const UnpublishedEntry& entry) {
  log_.EntryNotPublished(entry);
  shown_.EntryNotPublished(entry);
}

void LoggedRunObserver::PatchTried(const TriedPatch& patch) {
  log_.PatchTried(patch);
  shown_.PatchTried(patch);
}

}  // namespace vanta
