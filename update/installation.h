#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// Puts the new executables of a fetched program archive in place: keeps the
// installed executable as a ".old" backup, removes it, waits until it is really
// gone and starts the archiver (WinRAR, or the project's stand-in) to unpack
// the archive over the installation. The archiver runs on its own; nothing
// waits for it or looks at its outcome.
namespace vanta {

// The operating-system services the installation uses; tests put fakes in.
struct InstallationServices {
  FileSystem& files;
  std::function<void(unsigned milliseconds)> sleep;
  // A plain message box with an OK button; returns when it is closed.
  std::function<void(const std::string& text)> showMessage;
  // Starts a program with an argument vector and does not wait for it.
  std::function<bool(const std::filesystem::path& program, const std::vector<std::string>& args)>
      startProcess;
};

// The host's services, with the given message box.
InstallationServices RealInstallationServices(std::function<void(const std::string&)> showMessage);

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

// "e -o+ Grupex.rar .\": the whole archive, flat, into the working folder.
ArchiverCommand MultiCompanyArchiverCommand(const std::string& winrarRoot);
// "x -o+ <archive> *.exe <folder part of the normalised target>": only the
// executables, with their stored folders, into the installed program's folder.
ArchiverCommand ExecutableArchiverCommand(const std::string& winrarRoot, const std::string& archive,
                                          const std::string& targetExe);

// The command as the archiver's own command line would read, the destination
// of the executable form in double quotes (for showing, never for running).
std::string ArchiverCommandLine(const ArchiverCommand& command);

// Executable form: replaces `targetExe` (absolute, relative or a bare name)
// from `archive` (a file in the working folder), keeping the previous
// executable as `backup` in the executable's folder. When the executable is
// still there after five pauses of one second, shows
// "N\xE3o foi poss\xEDvel apagar arquivo <targetExe>.", deletes the archive and
// sets `updateFailed`; otherwise starts the archiver. Raises only what the
// services raise.
void InstallExecutable(const std::string& archive, const std::string& backup, const std::string& targetExe,
                       const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services);

// Multi-company form: "Grupex.exe" from "Grupex.rar", backup "Grupex.old", all
// in the working folder; the archive is unpacked whole, flat, into it.
void InstallMultiCompany(const std::string& winrarRoot, bool& updateFailed, const InstallationServices& services);

}  // namespace vanta
