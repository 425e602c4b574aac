#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"
#include "installation/update_plan.h"
#include "platform/settings.h"
#include "database/alias_database.h"
#include "update/program_installation.h"

// The update run: what the main window does when the user presses
// "&Atualizar agora". It logs in to the update server, walks the five
// program folders of "lumo" in a fixed order and, for every program kind
// that discovery marked green, lists the folder, marks each entry, fetches
// the entries that differ from their local copies into the working folder
// (stamped with the server's times) and installs the kind's executables from
// the fetched archive. Then it disconnects, hands the ticked databases to the
// wait window when nothing failed, and writes one outcome sentence.
// Free of window code: the run talks to the window through UpdateRunView.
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

// The outcome sentences left in lblstatus (Windows-1252).
// What the schema stage (the wait window) reports to the run.
inline constexpr int kSchemaStageDone = 0;
inline constexpr int kSchemaScriptFailed = 1;  // the wait window's Tag: a script failed
inline constexpr int kSchemaStageError = 2;    // an error outside the scripts

inline constexpr const char* kOutcomeSuccess = "Atualiza\xE7\xE3o finalizada com sucesso.";
inline constexpr const char* kOutcomeRetry =
    "Atualiza\xE7\xE3o finalizada com erros, feche os aplicativos e tente denovo.";
inline constexpr const char* kOutcomeContact =
    "Atualiza\xE7\xE3o finalizada com erros, necess\xE1rio contactar Velmora Sistemas.";
// Raised before connecting when the settings name no update server.
inline constexpr const char* kNoUpdateServerMessage = "Servidor de atualiza\xE7\xE3o n\xE3o configurado.";

// What the run touches on the main window. Texts are Windows-1252. Every
// method may be called at any point of the run; none is expected to raise
// except where stated.
class UpdateRunView {
 public:
  virtual ~UpdateRunView() = default;

  // Status label of the kind (Label7, Label8, Label9, Label14, Label16):
  // true when its font colour is exactly clGreen (red 0, green 128, blue 0).
  virtual bool StatusLabelIsGreen(ProgramKind kind) = 0;
  virtual std::string StatusLabelCaption(ProgramKind kind) = 0;

  // The kind's hidden listing memo (Memo1..Memo5): its lines are replaced.
  virtual void SetMemoLines(ProgramKind kind, const std::vector<std::string>& lines) = 0;
  virtual void RepaintMemo(ProgramKind kind) = 0;

  // The kind's tree view (TreeView1..TreeView5).
  virtual void ClearTree(ProgramKind kind) = 0;
  virtual void AddTreeItem(ProgramKind kind, const std::string& text) = 0;
  virtual void SetTreeItemState(ProgramKind kind, int item, int stateIndex) = 0;
  virtual void RepaintTree(ProgramKind kind) = 0;

  virtual void SetStatusLabel(const std::string& text) = 0;   // lblstatus
  virtual void SetCounterLabel(const std::string& text) = 0;  // lblcontador
  virtual void SetLabel3(const std::string& text) = 0;        // name of the entry in work

  // A modal message box of the information type (caption "Information",
  // one OK button); returns when it is dismissed.
  virtual void ShowInformation(const std::string& text) = 0;

  // Gauge1 at 0 of 100, ProgressBar1 hidden, Gauge1 shown and repainted.
  virtual void ResetGauge() = 0;

  // The stored (scrambled) FTP password: "select senha_ftp from principal"
  // on the wait window's catalogue query Query3, field "senha_ftp" of the
  // first row. Raises the database layer's errors.
  virtual std::string ReadStoredFtpPassword() = 0;

  // Shows the wait window modally (the schema scripts of every ticked
  // database) and returns, once it has closed, kSchemaScriptFailed when its
  // Tag is 1, else kSchemaStageError when its work ended with an error
  // outside the scripts (already shown), else kSchemaStageDone.
  virtual int ShowAguarde() = 0;

  // The main window's fields.
  virtual int Tag() = 0;
  virtual void SetTag(int tag) = 0;
  virtual void SetTransferSize(int size) = 0;
  virtual std::string WinrarRoot() = 0;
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
// (no folder, no drive, no alternate stream) and not made of dots only
// ("." and ".." name folders). Only such names are fetched.
bool IsPlainFileName(const std::string& name);

// The stored (scrambled) FTP password from the catalogue: `query3` (the wait
// window's catalogue query) gets "select senha_ftp from principal", is
// opened, gives the field "senha_ftp" of its first row as text ("" without
// rows) and is closed. Raises the database layer's errors.
std::string ReadStoredFtpPassword(AliasQuery& query3);

// The message of a refused entry name.
std::string RefusedNameMessage(const std::string& name);

// The message of a folder listing that the server broke off (426, 450).
std::string ListingAbortedMessage(const std::string& folder, int replyCode);

// The label's caption up to, not including, the first " - Será"; empty when
// the caption lacks it.
std::string TargetExeFromCaption(const std::string& caption);

// Raised by the window's keep-alive (the FTP client's KeepAlive) when the
// user leaves during a run ("&Sair" or the close box). It is no error and
// derives from no error class, so no handler of the run takes it for a
// failed fetch: the run unwinds at once, removing the file being fetched.
class RunCancelled {};

// One update run on `ftp` (the main window's client; its notifications are
// already wired to the progress display). The settings' time limits are set
// on `ftp`. A fetch is whole or fails: the local copy is replaced only when
// the server ended the transfer with success and the byte count matches the
// size it gave; a failed fetch leaves the previous copy as it was. A failed
// fetch that cost the session (time limit, endless reply) reopens it in the
// same folder and the run goes on. RunCancelled propagates as it is. Errors outside the per-entry
// guard end the run at once and are raised to the caller: the settings, the
// password, Connect and the login, ChangeDir/ChangeDirUp, List, Size, the
// listing's index error, the wait window. Then no outcome is written, the
// gauge is not reset and the FTP connection stays as it was.
void RunUpdate(UpdateRunView& view, FtpClient& ftp, const UpdateRunServices& services);

}  // namespace vanta
