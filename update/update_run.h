#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "database/alias_database.h"
#include "ftp/ftp_client.h"
#include "ftp/network_errors.h"
#include "installation/update_plan.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"
#include "schema/script_publication.h"
#include "update/program_installation.h"
#include "update/run_events.h"
#include "update/run_observer.h"
#include "update/run_preview.h"

// The update run: what a front end does when the user starts the update
// ("&Atualizar agora" in the window). It follows an update plan: it logs in
// to the update server, walks the five program folders of "lumo" in a fixed
// order and, for every program kind the plan updates, lists the folder,
// marks each entry, fetches the entries that differ from their local copies
// into the working folder (stamped with the server's times) and installs the
// kind's program from the fetched archive. Then it disconnects, hands the
// ticked databases to the schema stage when nothing failed, and ends with
// one outcome. With signed releases (UpdatePublicKey) the publication's
// manifest is fetched and judged first (release_manifest.h): a refused one
// is shown and the run ends with the retry outcome having fetched, changed
// and run nothing; an accepted one is recorded as the highest release, and
// then decides which entries are fetched (by size and SHA-256), must match
// every fetched file before it takes its name, and the scripts the schema
// stage may run. An accepted publication that is not yet released to this
// store (release_wave.h, the store's identity from store_identity.h) ends
// the run right after the judgement with the waiting outcome, having
// fetched, recorded, changed and run nothing. Free of window code: the run tells what happens through one
// RunObserver (also the FTP client's status and transfer notifications, which
// it hands on while it runs) and reaches the catalogue through SchemaStage.
namespace vanta {

struct ProgramKindInfo {
  ProgramKind kind;
  const char* folder;   // remote folder inside "lumo"
  const char* archive;  // fetched archive the installation unpacks
  const char* backup;   // backup name of the replaced executable
};

// The table of kinds, in processing order. The factory's backup is
// "Tecelo.old", the same as the branches'.
const std::array<ProgramKindInfo, kProgramKindCount>& ProgramKinds();

// Raised (as ConfigurationError) before connecting when the settings name no
// update server.
inline constexpr const char* kNoUpdateServerMessage = "Servidor de atualização não configurado."_cp1252;

// The catalogue side of a run: the stored FTP password and the schema stage
// that brings the ticked databases up to date. The window implements it over
// the wait window; a front end without windows directly over SchemaEngine.
class SchemaStage {
 public:
  virtual ~SchemaStage() = default;

  // The stored (scrambled) FTP password of the catalogue (see
  // ReadStoredFtpPassword below). Raises the database layer's errors.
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

// The operating-system services of a run.
struct UpdateRunServices {
  // Read at the start of every run (host, port, user of the update server).
  std::function<Settings()> loadSettings;
  // Files (also the run's own: local copies, time stamps), pauses, the plain
  // message box and the process start of the installation.
  InstallationServices installation;
};

// True when `name`, a file name taken from the server's listing, names a
// file directly inside the working folder: not empty, no "/", "\" or ":"
// (no folder, no drive, no alternate stream), no control character (codes 0
// to 31 and 127: nothing a terminal or a file name should get from a server)
// and not made of dots only ("." and ".." name folders). Only such names are
// fetched.
bool IsPlainFileName(const std::string& name);

// The stored (scrambled) FTP password from the catalogue: `catalogueQuery`
// (the schema engine's) gets "select senha_ftp from principal", is opened,
// gives the field "senha_ftp" of its first row as text ("" without rows) and
// is closed. Raises the database layer's errors.
std::string ReadStoredFtpPassword(AliasQuery& catalogueQuery);

// The message of a refused entry name; its control characters are shown
// escaped ("\x07").
std::string RefusedNameMessage(const std::string& name);

// The message of a folder listing over a limit of the settings
// (FtpListingMaxBytes, FtpListingMaxLines).
std::string ListingTooLongMessage(const std::string& folder, std::int64_t limit, ListingTooLongError::Unit unit);

// The message of a folder listing with a line that is no entry: the first
// such line, its control characters escaped, cut after 200 characters.
std::string UnreadableListingMessage(const std::string& folder, const std::string& line);

// The message of a folder listing that the server broke off (426, 450).
std::string ListingAbortedMessage(const std::string& folder, int replyCode);

// One update run of `plan` on `ftp` (the front end's client), told to
// `observer`. While the run works, the client's status and transfer
// notifications go to `observer` (the handlers set before are put back when it
// ends); the client's KeepAlive stays the front end's. The plan says
// which kinds are updated, the program each replaces and where the archiver
// lies; its ticked databases are taken when the schema stage starts. The
// settings' time limits are set on `ftp`. A fetch is whole or fails: the local copy is replaced only when
// the server ended the transfer with success and the byte count matches the
// size it gave; a failed fetch leaves the previous copy as it was. A failed
// fetch that cost the session (time limit, too slow a transfer, endless
// reply) reopens it in the same folder and the run goes on. A folder whose
// listing passes a limit or holds a line that is no entry is not fetched
// from: its message is shown, the run fails and goes on with the next folder. A cancellation (CancelledError, raised by the
// front end's keep-alive when the user leaves) is no failure: it propagates as it is, removing the file being fetched. Errors
// outside the per-entry guard end the run at once and are raised to the caller: the settings, the password, Connect and
// the login, ChangeDir/ChangeDirUp, List, Size, the listing's index error, the schema stage's own errors. Then the
// run does not finish (RunFinished is not told) and the FTP connection stays as it was. Otherwise the run finishes
// with the outcome's sentence and the outcome is returned: kWaiting when the publication is not yet released to this
// store (its sentence is WaitingSentence), kContact when a script failed, kRetry when anything else failed, kSuccess
// when nothing did.
RunOutcome RunUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                     const UpdateRunServices& services);

// The same run as a preview (dry run): it reads the settings, the stored
// password, logs in, lists every updated kind's folder and tells `observer`
// its entries and their states exactly as RunUpdate, with each entry's size
// as RunUpdate takes it (the listing's; the server's SIZE for an entry it
// would fetch when the listing gives none); but it fetches, renames, stamps, deletes and installs
// nothing, and instead of running the schema stage asks it for the pending
// scripts of the ticked databases (SchemaStage::Preview). What the run would
// do is returned. With signed releases the publication is judged as the run
// judges it (its release is not recorded) and what the run would refuse is
// in the preview's refusals (a publication not yet released to this store is in its outsideWave instead, and
// nothing more is listed); the pending scripts are checked against it. Raises what RunUpdate raises outside
// its per-entry guard, and what SchemaStage::Preview raises; shows no
// message and finishes with kPreviewDoneSentence instead of an outcome.
RunPreview PreviewUpdate(const UpdatePlan& plan, RunObserver& observer, SchemaStage& schema, FtpClient& ftp,
                         const UpdateRunServices& services);

// Ends the session of `ftp` when it is connected, its status notifications
// told to `observer`: for a front end that leaves after a run that raised
// or was cancelled (the session then stays open). Raises what Disconnect
// raises.
void DisconnectObserved(FtpClient& ftp, RunObserver& observer);

}  // namespace vanta
