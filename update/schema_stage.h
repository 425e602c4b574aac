#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installation/update_plan.h"
#include "schema/script_publication.h"
#include "update/run_events.h"
#include "update/run_preview.h"

// The catalogue side of a run: the stored FTP password and the schema stage
// that brings the ticked databases up to date. The window implements it over
// the wait window; a front end without windows directly over SchemaEngine.
namespace vanta {

class SchemaStage {
 public:
  virtual ~SchemaStage() = default;

  // The stored (scrambled) FTP password of the catalogue (see
  // ReadStoredFtpPassword in update_run.h). Raises the database layer's
  // errors.
  virtual std::string ReadStoredFtpPassword() = 0;

  // Runs the schema scripts on `ticked` (in the order given) and returns how
  // it went; a failed script and an error outside the scripts have been
  // reported when it returns. Every script that ran is told to `events`
  // (ScriptApplied) as it ends.
  virtual SchemaStageResult Run(const std::vector<DatabasePlan>& ticked, RunEvents& events) = 0;

  // The scripts of the signed publication that Run and Preview hold the
  // pending scripts to (SchemaEngine::publication); none: releases are not
  // signed. Called by the run before Run or Preview.
  virtual void RequirePublishedScripts(const std::optional<ScriptPublication>& publication) = 0;

  // The scripts Run would apply to each of `ticked` (in the order given),
  // one entry per database; changes nothing anywhere and shows nothing.
  // Raises the database layer's errors.
  virtual std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& ticked) = 0;
};

}  // namespace vanta
