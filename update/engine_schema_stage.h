#pragma once

#include <functional>
#include <string>
#include <vector>

#include "schema/schema_engine.h"
#include "update/update_run.h"

// The schema stage run directly over a schema engine, for a front end with no
// wait window: the same engine, the same order and the same saved
// failed-script file as the window, with the report and the progress given
// to callbacks. The engine belongs to the caller and must outlive the stage.
namespace vanta {

class EngineSchemaStage : public SchemaStage {
 public:
  struct Callbacks {
    // A failed script was saved to `fileName` (`message` is the error).
    std::function<void(const std::string& fileName, const std::string& message)> scriptSaved = {};
    // An error outside the scripts ended the stage.
    std::function<void(const std::string& message)> stageError = {};
    // Scripts done so far, in percent.
    std::function<void(int position)> progress = {};
  };

  EngineSchemaStage(SchemaEngine& engine, Callbacks callbacks);

  std::string ReadStoredFtpPassword() override;
  // Runs the engine on `ticked`. A failed script is saved as the window saves
  // it (error header, SCRIPT_ERRO_DT_... file in the working folder) and the
  // engine goes on with the next database; an error outside the scripts is
  // given to stageError and ends the stage with kStageError.
  SchemaStageResult Run(const std::vector<DatabasePlan>& ticked) override;

 private:
  SchemaEngine& engine_;
  Callbacks callbacks_;
};

}  // namespace vanta
