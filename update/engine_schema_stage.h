#pragma once

#include <functional>
#include <string>
#include <vector>

#include "schema/schema_engine.h"
#include "update/update_run.h"

// The schema stage straight over a schema engine, without any window: for a
// front end without windows, and for tests of a whole run on real
// databases.
namespace vanta {

// The pending scripts of every database of `ticked` (in the order given), as
// SchemaEngine::PendingScripts reads them. Writes nothing. Raises the
// database layer's errors.
std::vector<DatabasePreview> PreviewSchema(SchemaEngine& engine, const std::vector<DatabasePlan>& ticked);

class EngineSchemaStage final : public SchemaStage {
 public:
  // `engine` must outlive the stage. `view` gives the progress and the
  // failed-script report (its scriptApplied is replaced by the run's
  // events); `reportError` is told the message of an error outside the
  // scripts, which ends the stage with kStageError.
  EngineSchemaStage(SchemaEngine& engine, SchemaEngineView view,
                    std::function<void(const std::string& message)> reportError);

  // The catalogue connection is checked (opened when closed, opened again
  // once when the server dropped it) before the password is read.
  std::string ReadStoredFtpPassword() override;
  // kScriptFailed once any script of the engine has failed, else
  // kStageError after an error outside the scripts (reported), else kDone.
  SchemaStageResult Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) override;
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) override;

 private:
  SchemaEngine& engine_;
  SchemaEngineView view_;
  std::function<void(const std::string&)> reportError_;
};

}  // namespace vanta
