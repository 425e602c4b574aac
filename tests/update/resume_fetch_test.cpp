// Continuing cut fetches against a real FTP server (pyftpdlib on loopback)
// that cuts transfers on demand: what lands on the disk, what is left beside
// it, and which offsets the server was asked to continue from.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"
#include "update/ftp_publication_source.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "tests/support/wait_until.h"
#include "update/partial_origin.h"
#include "update/whole_file_fetch.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSize = 300000;
const char* const kName = "Tecelo.rar";
const char* const kNotTheFile = "Arquivo Tecelo.rar não confere."_cp1252;

// The server's file, the working folder, and a server started with the cut
// settings a test gives.
class ResumeFetchTest : public ::testing::Test {
 protected:
  ResumeFetchTest() : cwd_(work_.path()) {
    remoteFile_ = remote_.path() / "lumo" / "filiais" / kName;
    fs::create_directories(remoteFile_.parent_path());
    PutRemote(test::BytePattern(kSize), stamp_);
  }

  void PutRemote(const std::string& content, std::time_t modified) {
    std::ofstream(remoteFile_, std::ios::binary | std::ios::trunc) << content;
    test::SetModifiedTime(remoteFile_, modified);
  }

  // A server that cuts as `env` says (VANTA_FTP_CUT_*), logging commands.
  void StartServer(const std::vector<std::pair<std::string, std::string>>& env) {
    ftp_.reset();
    server_.reset();
    fs::remove(log_);
    std::vector<std::unique_ptr<test::ScopedEnv>> scoped;
    scoped.push_back(std::make_unique<test::ScopedEnv>("VANTA_FTP_COMMAND_LOG", log_.string()));
    for (const auto& [name, value] : env) scoped.push_back(std::make_unique<test::ScopedEnv>(name, value));
    server_ = std::make_unique<test::FtpServer>(remote_.path());
    ftp_ = NewClient();
    Reconnect();
  }

  std::unique_ptr<FtpClient> NewClient() {
    auto ftp = std::make_unique<FtpClient>();
    ftp->Host = server_->Host();
    ftp->Port = server_->Port();
    ftp->Username = server_->User();
    ftp->Password = server_->Password();
    ftp->Passive = true;
    ftp->ReadTimeout = std::chrono::milliseconds(1000);
    ftp->OnWork = [this](WorkMode, std::int64_t count) { counts_.back().push_back(count); };
    return ftp;
  }

  void Reconnect() {
    ftp_->Connect();
    ftp_->ChangeDir("lumo");
    ftp_->ChangeDir("filiais");
  }

  // The fetch as a run makes it, with `retries` further attempts.
  void Fetch(int retries, std::function<void(const std::string&)> requireWhole = {}) {
    FetchPolicy policy;
    policy.serverTime = FromUnixTime(test::ModifiedTime(remoteFile_));
    policy.retries = retries;
    policy.pause = [this](int retry) {
      pauses_.push_back(retry);
      heldAtPause_.push_back(Partial().size());
      counts_.emplace_back();
    };
    policy.reconnect = [this] { Reconnect(); };
    policy.requireWhole = std::move(requireWhole);
    counts_.assign(1, {});
    // The session is in the file's folder (Reconnect): nothing is entered.
    FtpPublicationSource source(*ftp_, {});
    FetchWholeFile(source, kName, std::string(".\\") + kName, static_cast<std::int64_t>(fs::file_size(remoteFile_)),
                   std::nullopt, RealFileSystem(), {}, policy);
  }

  // The REST offsets and the number of RETRs the server was sent.
  std::vector<std::string> Rests() const { return Lines("REST "); }
  std::size_t Retrs() const { return Lines("RETR").size(); }
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(start, 0) == 0) found.push_back(line.substr(start.size()));
    }
    return found;
  }

  fs::path Work(const std::string& name) const { return work_.path() / name; }
  std::string Partial() const { return test::ReadWholeFile(Work(std::string(kName) + ".baixando")); }
  bool PartialLeft() const { return fs::exists(Work(std::string(kName) + ".baixando")); }
  bool RecordLeft() const { return fs::exists(Work(std::string(kName) + ".baixando.origem")); }

  void ExpectWholeFetched(const std::string& content) {
    EXPECT_EQ(test::ReadWholeFile(Work(kName)), content);
    EXPECT_FALSE(PartialLeft());
    EXPECT_FALSE(RecordLeft());
  }

  test::TempDir remote_;
  test::TempDir work_;
  test::ScopedCurrentDir cwd_;
  fs::path remoteFile_;
  fs::path log_ = work_.path().parent_path() / ("resume-commands-" + std::to_string(::getpid()) + ".log");
  std::time_t stamp_ = test::LocalMinute(3, 10, 15);
  std::unique_ptr<test::FtpServer> server_;
  std::unique_ptr<FtpClient> ftp_;
  std::vector<int> pauses_;
  // The bytes the partial file held at each pause.
  std::vector<std::size_t> heldAtPause_;
  // The work counts of each attempt.
  std::vector<std::vector<std::int64_t>> counts_;
};

// Each kind of cut, once: the run tries again after the first pause and
// continues from the bytes on the disk (all the server sent before a 426
// or a dropped connection), and the progress of the second attempt starts
// there.
TEST_F(ResumeFetchTest, EachKindOfCutIsContinuedInTheSameRun) {
  for (const char* mode : {"abort", "drop", "stall"}) {
    SCOPED_TRACE(mode);
    fs::remove(Work(kName));
    pauses_.clear();
    heldAtPause_.clear();
    StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", mode}, {"VANTA_FTP_CUT_TIMES", "1"}});
    Fetch(3);
    ExpectWholeFetched(test::BytePattern(kSize));
    ASSERT_EQ(heldAtPause_.size(), 1u);
    if (std::string(mode) != "stall") {
      EXPECT_EQ(heldAtPause_[0], static_cast<std::size_t>(kSize / 2));
    }
    EXPECT_GT(heldAtPause_[0], 0u);
    EXPECT_EQ(Rests(), std::vector<std::string>{std::to_string(heldAtPause_[0])});
    EXPECT_EQ(Retrs(), 2u);
    EXPECT_EQ(pauses_, std::vector<int>{1});
    ASSERT_EQ(counts_.size(), 2u);
    ASSERT_FALSE(counts_[1].empty());
    EXPECT_GT(counts_[1].front(), static_cast<std::int64_t>(heldAtPause_[0]));
    EXPECT_LE(counts_[1].back(), kSize);
  }
}

// Every attempt cut: the entry fails after FtpRetries further attempts, each
// continuing the last; the part stays with its record, and a later run
// continues it to the end.
TEST_F(ResumeFetchTest, ExhaustedRetriesLeaveThePartForTheNextRun) {
  StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", "abort"}});
  try {
    Fetch(2);
    ADD_FAILURE() << "the fetch did not fail";
  } catch (const Error& error) {
    EXPECT_EQ(error.Code(), ErrorCode::kTransferCut);
    EXPECT_NE(std::string(error.what()).find("o servidor interrompeu a transferência (426"_cp1252), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Rests(), (std::vector<std::string>{"150000", "225000"}));
  EXPECT_EQ(pauses_, (std::vector<int>{1, 2}));
  EXPECT_FALSE(fs::exists(Work(kName)));
  EXPECT_EQ(Partial(), test::BytePattern(kSize).substr(0, 262500));
  EXPECT_TRUE(RecordLeft());

  StartServer({});
  Fetch(0);
  ExpectWholeFetched(test::BytePattern(kSize));
  EXPECT_EQ(Rests(), std::vector<std::string>{"262500"});
}

// A server that cannot continue: the attempt after a cut starts from the
// first byte, and a failed entry leaves nothing partial.
TEST_F(ResumeFetchTest, AServerWithoutRestIsFetchedFromTheStart) {
  StartServer({{"VANTA_FTP_NO_REST", "1"},
               {"VANTA_FTP_CUT_FILE", kName},
               {"VANTA_FTP_CUT_MODE", "abort"},
               {"VANTA_FTP_CUT_TIMES", "2"}});
  test::ExpectError<Error>(ErrorCode::kTransferCut, [&] { Fetch(0); });
  EXPECT_FALSE(PartialLeft());
  EXPECT_FALSE(RecordLeft());
  Fetch(1);
  ExpectWholeFetched(test::BytePattern(kSize));
  EXPECT_TRUE(Rests().empty());
  EXPECT_EQ(Retrs(), 3u);
}

// A server that lists REST STREAM and then refuses REST: the attempt after
// the cut starts again from the first byte instead of failing the file.
TEST_F(ResumeFetchTest, AServerThatRefusesTheRestItListedIsFetchedFromTheStart) {
  StartServer({{"VANTA_FTP_REFUSE_REST", "1"},
               {"VANTA_FTP_CUT_FILE", kName},
               {"VANTA_FTP_CUT_MODE", "abort"},
               {"VANTA_FTP_CUT_TIMES", "1"}});
  Fetch(1);
  ExpectWholeFetched(test::BytePattern(kSize));
  EXPECT_EQ(Rests(), std::vector<std::string>{"150000"});
  EXPECT_EQ(Retrs(), 2u);
  EXPECT_EQ(pauses_, std::vector<int>{1});
}

// The server's file changed between the cut and the next run: its size or
// its time differs from the part's record, so it is fetched from the start.
TEST_F(ResumeFetchTest, AFileChangedOnTheServerIsFetchedFromTheStart) {
  struct Case {
    const char* name;
    std::string content;
    std::time_t modified;
  };
  const std::string other = test::BytePattern(kSize + 7).substr(7);
  for (const Case& c : {Case{"size", test::BytePattern(kSize + 1000), stamp_}, Case{"time", other, stamp_ + 3600}}) {
    SCOPED_TRACE(c.name);
    PutRemote(test::BytePattern(kSize), stamp_);
    StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", "drop"}, {"VANTA_FTP_CUT_TIMES", "1"}});
    EXPECT_ANY_THROW(Fetch(0));
    ASSERT_EQ(Partial().size(), static_cast<std::size_t>(kSize / 2));

    PutRemote(c.content, c.modified);
    StartServer({});
    Fetch(0);
    ExpectWholeFetched(c.content);
    EXPECT_TRUE(Rests().empty());
  }
}

// A continued file that is not the announced one (the server's file changed
// without its size or time): fetched again from the first byte, once; when
// that does not match either, the fetch fails and leaves nothing.
TEST_F(ResumeFetchTest, AContinuedFileThatDoesNotMatchIsFetchedAgainOnce) {
  const std::string changed = test::BytePattern(kSize + 3).substr(3);
  StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", "abort"}, {"VANTA_FTP_CUT_TIMES", "1"}});
  test::ExpectError<Error>(ErrorCode::kTransferCut, [&] { Fetch(0); });
  PutRemote(changed, stamp_);

  StartServer({});
  int checks = 0;
  // What a release manifest's line checks: the whole content.
  const auto isChanged = [&](const std::string&) {
    ++checks;
    if (Partial() != changed) throw Error(ErrorCode::kTransfer, kNotTheFile);
  };
  Fetch(0, isChanged);
  ExpectWholeFetched(changed);
  EXPECT_EQ(Rests(), std::vector<std::string>{std::to_string(kSize / 2)});
  EXPECT_EQ(Retrs(), 2u);
  EXPECT_EQ(checks, 2);

  fs::remove(Work(kName));
  PutRemote(test::BytePattern(kSize), stamp_);
  StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", "abort"}, {"VANTA_FTP_CUT_TIMES", "1"}});
  test::ExpectError<Error>(ErrorCode::kTransferCut, [&] { Fetch(0); });
  StartServer({});
  try {
    Fetch(0, [](const std::string&) { throw Error(ErrorCode::kTransfer, kNotTheFile); });
    ADD_FAILURE() << "the fetch did not fail";
  } catch (const Error& error) {
    EXPECT_EQ(error.Code(), ErrorCode::kTransfer);
    EXPECT_STREQ(error.what(), kNotTheFile);
  }
  EXPECT_EQ(Retrs(), 2u);
  EXPECT_FALSE(fs::exists(Work(kName)));
  EXPECT_FALSE(PartialLeft());
  EXPECT_FALSE(RecordLeft());
}

// A process killed in the middle of a fetch: the next run continues from
// the bytes the part holds.
TEST_F(ResumeFetchTest, APartLeftByAKilledProcessIsContinued) {
  StartServer({{"VANTA_FTP_CUT_FILE", kName}, {"VANTA_FTP_CUT_MODE", "stall"}, {"VANTA_FTP_CUT_TIMES", "1"}});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A session of the child's own; the parent's is left alone.
    (void)ftp_.release();
    ftp_ = NewClient();
    ftp_->ReadTimeout = std::chrono::milliseconds(600000);
    try {
      Reconnect();
      Fetch(0);
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool begun = test::WaitUntil([&] { return !Partial().empty(); }, std::chrono::seconds(20));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(begun);
  ASSERT_TRUE(RecordLeft());
  const std::size_t held = Partial().size();

  StartServer({});
  Fetch(0);
  ExpectWholeFetched(test::BytePattern(kSize));
  EXPECT_EQ(Rests(), std::vector<std::string>{std::to_string(held)});
}

}  // namespace
}  // namespace vanta
