#include "update/program_installation.h"

#include <utility>

#include "platform/host_path.h"
#include "platform/termination.h"

namespace vanta {

namespace {

constexpr int kMaxPauses = 5;
constexpr unsigned kPauseMs = 1000;

std::string ArchiverProgram(const std::string& winrarRoot) { return winrarRoot + "\\winrar\\WinRAR.exe"; }

// What the backup step left behind.
enum class Backup { kNone, kMade, kFailed };

// Keeps the executable as the backup: the previous backup is deleted, the
// executable copied and the copy compared with it. A copy that fails or
// differs is deleted again (unless it is an older backup that could not be
// deleted, which stays as it was).
Backup MakeBackup(const std::string& target, const std::string& backupPath, const InstallationServices& s) {
  if (!s.files.FileExists(target)) return Backup::kNone;
  s.files.DeleteFile(backupPath);
  const bool olderBackupStays = s.files.FileExists(backupPath);
  if (s.files.CopyFile(target, backupPath, /*failIfExists=*/true) && SameFileContents(target, backupPath))
    return Backup::kMade;
  if (!olderBackupStays) s.files.DeleteFile(backupPath);
  return Backup::kFailed;
}

// Removes the executable and waits for it to be gone: true when it is.
bool RemoveExecutable(const std::string& target, const InstallationServices& s) {
  s.files.DeleteFile(target);
  int pauses = 0;
  while (s.files.FileExists(target) && pauses < kMaxPauses) {
    s.sleep(kPauseMs);
    ++pauses;
  }
  return !s.files.FileExists(target);
}

// Puts the backup back as the executable; true when the executable is whole.
bool RestoreBackup(const std::string& target, const std::string& backupPath, const InstallationServices& s) {
  s.files.DeleteFile(target);
  return s.files.CopyFile(backupPath, target, /*failIfExists=*/true) && SameFileContents(backupPath, target);
}

// The reason an installation failed after the archiver ran; empty when the
// executable is in place.
std::string CheckArchiverRun(const ArchiverCommand& command, const std::string& target,
                             const InstallationServices& s, InstallationReport& report) {
  ProcessOutcome outcome =
      s.runArchiver(HostPath(command.program), command.args, std::chrono::seconds(s.archiverTimeoutSeconds));
  if (outcome.end == ProcessOutcome::End::kNotStarted)
    return report.archiverOutcome =
               "o programa de extra\xE7\xE3o " + command.program + " n\xE3o p\xF4" "de ser iniciado";
  report.archiverOutcome = ArchiverOutcomeText(outcome, s.archiverTimeoutSeconds);
  std::string failure = ArchiverFailure(outcome, s.archiverTimeoutSeconds);
  if (!failure.empty()) return failure;
  if (!target.empty() && !s.files.FileExists(target)) return target + " n\xE3o existe ap\xF3s a extra\xE7\xE3o";
  return "";
}

// The steps both forms share; `makeCommand` builds the archiver's command
// once the executable is gone. Returns the failure's message; empty when the
// new executables are in place. The archive of a failed installation is
// deleted: without its local copy it is fetched and installed again by the
// next run.
template <typename MakeCommand>
std::string InstallSteps(const std::string& archive, const std::string& backupPath, const std::string& target,
                         const InstallationServices& s, InstallationReport& report, MakeCommand makeCommand) {
  const Backup made = MakeBackup(target, backupPath, s);
  if (made == Backup::kMade) report.backup = backupPath;
  if (made == Backup::kFailed)
    return "N\xE3o foi poss\xEDvel copiar arquivo " + target + " para " + backupPath + ". Nada foi alterado.";
  if (!RemoveExecutable(target, s)) return "N\xE3o foi poss\xEDvel apagar arquivo " + target + ".";

  const std::string reason = CheckArchiverRun(makeCommand(NormaliseTargetExe(target)), target, s, report);
  if (reason.empty()) return "";
  std::string message = "N\xE3o foi poss\xEDvel instalar " + (target.empty() ? archive : target) + ": " + reason + ".";
  if (made == Backup::kMade) {
    message += RestoreBackup(target, backupPath, s)
                   ? " O programa anterior foi restaurado de " + backupPath + "."
                   : " N\xE3o foi poss\xEDvel restaurar o programa anterior de " + backupPath + ".";
  }
  return message;
}

// A termination request waits while the steps run: between the removal of
// the executable and its replacement (or restoration) the program is
// missing. The message is shown after that, so that it does not hold a
// termination back.
template <typename MakeCommand>
bool Install(const std::string& archive, const std::string& backup, const std::string& target, bool& updateFailed,
             const InstallationServices& s, InstallationReport* report, MakeCommand makeCommand) {
  InstallationReport done;
  done.program = target;
  std::string failure;
  {
    TerminationDeferral notNow;
    failure = InstallSteps(archive, FolderPart(target) + backup, target, s, done, makeCommand);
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
  return InstallationServices{RealFileSystem(), SleepMs, std::move(showMessage), run};
}

std::string ArchiverFailure(const ProcessOutcome& outcome, unsigned timeoutSeconds) {
  switch (outcome.end) {
    case ProcessOutcome::End::kNotStarted:
      return "o programa de extra\xE7\xE3o n\xE3o p\xF4" "de ser iniciado";
    case ProcessOutcome::End::kTimedOut:
      return "o programa de extra\xE7\xE3o n\xE3o terminou em " + std::to_string(timeoutSeconds) +
             " segundos e foi interrompido";
    case ProcessOutcome::End::kKilledBySignal:
      return "o programa de extra\xE7\xE3o foi interrompido (sinal " + std::to_string(outcome.signal) + ")";
    case ProcessOutcome::End::kExited:
      break;
  }
  if (outcome.exitStatus == 0) return "";
  std::string detail;
  switch (outcome.exitStatus) {
    case 1: detail = " (arquivos recusados)"; break;
    case 2: detail = " (arquivo compactado danificado)"; break;
    case 5: detail = " (erro de grava\xE7\xE3o, disco cheio?)"; break;
    case 7: detail = " (comando n\xE3o aceito)"; break;
    case 10: detail = " (nenhum arquivo a extrair)"; break;
    default: break;
  }
  return "o programa de extra\xE7\xE3o terminou com o c\xF3" "digo " + std::to_string(outcome.exitStatus) + detail;
}

std::string ArchiverOutcomeText(const ProcessOutcome& outcome, unsigned timeoutSeconds) {
  const std::string failure = ArchiverFailure(outcome, timeoutSeconds);
  return failure.empty() ? "o programa de extra\xE7\xE3o terminou com o c\xF3" "digo 0" : failure;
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

ArchiverCommand MultiCompanyArchiverCommand(const std::string& winrarRoot) {
  return {ArchiverProgram(winrarRoot), {"e", "-o+", "Grupex.rar", ".\\"}};
}

ArchiverCommand ExecutableArchiverCommand(const std::string& winrarRoot, const std::string& archive,
                                          const std::string& targetExe) {
  return {ArchiverProgram(winrarRoot),
          {"x", "-o+", archive, "*.exe", FolderPart(NormaliseTargetExe(targetExe))}};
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
                       InstallationReport* report) {
  return Install(archive, backup, targetExe, updateFailed, services, report, [&](const std::string& normalised) {
    return ExecutableArchiverCommand(winrarRoot, archive, normalised);
  });
}

bool InstallMultiCompany(const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services,
                         InstallationReport* report) {
  return Install("Grupex.rar", "Grupex.old", "Grupex.exe", updateFailed, services, report,
                 [&](const std::string&) { return MultiCompanyArchiverCommand(winrarRoot); });
}

}  // namespace vanta
