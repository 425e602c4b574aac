#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "schema/stage_tables.h"
#include "tests/schema/schema_engine_fixture.h"
#include "tests/support/expect_error.h"

// The stage's own tables across a power cut while they are made: the stage
// run as a process of its own (schema_stage_run) is killed with its process
// group at every step of the making and at a grid of moments until the
// tables are made, on a database that has none of them; the run after it
// must apply every script once and end well.
namespace vanta::test {
namespace {

using Clock = std::chrono::steady_clock;

// The stage on the branch database LOJA1, in a process group of its own.
class StageProcess {
 public:
  explicit StageProcess(const std::string& stopAt = "") {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (!stopAt.empty()) setenv("VANTAUPDATE_STOP_AT", stopAt.c_str(), 1);
      execl(VANTA_STAGE_RUN, VANTA_STAGE_RUN, "F:LOJA1", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~StageProcess() {
    if (!ended_) Cut();
  }
  StageProcess(const StageProcess&) = delete;
  StageProcess& operator=(const StageProcess&) = delete;

  // True once the process stopped itself at its stop point; false when it
  // ended first.
  bool WaitForStop() {
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    ended_ = true;
    return false;
  }
  // Lets a stopped process go on.
  void Continue() { kill(pid_, SIGCONT); }
  // SIGKILL to the whole process group, as a power cut ends everything.
  void Cut() {
    kill(-pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
    }
    ended_ = true;
  }
  // The exit status; -1 when a signal ended it.
  int Finish() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

class StageTablesTest : public SchemaEngineTest {
 protected:
  // A fresh LOJA1 without any table of the stage; the catalogue holds a DDL
  // script and a data script for it.
  std::filesystem::path FreshStore() {
    const std::filesystem::path file = work_.path() / "LOJA1.fdb";
    std::filesystem::remove(file);
    CreateFirebirdDatabase(file, 1, kCompanySetup);
    if (!aliasAdded_) {
      catalogue_.AddCompanyAlias("LOJA1", file.string());
      catalogue_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CORES (ID INTEGER);\nINSERT INTO CORES VALUES (1);\n");
      catalogue_.AddScript("LUMOFILIAIS", "0002", Mark("2"));
      aliasAdded_ = true;
    }
    return file;
  }

  // What two runs after a cut must leave: each script once, VERSAO at the
  // last, one successful history row per script.
  void ExpectAppliedOnce(const std::filesystem::path& file, const std::string& moment) {
    SCOPED_TRACE(moment);
    EXPECT_EQ(StageProcess().Finish(), 0);
    EXPECT_EQ(StageProcess().Finish(), 0);
    EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM CORES"), std::vector<std::string>{"1"});
    EXPECT_EQ(Log(file), std::vector<std::string>{"2"});
    EXPECT_EQ(Versao(file), std::vector<std::string>{"0002"});
    EXPECT_EQ(Column(file, "SELECT VERSAO FROM VERSAO_HISTORICO WHERE RESULTADO = 'SUCESSO' ORDER BY ID"),
              (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM VERSAO_BLOQUEIO"), std::vector<std::string>{"1"});
  }

  bool aliasAdded_ = false;
};

TEST_F(StageTablesTest, ACutWhileTheTablesAreMadeLeavesThemAbsentOrUsable) {
  // At every step of the making: each table made, each row added.
  for (const char* point : {"table-made-VERSAO_BLOQUEIO", "table-filled-VERSAO_BLOQUEIO", "table-made-VERSAO",
                            "table-filled-VERSAO", "table-made-VERSAO_HISTORICO"}) {
    const auto file = FreshStore();
    {
      StageProcess cut(point);
      ASSERT_TRUE(cut.WaitForStop()) << point;
      cut.Cut();
    }
    ExpectAppliedOnce(file, point);
  }

  // At a grid of moments from the start until the last table is made:
  // wherever the cut falls, inside a commit too.
  auto file = FreshStore();
  const Clock::time_point start = Clock::now();
  {
    StageProcess untilMade("table-made-VERSAO_HISTORICO");
    ASSERT_TRUE(untilMade.WaitForStop());
    untilMade.Cut();
  }
  // The measured time includes noticing the stop and cutting there, and a
  // loaded machine makes a later run faster or slower than this one: the
  // grid keeps to the first three quarters so that no cut lands in the
  // scripts that follow the tables (the steps above cover the last table).
  const auto whole = Clock::now() - start;
  constexpr int kMoments = 16;
  for (int k = 1; k < kMoments; ++k) {
    file = FreshStore();
    const auto moment = whole * 3 * k / (4 * kMoments);
    {
      StageProcess cut;
      std::this_thread::sleep_for(moment);
      cut.Cut();
    }
    ExpectAppliedOnce(file, std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(moment).count()) +
                                " ms into a run that made its tables in " +
                                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()));
  }
}

// A cut while a script's DDL statement commits (CREATE TABLE of 0001, its
// count of committed statements written in the same transaction), at a grid
// of moments over that commit and a little after: the next runs apply every
// script once and end well, whichever side of the commit the cut fell on.
TEST_F(StageTablesTest, ACutWhileAScriptsDdlStatementCommitsLeavesTheScriptToResume) {
  // How long that commit takes here: from the statement executed (not yet
  // committed) to its commit done.
  FreshStore();
  Clock::duration commit{};
  {
    StageProcess timed("statement-executed-1,ddl-committed-1");
    ASSERT_TRUE(timed.WaitForStop());
    timed.Continue();
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(timed.WaitForStop());
    commit = Clock::now() - start;
    timed.Cut();
  }
  constexpr int kMoments = 12;
  for (int k = 0; k <= kMoments; ++k) {
    const auto file = FreshStore();
    const auto moment = commit * 3 * k / (2 * kMoments);
    {
      StageProcess cut("statement-executed-1");
      ASSERT_TRUE(cut.WaitForStop());
      cut.Continue();
      std::this_thread::sleep_for(moment);
      cut.Cut();
    }
    ExpectAppliedOnce(file, std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
                                " us into a DDL commit that took " +
                                std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(commit).count()) +
                                " us");
  }
}

// A table under one of the stage's names that the stage did not make and
// cannot use: the stage ends naming the database and the table and saying
// what support must do; nothing ran.
TEST_F(StageTablesTest, ATableTheStageCannotUseIsNamedForSupport) {
  const auto file = Company("LOJA1", "");
  RunIsql(file, "CREATE TABLE VERSAO (NUMERO INTEGER);\nCOMMIT;\nINSERT INTO VERSAO VALUES (7);\nCOMMIT;\n");
  catalogue_.AddScript("LUMOFILIAIS", "0001", Mark("1"));
  const std::string message =
      ExpectError<Error>([&] { Run(Ticked(DatabaseKind::kBranch, {"LOJA1"})); }).Message();
  EXPECT_EQ(message.rfind("A tabela VERSAO do banco de dados LOJA1 não pode ser usada pela atualização: "_cp1252, 0),
            0u)
      << message;
  EXPECT_NE(message.find("O suporte deve refazer a tabela VERSAO"), std::string::npos) << message;
  EXPECT_EQ(Log(file), std::vector<std::string>{});
  EXPECT_EQ(Column(file, "SELECT NUMERO FROM VERSAO"), std::vector<std::string>{"7"});
}

// What support is told names the database, the table, the cause and the
// way out, which for VERSAO keeps the version the database is at.
TEST(UnusableTableMessageTest, NamesTheDatabaseTheTableAndWhatToDo) {
  EXPECT_EQ(UnusableTableMessage("LOJA", "VERSAO_HISTORICO", "Column unknown"),
            "A tabela VERSAO_HISTORICO do banco de dados LOJA não pode ser usada pela atualização: Column unknown. "
            "O suporte deve apagar a tabela VERSAO_HISTORICO (DROP TABLE VERSAO_HISTORICO): a próxima atualização "
            "a faz de novo."_cp1252);
  EXPECT_EQ(UnusableTableMessage("LOJA", "VERSAO", "Column unknown"),
            "A tabela VERSAO do banco de dados LOJA não pode ser usada pela atualização: Column unknown. O suporte "
            "deve refazer a tabela VERSAO (CREATE TABLE VERSAO (VERSAO VARCHAR(10))) com uma linha que tenha a "
            "versão em que o banco está antes da próxima atualização."_cp1252);
}

}  // namespace
}  // namespace vanta::test
