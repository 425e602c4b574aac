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
#include "update/program_installation.h"
#include "update/run_events.h"
#include "update/run_preview.h"

// The update run: what a front end does when the user starts the update
// ("&Atualizar agora" in the window). It follows an update plan: it logs in
// to the update server, walks the five program folders of "lumo" in a fixed
// order and, for every program kind the plan updates, lists the folder,
// marks each entry, fetches the entries that differ from their local copies
// into the working folder (stamped with the server's times) and installs the
// kind's program from the fetched archive. Then it disconnects, hands the
// ticked databases to the schema stage when nothing failed, and ends with
// one outcome. Free of window code: the run shows its progress through
// UpdateRunView and reaches the catalogue through SchemaStage.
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

// The state marks of the tree views' items (indexes into the window's
// state images).
inline constexpr int kStateCurrent = 1;   // green: current, or just fetched
inline constexpr int kStateFetching = 3;  // amber: being fetched
inline constexpr int kStateDiffers = 4;   // red: differs, or its fetch failed

// Raised (as ConfigurationError) before connecting when the settings name no
// update server.
inline constexpr const char* kNoUpdateServerMessage = "Servidor de atualiza\xE7\xE3o n\xE3o configurado.";

// What the run shows. Texts are Windows-1252. Every method may be called at
// any point of the run; none is expected to raise.
class UpdateRunView {
 public:
  virtual ~UpdateRunView() = default;

  // The kind's raw folder listing (kept hidden in the window): its lines are
  // replaced, then repainted.
  virtual void SetListingLines(ProgramKind kind, const std::vector<std::string>& lines) = 0;
  virtual void RepaintListing(ProgramKind kind) = 0;

  // The kind's entries, one item per entry of the folder, each with a state
  // mark (kStateCurrent, kStateFetching, kStateDiffers).
  virtual void ClearTree(ProgramKind kind) = 0;
  virtual void AddTreeItem(ProgramKind kind, const std::string& text) = 0;
  virtual void SetTreeItemState(ProgramKind kind, int item, int stateIndex) = 0;
  virtual void RepaintTree(ProgramKind kind) = 0;

  // The status line (progress, then the outcome sentence), the counter line
  // and the name of the entry in work.
  virtual void SetStatusLabel(const std::string& text) = 0;
  virtual void SetCounterLabel(const std::string& text) = 0;
  virtual void SetEntryLabel(const std::string& text) = 0;

  // A modal message box of the information type (caption "Information",
  // one OK button); returns when it is dismissed.
  virtual void ShowInformation(const std::string& text) = 0;

  // The gauge back at 0 of 100, shown and repainted (the spare progress bar
  // hidden).
  virtual void ResetGauge() = 0;

  // The size of the file being fetched, for the transfer progress.
  virtual void SetTransferSize(int size) = 0;
};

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
  // Told what the run does as it goes (see run_events.h); none when null.
  // Never given a password.
  RunEvents* events = nullptr;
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

// Raised by the window's keep-alive (the FTP client's KeepAlive) when the
// user leaves during a run ("&Sair" or the close box). It is no error and
// derives from no error class, so no handler of the run takes it for a
// failed fetch: the run unwinds at once, removing the file being fetched.
class RunCancelled {};

// One update run of `plan` on `ftp` (the front end's client; its
// notifications are already wired to the progress display). The plan says
// which kinds are updated, the program each replaces and where the archiver
// lies; its ticked databases are taken when the schema stage starts. The
// settings' time limits are set on `ftp`. A fetch is whole or fails: the local copy is replaced only when
// the server ended the transfer with success and the byte count matches the
// size it gave; a failed fetch leaves the previous copy as it was. A failed
// fetch that cost the session (time limit, too slow a transfer, endless
// reply) reopens it in the same folder and the run goes on. A folder whose
// listing passes a limit or holds a line that is no entry is not fetched
// from: its message is shown, the run fails and goes on with the next folder. RunCancelled propagates as it is. Errors
// outside the per-entry guard end the run at once and are raised to the caller: the settings, the password, Connect and
// the login, ChangeDir/ChangeDirUp, List, Size, the listing's index error, the schema stage's own errors. Then no
// outcome is written, the gauge is not reset and the FTP connection stays as it was. Otherwise the outcome's sentence
// is written to the status line and the outcome returned: kContact when a script failed, kRetry when anything else
// failed, kSuccess when nothing did.
RunOutcome RunUpdate(const UpdatePlan& plan, UpdateRunView& view, SchemaStage& schema, FtpClient& ftp,
                     const UpdateRunServices& services);

// The same run as a preview (dry run): it reads the settings, the stored
// password, logs in, lists every updated kind's folder and marks its items
// red and green on `view` exactly as RunUpdate, and asks the server for each
// entry's size; but it fetches, renames, stamps, deletes and installs
// nothing, and instead of running the schema stage asks it for the pending
// scripts of the ticked databases (SchemaStage::Preview). What the run would
// do is returned. With signed releases the signatures are not checked (they
// are checked when a file is fetched). Raises what RunUpdate raises outside
// its per-entry guard, and what SchemaStage::Preview raises; shows no
// message box and writes no outcome sentence (the status line says that it
// was a preview).
RunPreview PreviewUpdate(const UpdatePlan& plan, UpdateRunView& view, SchemaStage& schema, FtpClient& ftp,
                         const UpdateRunServices& services);

// The status line after a preview.
inline constexpr const char* kPreviewDoneSentence =
    "Pr\xE9via conclu\xED"
    "da: nada foi alterado.";

}  // namespace vanta
