/*
 * Runs the schema stage of an update on a caller-owned SchemaEngine, and reads database states for
 * a preview. Run gives the engine a SchemaEngineView whose hooks pass each applied script to
 * RunEvents. The same hooks pass progress, waits and saved failed scripts to whichever callbacks
 * are set. Run then turns the engine's scriptFailed flag and any exception into a
 * SchemaStageResult.
 */
#include "update/engine_schema_stage.h"

#include <exception>
#include <utility>

#include "platform/date_time.h"
#include "schema/failed_script.h"

namespace vanta {

std::vector<DatabasePreview> PreviewSchema(SchemaEngine& engine, const std::vector<DatabasePlan>& ticked) {
  const std::vector<std::string> entries = DatabaseEntries(ticked);
  std::vector<DatabasePreview> previews;
  previews.reserve(ticked.size());
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    // Entries are taken by the same index as the plans. The state's parts are moved into the
    // preview because the state is not used again.
    SchemaEngine::DatabaseState state = engine.ReadDatabaseState(entries[i], kPreviewHistoryRows);
    previews.push_back({ticked[i].alias, ticked[i].kind, entries[i], std::move(state.pending),
                        std::move(state.currentVersion), std::move(state.recentRuns), std::move(state.refusal)});
  }
  return previews;
}

std::string ReadStoredFtpPassword(SchemaEngine& engine) {
  engine.catalogue.CheckConnection();
  return ReadStoredFtpPassword(engine.catalogueQuery);
}

EngineSchemaStage::EngineSchemaStage(SchemaEngine& engine, Callbacks callbacks)
    : engine_(engine), callbacks_(std::move(callbacks)) {}

std::string EngineSchemaStage::ReadStoredFtpPassword() { return vanta::ReadStoredFtpPassword(engine_); }

SchemaStageResult EngineSchemaStage::Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) {
  SchemaEngineView view;
  view.scriptApplied = [&events](const AppliedScript& script) { events.ScriptApplied(script); };
  view.setProgress = [this](int position) {
    if (callbacks_.progress) callbacks_.progress(position);
  };
  view.waitingForDatabase = [this](const std::string& alias, const std::string& message) {
    if (callbacks_.waiting) callbacks_.waiting(alias, message);
  };
  view.saveFailedScript = [this](std::vector<std::string>& lines, const std::string& message,
                                 const std::string& entry) {
    // The failed script is written through the engine's file system and stamped with the current
    // time before the caller hears of the saved file.
    const std::string fileName = WriteFailedScript(engine_.files, lines, message, entry, Now());
    if (callbacks_.scriptSaved) callbacks_.scriptSaved(fileName, message);
  };
  try {
    engine_.Run(ticked, view);
  } catch (const std::exception& error) {
    // Cancellation is rethrown untouched so that it reaches the caller rather than being reported
    // as a stage error.
    if (IsCancelled(error)) throw;
    if (callbacks_.stageError) callbacks_.stageError(error.what());
    // A script that failed before the error makes the result kScriptFailed rather than
    // kStageError.
    return engine_.scriptFailed ? SchemaStageResult::kScriptFailed : SchemaStageResult::kStageError;
  }
  return engine_.scriptFailed ? SchemaStageResult::kScriptFailed : SchemaStageResult::kDone;
}

void EngineSchemaStage::RequirePublishedScripts(const std::optional<ScriptPublication>& publication) {
  engine_.publication = publication;
}

std::vector<DatabasePreview> EngineSchemaStage::Preview(const std::vector<DatabasePlan>& ticked) {
  return PreviewSchema(engine_, ticked);
}

}  // namespace vanta
