#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/process.h"

// Puts the new executables of a fetched program archive in place so that a
// power cut at any moment leaves the previous program or the new one, never
// neither:
// 1. the journal (update/installation_journal.h) records the installation;
// 2. the installed executable is kept as a ".old" backup (synced, checked);
// 3. the archiver (WinRAR, or the project's stand-in) unpacks the archive
//    into a staging folder beside the installed program, within a time
//    limit; the staged files are synced and listed, with their SHA-256, in
//    the journal;
// 4. each staged file takes its installed name by one rename, the executable
//    first (nothing deletes it before its replacement is on the disk);
// 5. the staging folder goes, the archive takes the server's time, and the
//    journal is removed.
// When anything fails, the previous program is what is installed, a message
// names the program and the reason, and the archive is deleted so that the
// next run fetches and installs it again. A cut installation is finished or
// rolled back by the next start (update/installation_recovery.h).
namespace vanta {

// The operating-system services the installation uses; tests put fakes in.
struct InstallationServices {
  FileSystem& files;
  std::function<void(std::chrono::milliseconds)> sleep;
  // A plain message box with an OK button; returns when it is closed.
  std::function<void(const std::string& text)> showMessage;
  // Runs a program with an argument vector and waits for it at most `limit`
  // (RunProgram's contract).
  std::function<ProcessOutcome(const std::filesystem::path& program, const std::vector<std::string>& args,
                               std::chrono::seconds limit)>
      runArchiver;
  // The setting ArchiverTimeoutSeconds.
  std::chrono::seconds archiverTimeout{300};
};

// What one installation did, for the run's record.
struct InstallationReport {
  // The executable replaced ("Grupex.exe" for the multi-company form).
  std::string program;
  // The backup's path when one was made whole; empty otherwise.
  std::string backup;
  // How the archiver ended, in the message's words ("o programa de
  // extração terminou com o código 0" when it succeeded); empty when it
  // never ran.
  std::string archiverOutcome;
  // The message shown when the installation failed; empty when it succeeded.
  std::string failure;
};

// The host's services, with the given message box; `eachSlice` is called
// about every 20 ms while the archiver runs (to keep the window painted).
InstallationServices RealInstallationServices(std::function<void(const std::string&)> showMessage,
                                              std::function<void()> eachSlice = {});

// The archiver started for one installation: the archiver's Windows path and
// its arguments, each passed as one argument (never through a shell, never as
// a command line to be parsed, so that no path can add arguments).
struct ArchiverCommand {
  std::string program;  // WinrarRoot + "\winrar\WinRAR.exe"
  std::vector<std::string> args;
  friend bool operator==(const ArchiverCommand&, const ArchiverCommand&) = default;
};

// The text up to and including the last "\" or ":"; empty when there is none.
std::string FolderPart(std::string_view path);

// An empty path becomes ".\", a path without "\" gets ".\" in front.
std::string NormaliseTargetExe(std::string_view targetExe);

// "e -o+ Grupex.rar <destination>": the whole archive, flat, into the
// destination folder (the installation's staging folder).
ArchiverCommand MultiCompanyArchiverCommand(const std::string& winrarRoot, const std::string& destination);
// "x -o+ <archive> *.exe <destination>": only the executables, with their
// stored folders, into the destination folder (the staging folder beside the
// installed program).
ArchiverCommand ExecutableArchiverCommand(const std::string& winrarRoot, const std::string& archive,
                                          const std::string& destination);

// The command as the archiver's own command line would read, the destination
// of the executable form in double quotes (for showing, never for running).
std::string ArchiverCommandLine(const ArchiverCommand& command);

// Why an archiver run failed, in the message's words; empty when it
// succeeded.
std::string ArchiverFailure(const ProcessOutcome& outcome, std::chrono::seconds timeout);
// How an archiver run ended, in the same words; for a success "o programa de
// extração terminou com o código 0".
std::string ArchiverOutcomeText(const ProcessOutcome& outcome, std::chrono::seconds timeout);

// Executable form: replaces `targetExe` (absolute, relative or a bare name)
// from `archive` (a file in the working folder), keeping the previous
// executable as `backup` in the executable's folder. Returns true when the
// new executables are in place. It fails (returns false, sets
// `updateFailed`, shows one message and deletes the archive) when:
// - the journal cannot be written, or the backup cannot be made whole:
//   nothing is changed;
// - the archiver cannot start, times out, ends with a status other than 0, or
//   the executable is not among the unpacked files: the previous executable
//   was never touched ("... O programa anterior foi restaurado de <backup>.");
// - the executable cannot be replaced after five pauses of one second (a
//   program still runs from it): "Não foi possível apagar arquivo
//   <targetExe>.";
// - another unpacked file cannot be moved into place: the previous
//   executable is put back from the backup.
// On success the archive is stamped with `archiveTime` when given. A
// termination request (SIGTERM) waits until the step is over. Raises only
// what the services raise. `report`, when given, is filled with what was
// done (also on failure).
bool InstallExecutable(const std::string& archive, const std::string& backup, const std::string& targetExe,
                       const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services,
                       InstallationReport* report = nullptr, std::optional<DateTime> archiveTime = std::nullopt);

// Multi-company form: "Grupex.exe" from "Grupex.rar", backup "Grupex.old", all
// in the working folder; the archive is unpacked whole, flat, into it.
bool InstallMultiCompany(const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services,
                         InstallationReport* report = nullptr, std::optional<DateTime> archiveTime = std::nullopt);

}  // namespace vanta
