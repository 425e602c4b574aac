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

// The version, the last kPreviewHistoryRows runs of the history and the
// pending scripts of every database of `ticked` (in the order given), as
// SchemaEngine::ReadDatabaseState reads them. Writes nothing. Raises the
// database layer's errors.
std::vector<DatabasePreview> PreviewSchema(SchemaEngine& engine, const std::vector<DatabasePlan>& ticked);

// The FTP password stored in the catalogue, read with `engine`'s catalogue
// query once the catalogue connection is checked (and opened again once when
// the server dropped it): the catalogue was opened at discovery and the
// server may have dropped it while the run stood idle. Raises the database
// layer's errors.
std::string ReadStoredFtpPassword(SchemaEngine& engine);

class EngineSchemaStage : public SchemaStage {
 public:
  struct Callbacks {
    // A failed script was saved to `fileName` (`message` is the error).
    std::function<void(const std::string& fileName, const std::string& message)> scriptSaved = {};
    // An error outside the scripts ended the stage.
    std::function<void(const std::string& message)> stageError = {};
    // Another update holds the database of `alias` (`message` says so);
    // called about once a second while the stage waits for it.
    std::function<void(const std::string& alias, const std::string& message)> waiting = {};
    // Scripts done so far, in percent.
    std::function<void(int position)> progress = {};
  };

  EngineSchemaStage(SchemaEngine& engine, Callbacks callbacks);

  // ReadStoredFtpPassword(engine) above.
  std::string ReadStoredFtpPassword() override;
  // Runs the engine on `ticked`. A failed script is saved as the window saves
  // it (error header, SCRIPT_ERRO_DT_... file in the working folder) and the
  // engine goes on with the next database; an error outside the scripts is
  // given to stageError and ends the stage with kStageError. Every script
  // that ran is told to `events`.
  SchemaStageResult Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) override;
  // Sets the engine's publication.
  void RequirePublishedScripts(const std::optional<ScriptPublication>& publication) override;
  // PreviewSchema over the engine.
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) override;

 private:
  SchemaEngine& engine_;
  Callbacks callbacks_;
};

}  // namespace vanta
