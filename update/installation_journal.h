#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"

// The record of an installation in progress, "VantaUpdate.journal" in the
// working folder. It is written before any installed file changes and
// removed once the installation is complete, so that a run that finds it
// knows that the previous one was cut (a power cut, a killed process) and
// what it was doing: the next start completes the installation or rolls it
// back before anything else.
//
// The file is UTF-8 text, one record a line, fields separated by a tab:
//
//   vanta-journal   1
//   state           staging | swapping
//   program         <the executable replaced, as discovery names it>
//   archive         <the fetched archive in the working folder>
//   archive-time    <the server's time of the archive, a day number>
//   backup          <the backup of the executable>
//   destination     <the folder the archive is unpacked into>
//   staging         <the folder the archiver unpacked into>
//   file            <path inside the staging folder>  <size>  <SHA-256>
//
// It is always replaced whole (written under a temporary name, synced, then
// renamed), so a reader sees the previous record or the new one.
namespace vanta {

// The journal's name in the working folder.
inline constexpr const char* kInstallationJournal = "VantaUpdate.journal";

struct StagedFileRecord {
  std::string path;  // inside the staging folder, "\" between folders
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
  friend bool operator==(const StagedFileRecord&, const StagedFileRecord&) = default;
};

struct InstallationJournal {
  enum class State {
    // The backup is being made or the archiver is unpacking into the
    // staging folder: no installed file has changed yet.
    kStaging,
    // Every staged file is whole and listed: they are being moved into
    // place, the program first.
    kSwapping,
  };
  State state = State::kStaging;
  std::string program;  // Windows paths, Windows-1252
  std::string archive;
  std::optional<DateTime> archiveTime;
  std::string backup;
  std::string destination;
  std::string staging;
  std::vector<StagedFileRecord> files;
  friend bool operator==(const InstallationJournal&, const InstallationJournal&) = default;
};

// The journal as the file's text, and back. ParseJournal gives nothing for a
// text that is not a whole journal.
std::string JournalText(const InstallationJournal& journal);
std::optional<InstallationJournal> ParseJournal(const std::string& text);

// Replaces the journal in the working folder of `files` whole and synced.
// False when it could not be written (then the previous journal, if any, is
// as it was).
bool WriteJournal(FileSystem& files, const InstallationJournal& journal);

// What the working folder's journal holds.
struct JournalFound {
  bool present = false;
  std::optional<InstallationJournal> journal;  // empty when unreadable
};
JournalFound ReadJournal(FileSystem& files);

// Removes a journal that was being written when the run was cut: it is not
// one, the previous record (or none) is what counts.
void RemoveUnfinishedJournal(FileSystem& files);

// Removes the journal and syncs the folder; true when it is gone.
bool RemoveJournal(FileSystem& files);

}  // namespace vanta
