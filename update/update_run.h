#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database/alias_database.h"
#include "ftp/ftp_client.h"
#include "installation/update_plan.h"
#include "platform/cancel_token.h"
#include "platform/settings.h"
#include "update/program_installation.h"
#include "update/run_messages.h"
#include "update/run_observer.h"
#include "update/run_plan.h"
#include "update/run_preview.h"
#include "update/schema_stage.h"

// The update run: what a front end does when the user starts the update
// ("&Atualizar agora" in the window), and its preview. It follows an update
// plan: it reads the settings and the stored password, logs in to the
// update server, plans the run (run_planner.h: the publication judged with
// signed releases, every updated kind's folder listed, each entry decided)
// and carries the plan out (run_executor.h: fetches, installations, the
// hand-over to the schema stage, the outcome); a preview shows the plan
// instead and changes nothing. Free of window code: the run tells what
// happens through one RunObserver (also the FTP client's status and
// transfer notifications, which it hands on while it runs) and reaches the
// catalogue through SchemaStage.
namespace vanta {

// The operating-system services of a run.
struct UpdateRunServices {
  // Read at the start of every run (host, port, user of the update server).
  std::function<Settings()> loadSettings;
  // Files (also the run's own: local copies, time stamps), pauses, the plain
  // message box and the process start of the installation.
  InstallationServices installation;
};

// The stored (scrambled) FTP password from the catalogue: `catalogueQuery`
// (the schema engine's) gets "select senha_ftp from principal", is opened,
// gives the field "senha_ftp" of its first row as text ("" without rows) and
// is closed. Raises the database layer's errors.
std::string ReadStoredFtpPassword(AliasQuery& catalogueQuery);

// One update run of `plan` on `ftp` (the front end's client), told to
// `observer`. While the run works, the client's status and transfer
// notifications go to `observer` (the handlers set before are put back when
// it ends); the client's KeepAlive stays the front end's. The settings'
// server, TLS, time limits and listing limits are set on `ftp`; no update
// server in them raises ConfigurationError (kNoUpdateServerMessage) before
// anything is asked. The run is planned (RunPlanner::Plan, every updated
// folder listed before the first fetch) and carried out
// (RunExecutor::Execute; its contract says what a fetch, an installation
// and a failure do). Errors outside the executor's per-entry guard end the
// run at once and are raised to the caller: the settings, the password,
// Connect and the login, a folder that cannot be listed or entered, a
// listing the server broke off, the schema stage's own errors. A
// cancellation (CancelledError: `cancel` checked between steps, or the front
// end's keep-alive while data move) is no failure: it propagates as it is,
// removing the file being fetched. Then the run does not
// finish (RunFinished is not told) and the FTP connection stays as it was.
// Otherwise the run finishes with the outcome's sentence and the outcome is
// returned: kWaiting when the publication is not yet released to this store
// (its sentence is WaitingSentence), kContact when a script failed, kRetry
// when anything else failed, kSuccess when nothing did.
RunOutcome RunUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                     const UpdateRunServices& services, const CancelToken& cancel);

// The same run as a preview (dry run): it reads the settings, the stored
// password, logs in and plans the run as RunUpdate does, then shows the
// plan: the publication's judgement (its release is not recorded), each
// folder's entries and their states as RunUpdate shows them before it
// fetches, with each entry's size as RunUpdate takes it (the listing's; the
// server's SIZE for an entry it would fetch when the listing gives none).
// It fetches, renames, stamps, deletes and installs nothing, and instead of
// running the schema stage asks it for the pending scripts of the ticked
// databases (SchemaStage::Preview), checked against the publication. What
// the run would do is returned (PreviewOfPlan); what it would refuse of a
// signed publication is in its refusals (a publication not yet released to
// this store is in its outsideWave instead, and nothing more is listed).
// Raises what RunUpdate raises outside its per-entry guard, Error with the
// message of a folder whose listing is no picture of it, and what
// SchemaStage::Preview raises; shows no message and finishes with
// kPreviewDoneSentence instead of an outcome, then tells the preview's lines
// (PreviewFound).
RunPreview PreviewUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                         const UpdateRunServices& services, const CancelToken& cancel);

// Ends the session of `ftp` when it is connected, its status notifications
// told to `observer`: for a front end that leaves after a run that raised
// or was cancelled (the session then stays open). Raises what Disconnect
// raises.
void DisconnectObserved(FtpClient& ftp, RunObserver& observer);

}  // namespace vanta
