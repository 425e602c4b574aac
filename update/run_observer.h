#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftp/connection_events.h"
#include "installation/update_plan.h"
#include "update/run_events.h"

// The one channel through which an update run tells what happens, by
// meaning: the entries of each program kind's folder and their states, the
// entry in work, the status line's sentences, the messages for the user, the
// progress of the data moved and the connection's status, besides the
// records of RunEvents. How and when any of it is painted or printed is the
// front end's business: the run never asks for a repaint. Texts are
// Windows-1252. Every method has a do-nothing default, may be called at any
// point of a run and is not expected to raise, except that the progress
// calls may raise CancelledError (platform/error.h) when the user leaves.
namespace vanta {

// The state of one entry of a folder.
enum class EntryState {
  kCurrent,   // the local copy is current, or was just fetched
  kFetching,  // being fetched
  kDiffers,   // the local copy differs from the server's (or there is none)
  kFailed,    // its fetch failed, or the program fetched with it could not be installed
};

// One entry of a folder as the run shows it.
struct FolderEntry {
  std::string text;  // the entry's line of the server's listing
  EntryState state = EntryState::kCurrent;
};

class RunObserver : public RunEvents {
 public:
  // The run began: no kind's folder is listed yet and the status line is
  // blank.
  virtual void RunStarted() {}
  // The kind's folder was listed: its entries, in the listing's order. Later
  // calls name an entry by its index in `entries`.
  virtual void FolderListed(ProgramKind /*kind*/, const std::vector<FolderEntry>& /*entries*/) {}
  virtual void EntryStateChanged(ProgramKind /*kind*/, int /*entry*/, EntryState /*state*/) {}
  // The entry the run works on now: its name as shown (control characters
  // escaped).
  virtual void EntryInWork(const std::string& /*shownName*/) {}
  // The size the server gave for the entry in work (-1: none). The transfers
  // that follow are measured against it until the next entry's size.
  virtual void EntrySizeKnown(std::int32_t /*size*/) {}
  // A message for the user (a modal box of the information type in the
  // window); returns once the user has seen it.
  virtual void ShowInformation(const std::string& /*text*/) {}
  // The run ended with `sentence` (its outcome, or that it was a preview):
  // the progress display is back at its start and nothing is in work.
  virtual void RunFinished(const std::string& /*sentence*/) {}

  // The FTP client's notifications during the run: data began to move
  // (`announced` bytes, 0 when unknown), `bytes` have moved so far, they
  // stopped; and the connection's status with its text.
  virtual void TransferBegan(WorkMode /*mode*/, std::int64_t /*announced*/) {}
  virtual void TransferProgressed(WorkMode /*mode*/, std::int64_t /*bytes*/) {}
  virtual void TransferEnded(WorkMode /*mode*/) {}
  virtual void ConnectionStatusChanged(ConnectionStatus /*status*/, const std::string& /*text*/) {}
};

// Sends everything to `shown` and the records of RunEvents to `log` as well
// (first to the log, then to `shown`), so that a run reports through one
// channel to a front end and its log. Both belong to the caller and must
// outlive this object; `log` may be null (nothing is recorded).
class LoggedRunObserver final : public RunObserver {
 public:
  LoggedRunObserver(RunObserver& shown, RunEvents* log) : shown_(shown), log_(log ? *log : NoRunEvents()) {}

  void ServerConnected(const ServerSession& session) override;
  void FileFetched(const FetchedFile& file) override;
  void FetchFailed(const FailedFetch& failure) override;
  void ProgramInstalled(const InstalledProgram& program) override;
  void InstallationFailed(const InstalledProgram& program) override;
  void ScriptApplied(const AppliedScript& script) override;
  void PreviewFound(const std::vector<std::string>& lines) override;
  void MessageShown(const std::string& text) override;
  void SchemaStageEnded(SchemaStageResult result) override;
  void PublicationChecked(const CheckedPublication& publication) override;
  void EntryNotPublished(const UnpublishedEntry& entry) override;
  void PatchTried(const TriedPatch& patch) override;

  void RunStarted() override { shown_.RunStarted(); }
  void FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) override {
    shown_.FolderListed(kind, entries);
  }
  void EntryStateChanged(ProgramKind kind, int entry, EntryState state) override {
    shown_.EntryStateChanged(kind, entry, state);
  }
  void EntryInWork(const std::string& shownName) override { shown_.EntryInWork(shownName); }
  void EntrySizeKnown(std::int32_t size) override { shown_.EntrySizeKnown(size); }
  void ShowInformation(const std::string& text) override { shown_.ShowInformation(text); }
  void RunFinished(const std::string& sentence) override { shown_.RunFinished(sentence); }
  void TransferBegan(WorkMode mode, std::int64_t announced) override { shown_.TransferBegan(mode, announced); }
  void TransferProgressed(WorkMode mode, std::int64_t bytes) override { shown_.TransferProgressed(mode, bytes); }
  void TransferEnded(WorkMode mode) override { shown_.TransferEnded(mode); }
  void ConnectionStatusChanged(ConnectionStatus status, const std::string& text) override {
    shown_.ConnectionStatusChanged(status, text);
  }

 private:
  RunObserver& shown_;
  RunEvents& log_;
};

}  // namespace vanta
