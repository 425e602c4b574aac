// The update run of a plan built by each test, through its recording view,
// against a real FTP server (pyftpdlib) on loopback, with the host's files;
// the schema stage (the password and the scripts) and the archiver's start
// are fakes.
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "ftp/network_errors.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/expect_error.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/update/fake_run_view.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

using test::FakeRunView;
using test::Index;
using test::kFtpPassword;
using test::kFtpUser;
using test::Scrambled;
using test::States;

struct Started {
  fs::path program;
  std::vector<std::string> args;
};

class RunLogicTest : public ::testing::Test {
 protected:
  RunLogicTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "prefix/work"), root_.path() / "prefix/work")),
        ftpServer_(server_.root(), kFtpUser, kFtpPassword) {
    settings_.updateServer = ftpServer_.Host();
    settings_.updateServerPort = static_cast<std::uint16_t>(ftpServer_.Port());
    settings_.ftpUser = kFtpUser;
  }

  void Run() {
    InstallationServices installation{
        RealFileSystem(), [](std::chrono::milliseconds) {}, [this](const std::string& text) { messages_.push_back(text); },
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds) {
          started_.push_back({program, args});
          // It unpacks into its destination, the last argument.
          if (archiverOutcome_.Succeeded() && !archiverWrites_.empty())
            std::ofstream(HostPath(args.back() + archiverWrites_)) << "new program";
          return archiverOutcome_;
        }};
    UpdateRunServices services{[this] { return settings_; }, installation};
    outcome_ = RunUpdate(plan_, view_, schema_, ftp_, services, cancel_);
  }

  fs::path Work(const std::string& name) const { return root_.path() / "prefix/work" / name; }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  test::UpdateServerFiles server_;
  test::FtpServer ftpServer_;
  Settings settings_;
  FtpClient ftp_;
  CancelToken cancel_;
  UpdatePlan plan_ = test::ReadyPlan();
  test::FakeSchemaStage schema_;
  RunOutcome outcome_ = RunOutcome::kSuccess;
  FakeRunView view_;
  std::vector<std::string> messages_;
  std::vector<Started> started_;
  // The fake archiver's end, and the file it writes when it succeeds.
  ProcessOutcome archiverOutcome_ = ProcessOutcome::Exited(0);
  std::string archiverWrites_;
};

struct HandOverCase {
  const char* name;
  SchemaStageResult stage;
  RunOutcome outcome;
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class RunHandOverTest : public RunLogicTest, public ::testing::WithParamInterface<HandOverCase> {};

// No kind updated: no folder is entered or listed, the schema stage decides
// the outcome, which is returned and written.
TEST_P(RunHandOverTest, NoKindActiveListsNoFolder) {
  schema_.result = GetParam().stage;
  Run();
  EXPECT_EQ(outcome_, GetParam().outcome);
  EXPECT_EQ(view_.sentence, OutcomeSentence(GetParam().outcome));
  EXPECT_EQ(schema_.runs, 1);
  EXPECT_FALSE(ftp_.Connected());
  for (const auto& tree : view_.trees) EXPECT_TRUE(tree.empty());
  EXPECT_TRUE(view_.transferSizes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunHandOverTest,
    ::testing::Values(HandOverCase{"ScriptsRan", SchemaStageResult::kDone, RunOutcome::kSuccess},
                      HandOverCase{"ScriptFailed", SchemaStageResult::kScriptFailed, RunOutcome::kContact},
                      HandOverCase{"StageError", SchemaStageResult::kStageError, RunOutcome::kRetry}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing folder of an updated kind ends the run with the server's refusal
// of its listing: the run never finishes (no outcome), no wait window, the
// session left open. The front end that then leaves ends the session with
// its status shown to it; the run's observer hears no more of the client.
TEST_F(RunLogicTest, MissingRemoteFolderEndsTheRun) {
  fs::remove_all(server_.Folder("folha"));
  test::WillUpdate(plan_, ProgramKind::kPayroll, "Pagora.exe");
  test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { Run(); });
  EXPECT_TRUE(view_.started);
  EXPECT_EQ(view_.sentence, "");
  EXPECT_EQ(schema_.runs, 0);
  EXPECT_TRUE(ftp_.Connected());
  const std::vector<std::string> heard = view_.transfers;

  FakeRunView leaving;
  DisconnectObserved(ftp_, leaving);

  EXPECT_FALSE(ftp_.Connected());
  ASSERT_GE(leaving.transfers.size(), 2u);
  EXPECT_EQ(leaving.transfers.front(), "status Disconnecting.");
  EXPECT_EQ(leaving.transfers.back(), "status Disconnected.");
  EXPECT_EQ(view_.transfers, heard);
}

TEST_F(RunLogicTest, NoUpdateServerConfiguredEndsTheRunBeforeConnecting) {
  settings_.updateServer.reset();
  const Error error = test::ExpectError<Error>([&] { Run(); });
  EXPECT_STREQ(error.what(), kNoUpdateServerMessage);
  EXPECT_FALSE(ftp_.Connected());
  EXPECT_EQ(schema_.runs, 0);
}

TEST_F(RunLogicTest, WrongStoredPasswordIsRefusedAtLogin) {
  schema_.storedPassword = Scrambled("another", 3);
  test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { Run(); });
  EXPECT_FALSE(ftp_.Connected());
}

// The multi-company folder: "Arquivos_dlls" and "NFe" are sized but never
// fetched; the archive is fetched, stamped with the server's time and
// installed (backup, archiver started on the fixed names).
TEST_F(RunLogicTest, MultiCompanyFolderSkipsDllsAndNfeAndInstalls) {
  const std::time_t stamp = test::LocalMinute(3, 10, 15);
  server_.AddSubfolder("grupex", "Arquivos_dlls", stamp);
  server_.AddSubfolder("grupex", "NFe", stamp);
  server_.AddFile("grupex", "Grupex.rar", "new archive", stamp);
  std::ofstream(Work("Grupex.exe")) << "old program";
  test::WillUpdate(plan_, ProgramKind::kMultiCompany, "Grupex.exe");
  archiverWrites_ = "Grupex.exe";

  Run();

  const auto* dlls = view_.Find(ProgramKind::kMultiCompany, "Arquivos_dlls");
  const auto* nfe = view_.Find(ProgramKind::kMultiCompany, "NFe");
  const auto* archive = view_.Find(ProgramKind::kMultiCompany, "Grupex.rar");
  ASSERT_TRUE(dlls && nfe && archive);
  EXPECT_EQ(dlls->states, States{EntryState::kCurrent});
  EXPECT_EQ(nfe->states, States{EntryState::kDiffers});
  EXPECT_EQ(archive->states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kCurrent}));
  // Three sizes asked: the folders have none.
  std::vector<int> sizes = view_.transferSizes;
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{-1, -1, 11}));
  // The client's notifications came through the run: one transfer for the
  // listing and one for the archive, the end of the session last.
  EXPECT_EQ(std::count(view_.transfers.begin(), view_.transfers.end(), "began 0"), 2);
  EXPECT_EQ(std::count(view_.transfers.begin(), view_.transfers.end(), "ended"), 2);
  EXPECT_EQ(view_.transfers.back(), "status Disconnected.");

  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.rar")), "new archive");
  EXPECT_EQ(test::ModifiedTime(Work("Grupex.rar")), stamp);
  EXPECT_FALSE(fs::exists(Work("NFe")));
  EXPECT_FALSE(fs::exists(Work("Arquivos_dlls")));
  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.old")), "old program");
  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.exe")), "new program");
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0].args, MultiCompanyArchiverCommand("C:\\Program Files", ".\\VantaUpdate.instalando\\").args);
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(schema_.runs, 1);
}

// A failed installation: the previous program is back, the archive's item
// is red, the run fails without the wait window, and the archive is gone, so
// the next run fetches and installs it again.
TEST_F(RunLogicTest, AFailedInstallationIsUndoneAndRepairedByTheNextRun) {
  const std::time_t stamp = test::LocalMinute(3, 10, 15);
  server_.AddFile("matriz", "TeceloLoja.rar", "new archive", stamp);
  fs::create_directories(root_.path() / "prefix/drive_c/Lumo");
  std::ofstream(root_.path() / "prefix/drive_c/Lumo/TeceloLoja.exe") << "old program";
  test::WillUpdate(plan_, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");
  archiverOutcome_.exitStatus = 2;

  Run();

  EXPECT_EQ(test::ReadWholeFile(root_.path() / "prefix/drive_c/Lumo/TeceloLoja.exe"), "old program");
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), EntryState::kFailed);
  EXPECT_FALSE(fs::exists(Work("TeceloLoja.rar")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("C:\\Lumo\\TeceloLoja.exe"), std::string::npos) << messages_[0];
  EXPECT_EQ(schema_.runs, 0);
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));

  // The next run: the archive differs again (it is missing), is fetched and
  // installed.
  archiverOutcome_.exitStatus = 0;
  archiverWrites_ = "TeceloLoja.exe";
  started_.clear();
  Run();

  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(test::ReadWholeFile(Work("TeceloLoja.rar")), "new archive");
  EXPECT_EQ(test::ReadWholeFile(root_.path() / "prefix/drive_c/Lumo/TeceloLoja.exe"), "new program");
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), EntryState::kCurrent);
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
}

// Names that would land outside the working folder are never fetched: the
// item turns red with a message and the update fails, while the plain names
// of the folder are still fetched.
TEST_F(RunLogicTest, EntryNamesOutsideTheWorkingFolderAreRefused) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  const std::vector<std::string> refused = {"..\\evil.exe", "C:evil.exe"};
  for (const std::string& name : refused) server_.AddFile("matriz", name, "payload", stamp);
  server_.AddFile("matriz", "TeceloLoja.rar", "archive", stamp);
  test::WillUpdate(plan_, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");

  Run();

  for (const std::string& name : refused) {
    const auto* item = view_.Find(ProgramKind::kHeadOffice, name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kFailed})) << name;
    EXPECT_NE(std::find(view_.information.begin(), view_.information.end(), RefusedNameMessage(name)),
              view_.information.end())
        << name;
  }
  EXPECT_EQ(view_.information.size(), refused.size());
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), EntryState::kCurrent);
  // The archive was fetched whole, but the failure keeps it from being
  // installed: it is not kept with the server's time, so the next run
  // fetches and installs it.
  EXPECT_FALSE(fs::exists(Work("TeceloLoja.rar")));
  // Nothing above the working folder nor on drive C:.
  EXPECT_FALSE(fs::exists(root_.path() / "prefix/evil.exe"));
  EXPECT_FALSE(fs::exists(root_.path() / "prefix/drive_c"));
  EXPECT_EQ(std::distance(fs::directory_iterator(Work("")), fs::directory_iterator()), 0);
  // The update failed: nothing installed, no wait window.
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(schema_.runs, 0);
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
}

// Names with control characters (a terminal would act on them, a file
// name should not hold them) are refused the same way, and shown escaped:
// no raw control byte reaches a message. The names beside them are listed
// and marked as usual.
TEST_F(RunLogicTest, EntryNamesWithControlCharactersAreRefusedVisibly) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  const std::vector<std::string> refused = {"bell\x07.rar", "esc\x1B[31m.rar", "cr\rmid.rar", "del\x7F.rar",
                                            "tab\t.rar"};
  for (const std::string& name : refused) server_.AddFile("matriz", name, "payload", stamp);
  server_.AddFile("matriz", "Notas.txt", "notes", stamp);
  test::WillUpdate(plan_, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");

  Run();

  for (const std::string& name : refused) {
    const auto* item = view_.Find(ProgramKind::kHeadOffice, name);
    ASSERT_NE(item, nullptr) << EscapeControlCharacters(name);
    EXPECT_EQ(item->states.back(), EntryState::kFailed) << EscapeControlCharacters(name);
    EXPECT_NE(std::find(view_.information.begin(), view_.information.end(), RefusedNameMessage(name)),
              view_.information.end())
        << EscapeControlCharacters(name);
  }
  EXPECT_NE(std::find(view_.information.begin(), view_.information.end(),
                      "Arquivo \"bell\\x07.rar\" do servidor recusado: o nome não é de um arquivo da pasta de "
                      "trabalho."_cp1252),
            view_.information.end());
  ASSERT_EQ(view_.information.size(), refused.size());
  for (const std::string& message : view_.information) {
    EXPECT_FALSE(HasControlCharacter(message)) << EscapeControlCharacters(message);
  }
  // Only the plain name reached the working folder.
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(Work(""))) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"Notas.txt"});
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(schema_.runs, 0);
}

struct NameCase {
  const char* name;
  bool plain;
};

TEST(IsPlainFileNameTest, OnlyNamesOfTheWorkingFolder) {
  const NameCase cases[] = {
      {"Grupex.rar", true},
      {"leia me.txt", true},
      {".config", true},
      {"a..b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"../x", false},
      {"..\\x", false},
      {"dir/x", false},
      {"dir\\x", false},
      {"C:x", false},
      {"C:\\x", false},
      {"x:stream", false},
      {"/etc/passwd", false},
      {"a\x07", false},
      {"\x1B[2J", false},
      {"a\rb", false},
      {"del\x7F", false},
      {"tab\t", false},
      {"\x1F", false},
      {"São.txt"_cp1252, true},
      {"\u00A0nbsp"_cp1252, true},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
}

// ---------------------------------------------------------------------------
// The run against an FTP server of the test's own, to show what servers in
// the field do: abort or cut transfers, stall, list a "total" line and names
// with blanks.

using test::ScriptedPeer;
using Session = ScriptedPeer::Session;

// A Unix listing line of a file, as most servers write it.
std::string UnixListingLine(const std::string& name, std::size_t size, std::time_t modified) {
  char when[32];
  std::strftime(when, sizeof when, "%b %d %H:%M", std::localtime(&modified));
  return "-rw-r--r--   1 ftp      ftp      " + std::to_string(size) + " " + when + " " + name;
}

// Answers the commands of a run, lists the head-office folder and serves
// its files; a test decides how the RETR of one file ends.
struct ScriptedUpdateServer {
  using RetrEnd = std::function<void(Session&, test::PeerSocket& data, const std::string& content)>;

  std::vector<std::string> listing;  // of "matriz"
  std::map<std::string, std::string> files;
  std::map<std::string, RetrEnd> retrEnds;
  std::vector<std::string> sizeRefused;
  int reconnects = 0;           // control connections the client may open again
  bool listingAborted = false;  // the listing of "matriz" breaks off after its first line with 426

  void Add(const std::string& name, const std::string& content, std::time_t modified) {
    files[name] = content;
    listing.push_back(UnixListingLine(name, content.size(), modified));
  }

  void Serve(Session& s) {
    s.Reply("220 Scripted update server");
    test::PeerSocket data;
    std::string folder;
    for (;;) {
      const std::string line = s.control.ReadLine();
      if (line.empty()) {
        if (reconnects-- <= 0) return;
        s.AcceptNewControl();
        s.Reply("220 Welcome back");
        continue;
      }
      const auto blank = line.find(' ');
      const std::string verb = line.substr(0, blank);
      const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
      if (verb == "USER") {
        s.Reply("331 Password please");
      } else if (verb == "PASS") {
        s.Reply("230 Welcome");
      } else if (verb == "TYPE") {
        s.Reply("200 Binary");
      } else if (verb == "SYST") {
        s.Reply("215 UNIX Type: L8");
      } else if (verb == "CWD") {
        folder = arg;
        s.Reply("250 ok");
      } else if (verb == "CDUP" || verb == "NOOP") {
        s.Reply(verb == "CDUP" ? "250 ok" : "200 ok");
      } else if (verb == "PASV") {
        s.control.Send(s.PassiveReply());
        data = s.AcceptData();
      } else if (verb == "LIST") {
        s.Reply("150 Here it comes");
        // "LIST <folder>" lists that folder; a bare LIST the current one.
        const std::string listed = arg.empty() ? folder : arg;
        if (listed == "matriz" && listingAborted) {
          data.Send(listing.front() + "\r\n");
          data.Close();
          s.Reply("426 Connection closed; transfer aborted.");
          continue;
        }
        if (listed == "matriz") {
          for (const std::string& entry : listing) data.Send(entry + "\r\n");
        }
        data.Close();
        s.Reply("226 Done");
      } else if (verb == "SIZE") {
        const bool refused = std::find(sizeRefused.begin(), sizeRefused.end(), arg) != sizeRefused.end();
        if (files.count(arg) != 0 && !refused) {
          s.Reply("213 " + std::to_string(files[arg].size()));
        } else {
          s.Reply("550 Could not get file size.");
        }
      } else if (verb == "RETR") {
        s.Reply("150 Opening");
        if (retrEnds.count(arg) != 0) {
          retrEnds[arg](s, data, files[arg]);
        } else {
          data.Send(files[arg]);
          data.Close();
          s.Reply("226 Done");
        }
      } else {
        s.Reply("502 Not implemented");
      }
    }
  }
};

class RunAgainstScriptedServerTest : public ::testing::Test {
 protected:
  RunAgainstScriptedServerTest()
      : prefix_("VANTAUPDATE_PREFIX", (root_.path() / "prefix").string()),
        cwd_((fs::create_directories(root_.path() / "prefix/work"), root_.path() / "prefix/work")) {
    test::WillUpdate(plan_, ProgramKind::kHeadOffice, "C:\\Lumo\\TeceloLoja.exe");
    settings_.updateServer = "127.0.0.1";
    settings_.ftpReadTimeout = std::chrono::seconds(1);
    // Each case is about one attempt; trying again is shown on its own.
    settings_.ftpRetries = 0;
  }

  void Run(ScriptedUpdateServer& server) {
    ScriptedPeer peer([&server](Session& s) { server.Serve(s); });
    Settings settings = settings_;
    settings.updateServerPort = static_cast<std::uint16_t>(peer.Port());
    InstallationServices installation{
        *files_, [](std::chrono::milliseconds) {}, [](const std::string&) {},
        [this](const fs::path& program, const std::vector<std::string>& args, std::chrono::seconds) {
          started_.push_back({program, args});
          return ProcessOutcome::Exited(0);
        }};
    UpdateRunServices services{[settings] { return settings; }, installation};
    FtpClient ftp;
    RunUpdate(plan_, view_, schema_, ftp, services, cancel_);
    EXPECT_FALSE(ftp.Connected());
  }

  fs::path Work(const std::string& name) const { return root_.path() / "prefix/work" / name; }

  // Names in the working folder that end in `suffix`.
  std::vector<std::string> WorkNamesEndingIn(const std::string& suffix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Work(""))) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        names.push_back(name);
    }
    return names;
  }

  // No file of the working folder other than `names`, in any order.
  void ExpectOnlyInWork(std::vector<std::string> names) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Work(""))) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
  }

  test::TempDir root_;
  test::ScopedEnv prefix_;
  test::ScopedCurrentDir cwd_;
  Settings settings_;
  // The run's files: the host's, unless a test gives a fake.
  FileSystem* files_ = &RealFileSystem();
  UpdatePlan plan_ = test::ReadyPlan();
  test::FakeSchemaStage schema_;
  RunOutcome outcome_ = RunOutcome::kSuccess;
  CancelToken cancel_;
  FakeRunView view_;
  std::vector<Started> started_;
};

// A fetch that does not bring the whole file fails: the item turns red, the
// message names the file and the reason, the previous local copy stays as it
// was (content and time), nothing partial is left, the run goes on with the
// next entry and ends with the retry outcome.
struct FetchFaultCase {
  const char* name;
  ScriptedUpdateServer::RetrEnd end;
  bool sizeRefused;
  int reconnects;
  const char* reason;
};

void PrintTo(const FetchFaultCase& c, std::ostream* os) { *os << c.name; }

class FetchFaultTest : public RunAgainstScriptedServerTest, public ::testing::WithParamInterface<FetchFaultCase> {};

std::string Half(const std::string& content) { return content.substr(0, content.size() / 2); }

// What a transfer end sends of the file: half of it, or all of it and 4 MiB more.
enum class Sent { kHalf, kMore };

// A transfer end that sends `sent`, closes the data connection and then gives
// the control connection `replies`.
ScriptedUpdateServer::RetrEnd SendThenReply(Sent sent, std::vector<std::string> replies) {
  return [sent, replies](Session& s, test::PeerSocket& data, const std::string& content) {
    data.Send(sent == Sent::kHalf ? Half(content) : content + std::string(4 << 20, 'm'));
    data.Close();
    for (const std::string& reply : replies) s.Reply(reply);
  };
}

TEST_P(FetchFaultTest, LeavesThePreviousCopyAndGoesOn) {
  const FetchFaultCase& c = GetParam();
  const std::time_t oldStamp = test::LocalMinute(30, 8, 0);
  const std::time_t newStamp = test::LocalMinute(2, 9, 30);
  std::ofstream(Work("TeceloLoja.rar"), std::ios::binary) << "old archive";
  test::SetModifiedTime(Work("TeceloLoja.rar"), oldStamp);

  ScriptedUpdateServer server;
  server.Add("TeceloLoja.rar", std::string(100000, 'r'), newStamp);
  server.Add("Notas.txt", "notes", newStamp);
  server.retrEnds["TeceloLoja.rar"] = c.end;
  if (c.sizeRefused) server.sizeRefused.push_back("TeceloLoja.rar");
  server.reconnects = c.reconnects;

  Run(server);

  const auto* archive = view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar");
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->states, (States{EntryState::kDiffers, EntryState::kFetching, EntryState::kFailed}));
  ASSERT_EQ(view_.information.size(), 1u);
  const std::string& message = view_.information[0];
  EXPECT_EQ(message.rfind("Falha ao baixar \"TeceloLoja.rar\": ", 0), 0u) << message;
  EXPECT_NE(message.find(c.reason), std::string::npos) << message;

  EXPECT_EQ(test::ReadWholeFile(Work("TeceloLoja.rar")), "old archive");
  EXPECT_EQ(test::ModifiedTime(Work("TeceloLoja.rar")), oldStamp);
  EXPECT_TRUE(WorkNamesEndingIn(".baixando").empty());

  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "Notas.txt")->states.back(), EntryState::kCurrent);
  EXPECT_EQ(test::ReadWholeFile(Work("Notas.txt")), "notes");
  EXPECT_EQ(test::ModifiedTime(Work("Notas.txt")), newStamp);

  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(schema_.runs, 0);
  EXPECT_TRUE(started_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FetchFaultTest,
    ::testing::Values(
        FetchFaultCase{"AbortedAfterHalf", SendThenReply(Sent::kHalf, {"426 Connection closed; transfer aborted."}),
                       false, 0, "o servidor interrompeu a transferência (426"_cp1252},
        FetchFaultCase{"AbortedThenClosing",
                       SendThenReply(Sent::kHalf, {"426 Connection closed; transfer aborted.", "226 Abort successful"}),
                       false, 0, "o servidor interrompeu a transferência (426"_cp1252},
        FetchFaultCase{"RefusedWith451", SendThenReply(Sent::kHalf, {"451 Local error in processing."}), false, 0,
                       "Local error in processing."},
        FetchFaultCase{"ClosedEarly", SendThenReply(Sent::kHalf, {"226 Transfer complete."}), false, 0,
                       "recebidos 50000 bytes de 100000 esperados"},
        FetchFaultCase{"ShorterThanTheListingSays", SendThenReply(Sent::kHalf, {"226 Transfer complete."}), true, 0,
                       "recebidos 50000 bytes de 100000 esperados"},
        FetchFaultCase{"MoreThanAnnounced", SendThenReply(Sent::kMore, {"226 Transfer complete."}), false, 0,
                       "o servidor enviou mais que os 100000 bytes anunciados."},
        FetchFaultCase{"MoreThanTheListingSays",
                       SendThenReply(Sent::kMore, {"426 Connection closed; transfer aborted."}), true, 0,
                       "o servidor enviou mais que os 100000 bytes anunciados."},
        // A byte every 100 ms keeps the data connection alive, far below the
        // least rate (1024 bytes/s by default, over windows of the 1 s read
        // limit): it ends as a stall does, and the session is opened again.
        FetchFaultCase{"Trickle",
                       [](Session& s, test::PeerSocket& data, const std::string&) {
                         for (int i = 0; i < 100 && data.Send("t"); ++i)
                           std::this_thread::sleep_for(std::chrono::milliseconds(100));
                         s.control.ReadLine();  // until the client gives up
                       },
                       false, 1, " bytes/s, abaixo do mínimo de 1024 bytes/s."_cp1252},
        FetchFaultCase{"StalledData",
                       [](Session& s, test::PeerSocket& data, const std::string& content) {
                         data.Send(Half(content));
                         s.control.ReadLine();  // silent until the client gives up
                       },
                       false, 1, "O servidor FTP não respondeu em 1 segundo."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

// A listing as most servers send it: a "total" line first, and a name with
// blanks, which is fetched under its whole name.
TEST_F(RunAgainstScriptedServerTest, ListingWithTotalLineAndNamesWithBlanks) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  ScriptedUpdateServer server;
  server.listing.push_back("total 8");
  server.Add("LEIA ME.TXT", "leia-me", stamp);
  server.Add("Notas.txt", "notes", stamp);

  Run(server);

  const auto& tree = view_.trees[Index(ProgramKind::kHeadOffice)];
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].text, server.listing[1]);
  EXPECT_EQ(tree[1].text, server.listing[2]);
  for (const auto& item : tree) EXPECT_EQ(item.states.back(), EntryState::kCurrent) << item.text;
  EXPECT_EQ(view_.transferSizes, (std::vector<int>{7, 5}));
  EXPECT_EQ(test::ReadWholeFile(Work("LEIA ME.TXT")), "leia-me");
  EXPECT_EQ(test::ModifiedTime(Work("LEIA ME.TXT")), stamp);
  EXPECT_FALSE(fs::exists(Work("ME.TXT")));
  EXPECT_FALSE(fs::exists(Work("total")));
  EXPECT_TRUE(view_.information.empty()) << view_.information[0];
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(schema_.runs, 1);
}

// A listing that the server breaks off is no picture of the folder: the
// files missing from it would count as current. The run ends with the error
// before anything is fetched, and never says success.
TEST_F(RunAgainstScriptedServerTest, ListingBrokenOffEndsTheRunBeforeAnyFetch) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  ScriptedUpdateServer server;
  server.Add("Notas.txt", "notes", stamp);
  server.Add("TeceloLoja.rar", "new archive", stamp);
  server.listingAborted = true;

  const Error error = test::ExpectError<Error>([&] { Run(server); });
  EXPECT_EQ(std::string(error.what()), ListingAbortedMessage("matriz", 426));

  EXPECT_FALSE(fs::exists(Work("Notas.txt")));
  EXPECT_FALSE(fs::exists(Work("TeceloLoja.rar")));
  EXPECT_TRUE(started_.empty());
  EXPECT_NE(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(schema_.runs, 0);
}

// A server that announces 79 bytes and then keeps sending: the fetch stops
// at the first receive block past the size, long before the server is done
// (it could not hand over most of what it had), fails with the size in its
// message and leaves no partial file; the previous copy stays, and the
// session goes on with the next entry.
TEST_F(RunAgainstScriptedServerTest, AServerSendingMoreThanAnnouncedIsCutOff) {
  const std::time_t oldStamp = test::LocalMinute(30, 8, 0);
  std::ofstream(Work("TeceloLoja.rar"), std::ios::binary) << "old archive";
  test::SetModifiedTime(Work("TeceloLoja.rar"), oldStamp);
  constexpr int kChunks = 64;  // MiB the server would send after the 79 bytes
  int chunksSent = 0;
  ScriptedUpdateServer server;
  server.Add("TeceloLoja.rar", std::string(79, 'r'), test::LocalMinute(2, 9, 30));
  server.Add("Notas.txt", "notes", test::LocalMinute(2, 9, 30));
  server.retrEnds["TeceloLoja.rar"] = [&chunksSent](Session& s, test::PeerSocket& data, const std::string& content) {
    data.Send(content);
    const std::string chunk(1 << 20, 'm');
    while (chunksSent < kChunks && data.Send(chunk)) ++chunksSent;
    data.Close();
    s.Reply("426 Connection closed; transfer aborted.");
  };

  Run(server);

  EXPECT_LT(chunksSent, kChunks);
  ASSERT_EQ(view_.information.size(), 1u);
  EXPECT_EQ(view_.information[0],
            "Falha ao baixar \"TeceloLoja.rar\": o servidor enviou mais que os 79 bytes anunciados.");
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), EntryState::kFailed);
  EXPECT_EQ(test::ReadWholeFile(Work("TeceloLoja.rar")), "old archive");
  EXPECT_EQ(test::ModifiedTime(Work("TeceloLoja.rar")), oldStamp);
  ExpectOnlyInWork({"TeceloLoja.rar", "Notas.txt"});
  EXPECT_EQ(test::ReadWholeFile(Work("Notas.txt")), "notes");
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_TRUE(started_.empty());
}

// A listing over a limit of the settings is no picture of the folder: the
// folder fails with the limit named, nothing of it is fetched, and the run
// goes on and ends with the retry outcome. A listing just within the limits
// is taken as usual.
struct ListingBoundCase {
  const char* name;
  std::uint32_t maxBytes;
  std::uint32_t maxLines;
  const char* message;  // none: the listing is taken
};

void PrintTo(const ListingBoundCase& c, std::ostream* os) { *os << c.name; }

class ListingBoundTest : public RunAgainstScriptedServerTest, public ::testing::WithParamInterface<ListingBoundCase> {};

TEST_P(ListingBoundTest, AListingOverALimitFailsItsFolder) {
  const ListingBoundCase& c = GetParam();
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  ScriptedUpdateServer server;
  server.Add("Notas.txt", "notes", stamp);
  server.Add("Leia.txt", "leia", stamp);
  std::size_t bytes = 0;
  for (const std::string& line : server.listing) bytes += line.size() + 2;
  ASSERT_EQ(bytes, 117u);  // the limits of the cases are set around it
  settings_.ftpListingMaxBytes = c.maxBytes;
  settings_.ftpListingMaxLines = c.maxLines;

  Run(server);

  if (c.message == nullptr) {
    EXPECT_TRUE(view_.information.empty()) << view_.information[0];
    EXPECT_EQ(test::ReadWholeFile(Work("Notas.txt")), "notes");
    EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kSuccess));
    return;
  }
  EXPECT_EQ(view_.information, std::vector<std::string>{c.message});
  EXPECT_TRUE(view_.trees[Index(ProgramKind::kHeadOffice)].empty());
  ExpectOnlyInWork({});
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(schema_.runs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ListingBoundTest,
    ::testing::Values(ListingBoundCase{"WithinBoth", 117, 2, nullptr},
                      ListingBoundCase{"OverTheBytes", 116, 2,
                                       "A listagem da pasta \"matriz\" do servidor passou do limite de 116 bytes."},
                      ListingBoundCase{"OverTheLines", 117, 1,
                                       "A listagem da pasta \"matriz\" do servidor passou do limite de 1 linhas."}),
    [](const auto& info) { return std::string(info.param.name); });

// A listing with a line that is no entry: the folder fails with the first
// such line (a server's "total" line is fine), nothing of it is fetched, and
// the run never says success, also when no line is an entry at all.
struct UnreadableCase {
  const char* name;
  std::vector<std::string> extraLines;  // after the "total" line and two entries
  bool entriesFirst;
  const char* message;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableListingTest : public RunAgainstScriptedServerTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableListingTest, FailsItsFolderNamingTheLine) {
  const UnreadableCase& c = GetParam();
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  ScriptedUpdateServer server;
  if (c.entriesFirst) {
    server.listing.push_back("total 8");
    server.Add("Notas.txt", "notes", stamp);
    server.Add("TeceloLoja.rar", "archive", stamp);
  }
  for (const std::string& line : c.extraLines) server.listing.push_back(line);

  Run(server);

  EXPECT_EQ(view_.information, std::vector<std::string>{c.message});
  EXPECT_TRUE(view_.trees[Index(ProgramKind::kHeadOffice)].empty());
  ExpectOnlyInWork({});
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnreadableListingTest,
    ::testing::Values(
        UnreadableCase{"BadDate",
                       {"-rw-r--r-- 1 ftp ftp 3 Foo 5 14:07 x.rar", "-rw-r--r-- 1 ftp ftp 3 Bar 5 14:07 y.rar"},
                       true,
                       "A listagem da pasta \"matriz\" do servidor tem uma linha ilegível: "
                       "\"-rw-r--r-- 1 ftp ftp 3 Foo 5 14:07 x.rar\"."_cp1252},
        // A name with a line break splits its line; the rest is no entry.
        UnreadableCase{"NameWithALineBreak",
                       {"-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 lf", "x.rar\x1B[0m"},
                       true,
                       "A listagem da pasta \"matriz\" do servidor tem uma linha ilegível: \"x.rar\\x1B[0m\"."_cp1252},
        UnreadableCase{"NoLineIsAnEntry",
                       {"Welcome to the update server", "Nothing here"},
                       false,
                       "A listagem da pasta \"matriz\" do servidor tem uma linha ilegível: "
                       "\"Welcome to the update server\"."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

// A NUL in a name does not end the listing (the entries after it are still
// there) and the name is refused, shown escaped.
TEST_F(RunAgainstScriptedServerTest, ANulInANameIsRefusedAndEndsNothing) {
  const std::time_t stamp = test::LocalMinute(2, 9, 30);
  const std::string nulName("nul\0.rar", 8);
  ScriptedUpdateServer server;
  server.Add(nulName, "payload", stamp);
  server.Add("Notas.txt", "notes", stamp);

  Run(server);

  EXPECT_EQ(view_.information, std::vector<std::string>{RefusedNameMessage(nulName)});
  EXPECT_NE(view_.information[0].find("\"nul\\x00.rar\""), std::string::npos) << view_.information[0];
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, nulName)->states.back(), EntryState::kFailed);
  ExpectOnlyInWork({"Notas.txt"});
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
}

// A full disk while the new copy is written: the fetch fails with the write
// error, and the previous copy stays as it was.
TEST_F(RunAgainstScriptedServerTest, FullDiskLeavesThePreviousCopy) {
  const DateTime oldStamp = FromUnixTime(test::LocalMinute(30, 8, 0));
  test::MemoryFileSystem files;
  files.Put("TeceloLoja.rar", "old archive", oldStamp);
  // The disk fills up a little way into the new copy.
  files.faults.spaceLeft = 1000;
  files_ = &files;
  ScriptedUpdateServer server;
  server.Add("TeceloLoja.rar", std::string(100000, 'r'), test::LocalMinute(2, 9, 30));
  server.retrEnds["TeceloLoja.rar"] = [](Session& s, test::PeerSocket& data, const std::string& content) {
    data.Send(content);
    data.Close();
    s.Reply("226 Transfer complete.");
  };

  Run(server);

  ASSERT_EQ(view_.information.size(), 1u);
  EXPECT_EQ(view_.information[0].rfind("Error writing file \".\\TeceloLoja.rar.baixando\"", 0), 0u)
      << view_.information[0];
  EXPECT_EQ(view_.Find(ProgramKind::kHeadOffice, "TeceloLoja.rar")->states.back(), EntryState::kFailed);
  EXPECT_EQ(files.Contents("TeceloLoja.rar"), "old archive");
  EXPECT_EQ(files.FileAge("TeceloLoja.rar"), oldStamp);
  // The part that was written is gone with its temporary name.
  EXPECT_EQ(files.FilePaths(), std::vector<std::string>{"TeceloLoja.rar"});
  EXPECT_EQ(view_.sentence, OutcomeSentence(RunOutcome::kRetry));
}

// Leaving during a fetch (the front end's keep-alive raises CancelledError)
// is no failed fetch: the run ends at once with the cancellation, nothing is
// shown or marked failed, and the partial file is gone.
struct SlowUpdateServer {
  // The test FTP server sends at most this many bytes a second.
  test::ScopedEnv writeLimit{"VANTA_FTP_WRITE_LIMIT", "4096"};
};

// The same run against a server that sends slowly, so that a transfer lasts.
class SlowServerRunTest : private SlowUpdateServer, public RunLogicTest {};

TEST_F(SlowServerRunTest, ACancellationDuringAFetchEndsTheRunAndLeavesNoPartialFile) {
  server_.AddFile("grupex", "Grupex.rar", std::string(64 * 1024, 'r'), test::LocalMinute(3, 10, 15));
  std::ofstream(Work("Grupex.exe")) << "old program";
  test::WillUpdate(plan_, ProgramKind::kMultiCompany, "Grupex.exe");
  ftp_.KeepAlive = [&] {
    if (fs::exists(Work("Grupex.rar.baixando"))) throw CancelledError();
  };

  test::ExpectError<Error>(ErrorCode::kCancelled, [&] { Run(); });

  EXPECT_FALSE(fs::exists(Work("Grupex.rar.baixando")));
  EXPECT_FALSE(fs::exists(Work("Grupex.rar")));
  EXPECT_EQ(test::ReadWholeFile(Work("Grupex.exe")), "old program");
  const auto* archive = view_.Find(ProgramKind::kMultiCompany, "Grupex.rar");
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->states, (States{EntryState::kDiffers, EntryState::kFetching}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace vanta
