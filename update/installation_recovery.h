#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/windows_1252_literal.h"

// What a start does with the journal of an installation that was cut (a
// power cut, a killed process), before discovery and before anything else
// changes the installation; the caller holds the installation lock.
// - The journal says the new files were all staged and listed: every listed
//   file that is still in the staging folder and whole is moved into place,
//   every other must already be in place and whole; then the archive takes
//   the server's time and the installation is complete.
// - Otherwise (the backup or the archiver was cut, or a listed file is
//   neither staged nor installed whole): the installation is rolled back. The
//   executable is put back from its backup when the swap may have begun, the
//   staging folder goes, and the archive is deleted so that the run fetches
//   and installs it again.
// Either way the journal is removed.
namespace vanta {

struct JournalRecovery {
  enum class Result { kNothingToDo, kCompleted, kRolledBack, kFailed };
  Result result = Result::kNothingToDo;
  // What was done, for the user and the log (Windows-1252); empty with
  // kNothingToDo.
  std::string message;
};

// Looks for the working folder's journal and acts on it. Never raises.
JournalRecovery RecoverInterruptedInstallation(FileSystem& files);

// What a front end does at start, once it holds the installation lock: the
// recovery's message (empty when there was no journal). A preview changes
// nothing: it only says that the next update will finish the cut one.
std::string RecoverOrNote(bool preview);

// The preview's note when it finds a journal.
inline constexpr const char* kJournalFoundInPreview =
    "Uma instalação foi interrompida na execução anterior; a próxima atualização a conclui ou "
    "desfaz antes de qualquer outro passo."_cp1252;

}  // namespace vanta
