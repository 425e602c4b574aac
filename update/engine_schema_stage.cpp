#include "update/engine_schema_stage.h"

#include <exception>
#include <utility>

namespace vanta {

std::vector<DatabasePreview> PreviewSchema(SchemaEngine& engine, const std::vector<DatabasePlan>& ticked) {
  const std::vector<std::string> entries = DatabaseEntries(ticked);
  std::vector<DatabasePreview> previews;
  previews.reserve(ticked.size());
  for (std::size_t i = 0; i < ticked.size(); ++i) {
    previews.push_back({ticked[i].alias, ticked[i].kind, entries[i], engine.PendingScripts(entries[i])});
  }
  return previews;
}

EngineSchemaStage::EngineSchemaStage(SchemaEngine& engine, SchemaEngineView view,
                                     std::function<void(const std::string&)> reportError)
    : engine_(engine), view_(std::move(view)), reportError_(std::move(reportError)) {}

std::string EngineSchemaStage::ReadStoredFtpPassword() {
  engine_.catalogue.CheckConnection();
  return vanta::ReadStoredFtpPassword(engine_.catalogueQuery);
}

SchemaStageResult EngineSchemaStage::Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) {
  SchemaEngineView view = view_;
  view.scriptApplied = [&events](const AppliedScript& script) { events.ScriptApplied(script); };
  bool stageFailed = false;
  try {
    engine_.Run(ticked, view);
  } catch (const std::exception& error) {
    stageFailed = true;
    reportError_(error.what());
  }
  if (engine_.scriptFailed) return SchemaStageResult::kScriptFailed;
  return stageFailed ? SchemaStageResult::kStageError : SchemaStageResult::kDone;
}

std::vector<DatabasePreview> EngineSchemaStage::Preview(const std::vector<DatabasePlan>& ticked) {
  return PreviewSchema(engine_, ticked);
}

}  // namespace vanta
