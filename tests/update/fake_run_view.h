#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/support/stored_password.h"
#include "update/update_run.h"

// A view of the update run that records what the run shows, for the tests of
// the run's logic.
namespace vanta::test {

inline constexpr const char* kFtpUser = "ftpuser";
inline constexpr const char* kFtpPassword = "s3nh@-ftp";

inline std::string Scrambled(const std::string& text, int key) { return ScrambleStoredPassword(text, key); }

inline int Index(ProgramKind kind) { return static_cast<int>(kind); }

// A plan as discovery leaves it for an installation whose archiver lies
// under "C:\Program Files": ready, no kind updated, no databases.
inline UpdatePlan ReadyPlan() {
  UpdatePlan plan;
  plan.archiverRoot = "C:\\Program Files";
  plan.ready = true;
  return plan;
}

// A plan in which `kind` is updated and replaces `program`, as discovery
// leaves it.
inline void WillUpdate(UpdatePlan& plan, ProgramKind kind, const std::string& program) {
  ProgramPlan& row = plan.program(kind);
  row.update = true;
  row.program = program;
  row.caption = program + " - Será atualizado"_cp1252;
}

// The states an entry was given, in order.
using States = std::vector<EntryState>;

// Records what the run tells its observer, apart from the records of
// RunEvents.
class FakeRunView final : public RunObserver {
 public:
  struct Item {
    std::string text;
    States states;  // every state it was given, in order
  };

  bool started = false;
  std::array<std::vector<Item>, kProgramKindCount> trees;
  std::string entryInWork = "idle";
  std::vector<std::string> information;
  std::vector<int> transferSizes;
  // The closing sentence; empty while the run has not finished.
  std::string sentence;
  // The client's notifications as they came: "status <text>", "began <announced>", "bytes <count>", "ended".
  std::vector<std::string> transfers;
  // The patches the run tried, in order.
  std::vector<TriedPatch> patches;

  // The item whose listing line ends with `name`; null when there is none.
  const Item* Find(ProgramKind kind, const std::string& name) const {
    for (const Item& item : trees[Index(kind)]) {
      if (item.text.size() >= name.size() && item.text.compare(item.text.size() - name.size(), name.size(), name) == 0)
        return &item;
    }
    return nullptr;
  }

  void RunStarted() override {
    started = true;
    for (auto& tree : trees) tree.clear();
  }
  void FolderListed(ProgramKind kind, const std::vector<FolderEntry>& entries) override {
    trees[Index(kind)].clear();
    for (const FolderEntry& entry : entries) trees[Index(kind)].push_back({entry.text, {entry.state}});
  }
  void EntryStateChanged(ProgramKind kind, int entry, EntryState state) override {
    trees[Index(kind)].at(entry).states.push_back(state);
  }
  void EntryInWork(const std::string& shownName) override { entryInWork = shownName; }
  void EntrySizeKnown(std::int32_t size) override { transferSizes.push_back(size); }
  void ShowInformation(const std::string& text) override { information.push_back(text); }
  void RunFinished(const std::string& text) override { sentence = text; }
  void TransferBegan(WorkMode, std::int64_t announced) override {
    transfers.push_back("began " + std::to_string(announced));
  }
  void TransferProgressed(WorkMode, std::int64_t bytes) override {
    transfers.push_back("bytes " + std::to_string(bytes));
  }
  void TransferEnded(WorkMode) override { transfers.push_back("ended"); }
  void PatchTried(const TriedPatch& patch) override { patches.push_back(patch); }
  void ConnectionStatusChanged(ConnectionStatus, const std::string& text) override {
    transfers.push_back("status " + text);
  }
};

// Records what the run reports, each event also as one line of text (for
// checks that no secret appears anywhere).
class RecordingRunEvents final : public RunEvents {
 public:
  std::vector<FetchedFile> fetched;
  std::vector<FailedFetch> failedFetches;
  std::vector<InstalledProgram> installed, failedInstallations;
  std::vector<AppliedScript> scripts;
  std::vector<std::string> messages;
  std::vector<SchemaStageResult> stageResults;
  std::vector<std::string> lines;  // every event in order

  void FileFetched(const FetchedFile& file) override {
    fetched.push_back(file);
    lines.push_back("fetched " + file.name + " " + std::to_string(file.size));
  }
  void FetchFailed(const FailedFetch& failure) override {
    failedFetches.push_back(failure);
    lines.push_back("fetch failed " + failure.name + " " + failure.reason);
  }
  void ProgramInstalled(const InstalledProgram& program) override {
    installed.push_back(program);
    lines.push_back("installed " + program.program + " " + program.backup + " " + program.archiverOutcome);
  }
  void InstallationFailed(const InstalledProgram& program) override {
    failedInstallations.push_back(program);
    lines.push_back("installation failed " + program.program + " " + program.archiverOutcome + " " + program.reason);
  }
  void ScriptApplied(const AppliedScript& script) override {
    scripts.push_back(script);
    lines.push_back("script " + script.entry + " " + script.version + " " + script.error);
  }
  void MessageShown(const std::string& text) override {
    messages.push_back(text);
    lines.push_back("message " + text);
  }
  void SchemaStageEnded(SchemaStageResult result) override {
    stageResults.push_back(result);
    lines.push_back("stage " + std::to_string(static_cast<int>(result)));
  }
};

// A schema stage that hands out a stored password and reports a given
// result, recording the databases it was given.
class FakeSchemaStage final : public SchemaStage {
 public:
  std::string storedPassword = Scrambled(kFtpPassword, 3);
  SchemaStageResult result = SchemaStageResult::kDone;
  int runs = 0;
  std::vector<DatabasePlan> ticked;
  // What Preview answers, and how often it was asked.
  std::vector<DatabasePreview> previews;
  int previewCalls = 0;

  std::string ReadStoredFtpPassword() override { return storedPassword; }
  // Told to the run's events as if each had run, before the result.
  std::vector<AppliedScript> scriptsToReport;

  SchemaStageResult Run(const std::vector<DatabasePlan>& databases, RunEvents& events) override {
    ++runs;
    ticked = databases;
    for (const AppliedScript& script : scriptsToReport) events.ScriptApplied(script);
    return result;
  }
  // The publication the run handed over last.
  std::optional<ScriptPublication> publication;
  void RequirePublishedScripts(const std::optional<ScriptPublication>& scripts) override { publication = scripts; }
  std::vector<DatabasePreview> Preview(const std::vector<DatabasePlan>& databases) override {
    ++previewCalls;
    ticked = databases;
    return previews;
  }
};

}  // namespace vanta::test
