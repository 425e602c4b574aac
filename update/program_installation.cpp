#include "update/program_installation.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/host_path.h"
#include "platform/stop_point.h"
#include "platform/strings.h"
#include "platform/termination.h"
#include "platform/windows_1252_literal.h"
#include "update/installation_journal.h"
#include "update/staging_area.h"

namespace vanta {

namespace {

constexpr int kMaxPauses = 5;
constexpr std::chrono::milliseconds kPause{1000};

std::string ArchiverProgram(const std::string& winrarRoot) { return winrarRoot + "\\winrar\\WinRAR.exe"; }

// What the backup step left behind.
enum class Backup { kNone, kMade, kFailed };

// What one installation works on: Windows paths.
struct Job {
  std::string archive;
  std::string backupPath;
  std::string target;       // the executable replaced; may be empty
  std::string destination;  // the folder the archive is unpacked into
  std::string staging;      // the staging folder inside it
  std::optional<DateTime> archiveTime;
};

// The file name part of a path (after the last "\" or ":").
std::string FileNamePart(const std::string& path) { return path.substr(FolderPart(path).size()); }

// Keeps the executable as the backup: the previous backup is deleted, the
// executable copied (synced) and the copy compared with it. A copy that fails
// or differs is deleted again (unless it is an older backup that could not be
// deleted, which stays as it was).
Backup MakeBackup(const std::string& target, const std::string& backupPath, const InstallationServices& s) {
  if (!s.files.FileExists(target)) return Backup::kNone;
  s.files.DeleteFile(backupPath);
  const bool olderBackupStays = s.files.FileExists(backupPath);
  const bool copied = s.files.CopyFile(target, backupPath, /*failIfExists=*/true);
  StopPoint("backup");
  if (copied && s.files.SameContents(target, backupPath)) return Backup::kMade;
  if (!olderBackupStays) s.files.DeleteFile(backupPath);
  return Backup::kFailed;
}

// The reason an archiver run failed; empty when it unpacked the executable
// into the staging folder.
std::string CheckArchiverRun(const ArchiverCommand& command, const Job& job, const InstallationServices& s,
                             InstallationReport& report) {
  ProcessOutcome outcome =
      s.runArchiver(HostPath(command.program), command.args, s.archiverTimeout);
  if (outcome.end == ProcessOutcome::End::kNotStarted)
    return report.archiverOutcome =
               "o programa de extração "_cp1252 + command.program + " não pôde ser iniciado"_cp1252;
  report.archiverOutcome = ArchiverOutcomeText(outcome, s.archiverTimeout);
  std::string failure = ArchiverFailure(outcome, s.archiverTimeout);
  if (!failure.empty()) return failure;
  if (!job.target.empty() && !s.files.FileExists(job.staging + FileNamePart(job.target)))
    return job.target + " não existe após a extração"_cp1252;
  return "";
}

// Forgets an installation that changed no installed file: the staging
// folder and the journal go.
void Abandon(const Job& job, FileSystem& files) {
  RemoveStagingFolder(files, job.staging);
  RemoveJournal(files);
}

// Renames the staged executable over the installed one, trying again after
// each of five pauses of one second while it cannot be replaced (a program
// still running from it). True when it is in place.
bool ReplaceExecutable(const std::string& staged, const std::string& target, const InstallationServices& s) {
  for (int pauses = 0;; ++pauses) {
    if (s.files.ReplaceFile(staged, target) == 0) return true;
    if (pauses == kMaxPauses) return false;
    s.sleep(kPause);
  }
}

// Moves every staged file into place, each by one rename; the journal lists
// them first, so that a cut swap is completed by the next start. Returns the
// failure's message; empty when all are in place.
std::string Swap(const Job& job, const InstallationJournal& journal, Backup made, const InstallationServices& s) {
  bool targetReplaced = false;
  for (const StagedFileRecord& file : SwapOrder(journal.files, job.target)) {
    const std::string staged = job.staging + file.path;
    const std::string installed = InstalledPath(job.target, job.destination, file);
    if (installed == job.target) {
      if (!ReplaceExecutable(staged, installed, s)) return "Não foi possível apagar arquivo "_cp1252 + job.target + ".";
      targetReplaced = true;
      StopPoint("swap");
      continue;
    }
    if (MakeParentFolders(s.files, installed) && s.files.ReplaceFile(staged, installed) == 0) continue;
    std::string message = "Não foi possível instalar "_cp1252 + (job.target.empty() ? job.archive : job.target) +
                          ": o arquivo " + installed + " não pôde ser substituído."_cp1252;
    if (targetReplaced && made == Backup::kMade) {
      message += RestoreFromBackup(s.files, job.target, job.backupPath)
                     ? " O programa anterior foi restaurado de " + job.backupPath + "."
                     : " Não foi possível restaurar o programa anterior de "_cp1252 + job.backupPath + ".";
    }
    return message;
  }
  return "";
}

// The steps both forms share; `makeCommand` builds the archiver's command
// for a destination folder. Returns the failure's message; empty when the
// new executables are in place. Nothing installed changes before the new
// files are whole on the disk and listed in the journal, and the archive
// takes the server's time only at the end, so that a cut at any step leaves
// the previous program or the new one, and the next run installs again.
template <typename MakeCommand>
std::string InstallSteps(const Job& job, const InstallationServices& s, InstallationReport& report,
                         MakeCommand makeCommand) {
  InstallationJournal journal{InstallationJournal::State::kStaging,
                              job.target,
                              job.archive,
                              job.archiveTime,
                              job.backupPath,
                              job.destination,
                              job.staging,
                              {}};
  const std::string program = job.target.empty() ? job.archive : job.target;
  if (!WriteJournal(s.files, journal))
    return "Não foi possível registrar a instalação de "_cp1252 + program + " em " + kInstallationJournal +
           ". Nada foi alterado.";
  const Backup made = MakeBackup(job.target, job.backupPath, s);
  if (made == Backup::kMade) report.backup = job.backupPath;
  if (made == Backup::kFailed) {
    Abandon(job, s.files);
    return "Não foi possível copiar arquivo "_cp1252 + job.target + " para " + job.backupPath + ". Nada foi alterado.";
  }
  // The previous program stays where it is until the swap: a failure up to
  // there leaves it as it was.
  const std::string kept =
      made == Backup::kMade ? " O programa anterior foi restaurado de " + job.backupPath + "." : std::string();
  std::string reason = PrepareStagingFolder(s.files, job.staging)
                           ? CheckArchiverRun(makeCommand(job.staging), job, s, report)
                           : "a pasta " + job.staging + " não pôde ser criada"_cp1252;
  std::optional<std::vector<StagedFileRecord>> files;
  if (reason.empty()) {
    files = CollectStagedFiles(s.files, job.staging);
    if (!files) reason = "os arquivos extraídos em "_cp1252 + job.staging + " não puderam ser lidos"_cp1252;
  }
  if (reason.empty()) {
    journal.state = InstallationJournal::State::kSwapping;
    journal.files = *files;
    if (!WriteJournal(s.files, journal))
      reason = "o registro " + std::string(kInstallationJournal) + " não pôde ser gravado"_cp1252;
  }
  if (!reason.empty()) {
    Abandon(job, s.files);
    return "Não foi possível instalar "_cp1252 + program + ": " + reason + "." + kept;
  }
  StopPoint("staged");
  const std::string failure = Swap(job, journal, made, s);
  if (!failure.empty()) {
    Abandon(job, s.files);
    return failure;
  }
  RemoveStagingFolder(s.files, job.staging);
  if (job.archiveTime) s.files.SetFileDate(job.archive, *job.archiveTime);
  s.files.SyncFile(job.archive);
  StopPoint("installed");
  RemoveJournal(s.files);
  return "";
}

// A termination request waits while the steps run. The message is shown
// after that, so that it does not hold a termination back.
template <typename MakeCommand>
bool Install(const std::string& archive, const std::string& backup, const std::string& target,
             std::optional<DateTime> archiveTime, bool& updateFailed, const InstallationServices& s,
             InstallationReport* report, MakeCommand makeCommand) {
  InstallationReport done;
  done.program = target;
  std::string failure;
  {
    TerminationDeferral notNow;
    const std::string destination = FolderPart(NormaliseTargetExe(target));
    Job job{archive, FolderPart(target) + backup, target, destination, StagingFolderFor(destination), archiveTime};
    failure = InstallSteps(job, s, done, makeCommand);
    done.failure = failure;
    if (report != nullptr) *report = done;
    if (failure.empty()) return true;
    s.files.DeleteFile(archive);
    updateFailed = true;
  }
  s.showMessage(failure);
  return false;
}

}  // namespace

InstallationServices RealInstallationServices(std::function<void(const std::string&)> showMessage,
                                              std::function<void()> eachSlice) {
  auto run = [eachSlice = std::move(eachSlice)](const std::filesystem::path& program,
                                                const std::vector<std::string>& args, std::chrono::seconds limit) {
    return RunProgram(program, args, limit, eachSlice);
  };
  return InstallationServices{RealFileSystem(), Pause, std::move(showMessage), run};
}

std::string ArchiverFailure(const ProcessOutcome& outcome, std::chrono::seconds timeout) {
  switch (outcome.end) {
    case ProcessOutcome::End::kNotStarted:
      return "o programa de extração não pôde ser iniciado"_cp1252;
    case ProcessOutcome::End::kTimedOut:
      return "o programa de extração não terminou em "_cp1252 + std::to_string(timeout.count()) +
             " segundos e foi interrompido";
    case ProcessOutcome::End::kKilledBySignal:
      return "o programa de extração foi interrompido (sinal "_cp1252 + std::to_string(outcome.signal) + ")";
    case ProcessOutcome::End::kExited:
      break;
  }
  if (outcome.exitStatus == 0) return "";
  std::string detail;
  switch (outcome.exitStatus) {
    case 1:
      detail = " (arquivos recusados)";
      break;
    case 2:
      detail = " (arquivo compactado danificado)";
      break;
    case 5:
      detail = " (erro de gravação, disco cheio?)"_cp1252;
      break;
    case 7:
      detail = " (comando não aceito)"_cp1252;
      break;
    case 10:
      detail = " (nenhum arquivo a extrair)";
      break;
    default:
      break;
  }
  return "o programa de extração terminou com o código "_cp1252 + std::to_string(outcome.exitStatus) + detail;
}

std::string ArchiverOutcomeText(const ProcessOutcome& outcome, std::chrono::seconds timeout) {
  const std::string failure = ArchiverFailure(outcome, timeout);
  return failure.empty() ? "o programa de extração terminou com o código 0"_cp1252 : failure;
}

std::string FolderPart(std::string_view path) {
  size_t last = path.find_last_of("\\:");
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

std::string NormaliseTargetExe(std::string_view targetExe) {
  if (targetExe.empty()) return ".\\";
  if (targetExe.find('\\') == std::string_view::npos) return ".\\" + std::string(targetExe);
  return std::string(targetExe);
}

ArchiverCommand MultiCompanyArchiverCommand(const std::string& winrarRoot, const std::string& destination) {
  return {ArchiverProgram(winrarRoot), {"e", "-o+", "Grupex.rar", destination}};
}

ArchiverCommand ExecutableArchiverCommand(const std::string& winrarRoot, const std::string& archive,
                                          const std::string& destination) {
  return {ArchiverProgram(winrarRoot), {"x", "-o+", archive, "*.exe", destination}};
}

std::string ArchiverCommandLine(const ArchiverCommand& command) {
  std::string line = command.program;
  for (size_t i = 0; i < command.args.size(); ++i) {
    bool quoted = command.args[0] == "x" && i + 1 == command.args.size();
    line += quoted ? " \"" + command.args[i] + "\"" : " " + command.args[i];
  }
  return line;
}

bool InstallExecutable(const std::string& archive, const std::string& backup, const std::string& targetExe,
                       const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services,
                       InstallationReport* report, std::optional<DateTime> archiveTime) {
  return Install(archive, backup, targetExe, archiveTime, updateFailed, services, report,
                 [&](const std::string& staging) { return ExecutableArchiverCommand(winrarRoot, archive, staging); });
}

bool InstallMultiCompany(const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services,
                         InstallationReport* report, std::optional<DateTime> archiveTime) {
  return Install("Grupex.rar", "Grupex.old", "Grupex.exe", archiveTime, updateFailed, services, report,
                 [&](const std::string& staging) { return MultiCompanyArchiverCommand(winrarRoot, staging); });
}

}  // namespace vanta
