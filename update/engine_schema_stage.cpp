#include "update/engine_schema_stage.h"

#include <exception>
#include <utility>

#include "platform/date_time.h"
#include "schema/failed_script.h"

namespace vanta {

EngineSchemaStage::EngineSchemaStage(SchemaEngine& engine, Callbacks callbacks)
    : engine_(engine), callbacks_(std::move(callbacks)) {}

std::string EngineSchemaStage::ReadStoredFtpPassword() {
  return vanta::ReadStoredFtpPassword(engine_.catalogueQuery);
}

SchemaStageResult EngineSchemaStage::Run(const std::vector<DatabasePlan>& ticked) {
  SchemaEngineView view;
  view.setProgress = [this](int position) {
    if (callbacks_.progress) callbacks_.progress(position);
  };
  view.saveFailedScript = [this](std::vector<std::string>& lines, const std::string& message,
                                 const std::string& entry) {
    InsertErrorHeader(lines, message);
    const std::string fileName = FailedScriptFileName(Now(), entry);
    SaveLinesToFile(fileName, lines);
    if (callbacks_.scriptSaved) callbacks_.scriptSaved(fileName, message);
  };
  try {
    engine_.Run(ticked, view);
  } catch (const std::exception& error) {
    if (callbacks_.stageError) callbacks_.stageError(error.what());
    return engine_.scriptFailed ? SchemaStageResult::kScriptFailed : SchemaStageResult::kStageError;
  }
  return engine_.scriptFailed ? SchemaStageResult::kScriptFailed : SchemaStageResult::kDone;
}

}  // namespace vanta
