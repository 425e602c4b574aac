#include "update/installation.h"

#include <utility>

#include "platform/host_path.h"
#include "platform/process.h"

namespace vanta {

namespace {

constexpr int kMaxPauses = 5;
constexpr unsigned kPauseMs = 1000;

std::string ArchiverProgram(const std::string& winrarRoot) { return winrarRoot + "\\winrar\\WinRAR.exe"; }

// Keeps the executable as the backup and removes it, then waits for it to be
// gone. True when it is gone. None of the file results is examined: an old
// backup that cannot be deleted only means that no new backup is made.
bool RemoveExecutable(const std::string& target, const std::string& backupPath, const InstallationServices& s) {
  if (s.files.FileExists(target)) {
    s.files.DeleteFile(backupPath);
    s.files.CopyFile(target, backupPath, /*failIfExists=*/true);
    s.files.DeleteFile(target);
  }
  int pauses = 0;
  while (s.files.FileExists(target) && pauses < kMaxPauses) {
    s.sleep(kPauseMs);
    ++pauses;
  }
  return !s.files.FileExists(target);
}

// The steps both forms share; `command` is built once the executable is gone.
template <typename MakeCommand>
void Install(const std::string& archive, const std::string& backup, const std::string& target, bool& updateFailed,
             const InstallationServices& s, MakeCommand makeCommand) {
  if (!RemoveExecutable(target, FolderPart(target) + backup, s)) {
    s.showMessage("N\xE3o foi poss\xEDvel apagar arquivo " + target + ".");
    s.files.DeleteFile(archive);
    updateFailed = true;
    return;
  }
  ArchiverCommand command = makeCommand(NormaliseTargetExe(target));
  // The start and the archiver's outcome are deliberately not examined.
  (void)s.startProcess(HostPath(command.program), command.args);
}

}  // namespace

InstallationServices RealInstallationServices(std::function<void(const std::string&)> showMessage) {
  return InstallationServices{RealFileSystem(), SleepMs, std::move(showMessage), StartDetached};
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

void InstallExecutable(const std::string& archive, const std::string& backup, const std::string& targetExe,
                       const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services) {
  Install(archive, backup, targetExe, updateFailed, services, [&](const std::string& normalised) {
    return ExecutableArchiverCommand(winrarRoot, archive, normalised);
  });
}

void InstallMultiCompany(const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services) {
  Install("Grupex.rar", "Grupex.old", "Grupex.exe", updateFailed, services,
          [&](const std::string&) { return MultiCompanyArchiverCommand(winrarRoot); });
}

}  // namespace vanta
