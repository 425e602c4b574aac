#include "update/update_run.h"

#include <exception>

#include "platform/error.h"
#include "schema/aguarde_engine.h"
#include "update/remote_selection.h"

namespace vanta {
namespace {

constexpr const char* kRemoteRoot = "lumo";
// Entries of the multi-company folder that are never fetched.
constexpr const char* kDllFolder = "Arquivos_dlls";
constexpr const char* kNfeFolder = "NFe";
constexpr const char* kWillBeMarker = " - Ser\xE1";

// The state of one run.
struct RunState {
  bool updateFailed = false;
  bool folderFetched = false;
};

// Everything one run works with.
class Run {
 public:
  Run(UpdateRunView& view, TIdFTP& ftp, const UpdateRunServices& services)
      : view_(view), ftp_(ftp), services_(services), files_(services.installation.files) {}

  void Execute();

 private:
  void Connect();
  void ProcessKind(const ProgramKindInfo& info);
  void ProcessFolder(ProgramKind kind);
  void MarkEntries(ProgramKind kind, const std::vector<std::string>& lines);
  void FetchEntries(ProgramKind kind, const std::vector<std::string>& lines);
  void FetchEntry(ProgramKind kind, int index, const std::string& name);
  void Install(const ProgramKindInfo& info, const std::string& targetExe);
  bool EntryChanged(const std::string& name, int index);
  void WriteOutcome();

  UpdateRunView& view_;
  TIdFTP& ftp_;
  const UpdateRunServices& services_;
  FileSystem& files_;
  RunState state_;
};

void Run::Execute() {
  view_.SetStatusLabel(" ");
  for (const ProgramKindInfo& info : ProgramKinds()) view_.ClearTree(info.kind);

  Connect();
  ftp_.ChangeDir(kRemoteRoot);
  bool first = true;
  for (const ProgramKindInfo& info : ProgramKinds()) {
    if (!first) ftp_.ChangeDirUp();
    first = false;
    ftp_.ChangeDir(info.folder);
    ProcessKind(info);
  }
  ftp_.Disconnect();

  if (!state_.updateFailed) {
    const int stage = view_.ShowAguarde();
    if (stage == kSchemaScriptFailed) {
      view_.SetTag(1);
      state_.updateFailed = true;
    } else if (stage == kSchemaStageError) {
      state_.updateFailed = true;  // an error outside the scripts: the retry outcome
    }
  }
  view_.ResetGauge();
  WriteOutcome();
  view_.SetCounterLabel("");
  view_.SetLabel3("");
}

void Run::Connect() {
  const Settings settings = services_.loadSettings();
  if (!settings.updateServer || settings.updateServer->empty()) throw Error(kNoUpdateServerMessage);
  ftp_.Host = *settings.updateServer;
  ftp_.Port = settings.updateServerPort;
  ftp_.Username = settings.ftpUser;
  ftp_.Password = DecodeStoredPassword(view_.ReadStoredFtpPassword());
  ftp_.Passive = true;
  ftp_.Connect(true, -1);
  ftp_.SetTransferType(ftBinary);
}

void Run::ProcessKind(const ProgramKindInfo& info) {
  const bool multiCompany = info.kind == ProgramKind::kMultiCompany;
  // The multi-company kind forgets the previous folder's fetches before its
  // colour test; the others only when they are active.
  if (multiCompany) state_.folderFetched = false;
  if (!view_.StatusLabelIsGreen(info.kind)) return;
  std::string targetExe;
  if (!multiCompany) {
    targetExe = TargetExeFromCaption(view_.StatusLabelCaption(info.kind));
    state_.folderFetched = false;
  }
  ProcessFolder(info.kind);
  if (state_.folderFetched && !state_.updateFailed && files_.FileExists(info.archive)) Install(info, targetExe);
}

void Run::ProcessFolder(ProgramKind kind) {
  std::vector<std::string> lines;
  ftp_.List(&lines, "", true);
  view_.SetMemoLines(kind, lines);
  if (kind != ProgramKind::kMultiCompany) view_.RepaintMemo(kind);
  MarkEntries(kind, lines);
  FetchEntries(kind, lines);
}

// First pass: one item per listing line, red when it differs from the local
// copy, green when it is current.
void Run::MarkEntries(ProgramKind kind, const std::vector<std::string>& lines) {
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    view_.AddTreeItem(kind, lines[i]);
    const std::string name = ftp_.DirectoryListing().Items(i).FileName;
    view_.SetTreeItemState(kind, i, EntryChanged(name, i) ? kStateDiffers : kStateCurrent);
  }
  view_.RepaintTree(kind);
}

// Second pass: the size of every entry, then the fetch of those that differ.
void Run::FetchEntries(ProgramKind kind, const std::vector<std::string>& lines) {
  const bool multiCompany = kind == ProgramKind::kMultiCompany;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string name = multiCompany ? ftp_.DirectoryListing().Items(i).FileName : LastWord(lines[i]);
    view_.SetLabel3(name);
    view_.SetTransferSize(ftp_.Size(name));
    if (multiCompany && (name == kDllFolder || name == kNfeFolder)) continue;
    if (!EntryChanged(name, i)) continue;
    state_.folderFetched = true;
    FetchEntry(kind, i, name);
  }
}

// The guarded fetch of one entry: any error turns the item red, is shown and
// fails the update; the run goes on with the next entry.
void Run::FetchEntry(ProgramKind kind, int index, const std::string& name) {
  try {
    view_.SetTreeItemState(kind, index, kStateFetching);
    view_.RepaintTree(kind);
    // The name comes from the server: only a plain file name may become a
    // file of the working folder.
    if (!IsPlainFileName(name)) throw Error(RefusedNameMessage(name));
    const std::string localCopy = ".\\" + name;
    ftp_.Get(name, localCopy, true, false);
    // The server's time on the local copy is what the next run compares; a
    // time that cannot be set goes unnoticed.
    files_.SetFileDate(localCopy, ftp_.DirectoryListing().Items(index).ModifiedDate);
    view_.SetTreeItemState(kind, index, kStateCurrent);
    view_.RepaintTree(kind);
  } catch (const std::exception& error) {
    view_.SetTreeItemState(kind, index, kStateDiffers);
    view_.RepaintTree(kind);
    view_.ShowInformation(error.what());
    state_.updateFailed = true;
  }
}

void Run::Install(const ProgramKindInfo& info, const std::string& targetExe) {
  const std::string winrarRoot = view_.WinrarRoot();
  if (info.kind == ProgramKind::kMultiCompany) {
    InstallMultiCompany(winrarRoot, state_.updateFailed, services_.installation);
  } else {
    InstallExecutable(info.archive, info.backup, targetExe, winrarRoot, state_.updateFailed,
                      services_.installation);
  }
}

// A name that is no plain file name can have no local copy: it counts as
// changed, and its fetch is refused.
bool Run::EntryChanged(const std::string& name, int index) {
  if (!IsPlainFileName(name)) return true;
  return RemoteFileChanged(
      name, [this, index] { return ftp_.DirectoryListing().Items(index).ModifiedDate; }, files_);
}

void Run::WriteOutcome() {
  if (state_.updateFailed) {
    view_.SetStatusLabel(view_.Tag() == 1 ? kOutcomeContact : kOutcomeRetry);
    view_.SetTag(0);
  } else {
    view_.SetStatusLabel(kOutcomeSuccess);
  }
}

}  // namespace

const std::array<ProgramKindInfo, kProgramKindCount>& ProgramKinds() {
  static const std::array<ProgramKindInfo, kProgramKindCount> kinds = {{
      {ProgramKind::kMultiCompany, "grupex", "Grupex.rar", "Grupex.old"},
      {ProgramKind::kHeadOffice, "matriz", "TeceloLoja.rar", "TeceloLoja.old"},
      {ProgramKind::kBranches, "filiais", "Tecelo.rar", "Tecelo.old"},
      {ProgramKind::kFactory, "fabrica", "TeceloF.rar", "Tecelo.old"},
      {ProgramKind::kPayroll, "folha", "Pagora.rar", "Pagora.old"},
  }};
  return kinds;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\:") != std::string::npos) return false;
  return name.find_first_not_of('.') != std::string::npos;
}

std::string ReadStoredFtpPassword(TQuery& query3) {
  query3.SetSQL("select senha_ftp from principal");
  query3.Open();
  const std::string stored = query3.FieldAsString("senha_ftp");
  query3.Close();
  return stored;
}

std::string RefusedNameMessage(const std::string& name) {
  return "Arquivo \"" + name +
         "\" do servidor recusado: o nome n\xE3o \xE9 de um arquivo da pasta de trabalho.";
}

std::string TargetExeFromCaption(const std::string& caption) {
  const size_t marker = caption.find(kWillBeMarker);
  return marker == std::string::npos ? std::string() : caption.substr(0, marker);
}

void RunUpdate(UpdateRunView& view, TIdFTP& ftp, const UpdateRunServices& services) {
  Run(view, ftp, services).Execute();
}

}  // namespace vanta
