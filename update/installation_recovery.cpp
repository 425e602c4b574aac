/*
 * Acts on a journal left by a cut installation before anything else changes the installation.
 * RecoverInterruptedInstallation first drops a half-written journal, then reads the last complete
 * one and checks its paths. A kSwapping journal whose files can all be accounted for is finished
 * through CompleteSwap and Complete; any other sound journal goes through RollBack. Every outcome
 * except "no journal" ends with RemoveJournal. RecoverOrNote runs this on the real file system, or
 * only reads in a preview.
 */
#include "update/installation_recovery.h"

#include "platform/windows_1252_literal.h"
#include "update/installation_journal.h"
#include "update/staging_area.h"

namespace vanta {
namespace {

// True when every path the journal names is where an installation of ours
// puts it: a journal is never a way to move or remove other files.
bool JournalIsSound(const InstallationJournal& journal) {
  // The staging folder must be exactly the one derived from the destination, and every listed path
  // must pass IsSafeStagedPath; a journal failing either test is discarded rather than acted on.
  if (journal.staging != StagingFolderFor(journal.destination)) return false;
  for (const StagedFileRecord& file : journal.files) {
    if (!IsSafeStagedPath(file.path)) return false;
  }
  return true;
}

// Moves what is still staged into place; true when every listed file is
// installed whole.
bool CompleteSwap(const InstallationJournal& journal, FileSystem& files) {
  // SwapOrder fixes the order of the moves. Each file is either still staged and whole, and is
  // then moved, or must already be installed whole, as after a cut midway through an earlier swap.
  // Anything else returns false, which sends the caller to RollBack.
  for (const StagedFileRecord& file : SwapOrder(journal.files, journal.program)) {
    const std::string staged = journal.staging + file.path;
    const std::string installed = InstalledPath(journal.program, journal.destination, file);
    if (FileMatches(files, staged, file)) {
      if (!MakeParentFolders(files, installed) || files.ReplaceFile(staged, installed) != 0) return false;
    } else if (!FileMatches(files, installed, file)) {
      return false;
    }
  }
  return true;
}

std::string ProgramName(const InstallationJournal& journal) {
  // When the journal names no program, the archive names the installation in the message.
  return journal.program.empty() ? journal.archive : journal.program;
}

JournalRecovery Complete(const InstallationJournal& journal, FileSystem& files) {
  RemoveStagingFolder(files, journal.staging);
  // The archive is stamped and synced before the journal is removed, so a cut here leaves the
  // journal for the next start to run these steps again.
  if (journal.archiveTime) files.SetFileDate(journal.archive, *journal.archiveTime);
  files.SyncFile(journal.archive);
  RemoveJournal(files);
  return {JournalRecovery::Result::kCompleted, "A instalação de "_cp1252 + ProgramName(journal) +
                                                   " interrompida na execução anterior foi concluída."_cp1252};
}

JournalRecovery RollBack(const InstallationJournal& journal, FileSystem& files) {
  std::string message =
      "A instalação de "_cp1252 + ProgramName(journal) + " interrompida na execução anterior foi desfeita"_cp1252;
  JournalRecovery::Result result = JournalRecovery::Result::kRolledBack;
  const bool swapBegun = journal.state == InstallationJournal::State::kSwapping;
  // The executable is restored only when the swap may have begun, a program is named, and its
  // backup exists. In kStaging no installed file has changed, so the old program is simply kept.
  if (swapBegun && !journal.program.empty() && files.FileExists(journal.backup)) {
    if (RestoreFromBackup(files, journal.program, journal.backup)) {
      message += ": o programa anterior foi restaurado de " + journal.backup;
    } else {
      message += ", mas não foi possível restaurar o programa anterior de "_cp1252 + journal.backup;
      // A failed restore still cleans up below, but the result becomes kFailed.
      result = JournalRecovery::Result::kFailed;
    }
  } else {
    message += ": o programa anterior foi mantido";
  }
  RemoveStagingFolder(files, journal.staging);
  // Without its local copy the archive is fetched and installed again.
  files.DeleteFile(journal.archive);
  RemoveJournal(files);
  return {result, message + "."};
}

}  // namespace

JournalRecovery RecoverInterruptedInstallation(FileSystem& files) {
  // Runs first so that a half-written record never stands in for the last complete one.
  RemoveUnfinishedJournal(files);
  const JournalFound found = ReadJournal(files);
  // No journal gives the default JournalRecovery: kNothingToDo with an empty message.
  if (!found.present) return {};
  if (!found.journal || !JournalIsSound(*found.journal)) {
    // An unreadable journal and an unsound one are treated alike: removed, reported as kFailed,
    // with installed files left untouched.
    RemoveJournal(files);
    return {JournalRecovery::Result::kFailed,
            std::string("O registro de instalação "_cp1252) + kInstallationJournal +
                " estava ilegível e foi removido; a próxima atualização confere os programas."_cp1252};
  }
  const InstallationJournal& journal = *found.journal;
  // Only a kSwapping journal whose files can all be found whole is completed; a kStaging journal,
  // or a swap that cannot finish, is rolled back.
  if (journal.state == InstallationJournal::State::kSwapping && CompleteSwap(journal, files))
    return Complete(journal, files);
  return RollBack(journal, files);
}

std::string RecoverOrNote(bool preview) {
  FileSystem& files = RealFileSystem();
  // A preview only reads: it reports whether a journal exists and changes nothing.
  if (preview) return ReadJournal(files).present ? kJournalFoundInPreview : "";
  return RecoverInterruptedInstallation(files).message;
}

}  // namespace vanta
