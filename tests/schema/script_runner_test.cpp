/*
 * Runs the script runner against a real embedded Firebird database and checks its effects from
 * outside. Each test gets a fresh database with table T, hands the runner lines through Run, and
 * then reads counts through a second connection that only sees committed work. The runner shares
 * db_ and tr_ with the fixture, so a test can commit tr_ itself or let a script statement do it.
 * Runner settings such as AutoDDL, the terminator, the dialect and a connection it opened itself
 * carry over from one Run to the next, and several tests rely on that.
 */
#include "schema/script_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/firebird_error.h"
#include "platform/error.h"
#include "tests/support/expect_error.h"
#include "tests/support/expect_firebird_error.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

// A fresh embedded database with a table T (A INTEGER), the program's kind of
// connection to it (user ROOT, client dialect 1, default transaction) driven
// by a runner, and a second connection of the same process that sees only
// what is committed.
class ScriptTest : public ::testing::Test {
 protected:
  // The connection gets its transaction and is opened before the runner is given both, so the
  // first statement can start work at once.
  void SetUp() override {
    file_ = dir_.path() / "company.fdb";
    test::CreateFirebirdDatabase(file_, 3, "CREATE TABLE T (A INTEGER);");
    db_.SetDatabaseName(file_.string());
    db_.Params() = {"user_name=ROOT", "password=574168"};
    db_.SetSQLDialect(1);
    db_.SetDefaultTransaction(&tr_);
    db_.Open();
    script_.SetDatabase(&db_);
    script_.SetTransaction(&tr_);
    script_.SetTerminator(";");
  }

  // Replaces the whole script but keeps every runner setting from earlier runs; a failed statement
  // surfaces here as a thrown error unless a handler absorbs it.
  void Run(std::vector<std::string> lines) {
    script_.SetScript(std::move(lines));
    script_.Execute();
  }

  // A single integer read by the observing connection in a new transaction.
  std::int64_t Committed(const std::string& sql) {
    // Connects lazily on first use, so tests that close db_ can still observe the file.
    if (!observer_.Connected()) {
      observer_.SetDatabaseName(file_.string());
      observer_.Params() = {"user_name=ROOT"};
      observer_.SetDefaultTransaction(&observerTr_);
      observer_.Open();
    }
    FirebirdStatement query(&observer_);
    query.SetSQL(sql);
    query.ExecQuery();
    std::int64_t value = query.FieldAsInteger(0);
    query.Close();
    // Ends the observer's transaction after each read, so the next call starts a new one and can
    // see commits made in between.
    observerTr_.Commit();
    return value;
  }
  // The filter is appended as it stands, so it must begin with a space: " WHERE A IS NULL" gives
  // "SELECT COUNT(*) FROM T WHERE A IS NULL".
  std::int64_t CommittedRows(const std::string& where = "") { return Committed("SELECT COUNT(*) FROM T" + where); }
  // Counts catalogue rows, so it gives 1 only once creation of the table is committed; callers
  // pass upper-case names.
  std::int64_t Relations(const std::string& name) {
    return Committed("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'");
  }

  test::TempDir dir_;
  std::filesystem::path file_;
  FirebirdDatabase db_;
  FirebirdTransaction tr_;
  FirebirdDatabase observer_;
  FirebirdTransaction observerTr_;
  // Declared last, so it is destroyed first, before the connection and transaction it holds
  // pointers to.
  ScriptRunner script_{RealFileSystem()};
};

// DDL shows up to the observer before any commit, while both inserts wait for tr_: one row in T
// and one in U only after tr_.Commit().
TEST_F(ScriptTest, DdlIsCommittedAtOnceAndDmlStaysPendingInTheTransaction) {
  Run({"CREATE TABLE U (B INTEGER);", "INSERT INTO T VALUES (1);", "INSERT INTO U VALUES (2);"});
  EXPECT_EQ(Relations("U"), 1);
  EXPECT_TRUE(tr_.InTransaction());
  EXPECT_EQ(CommittedRows(), 0);
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 1);
  EXPECT_EQ(Committed("SELECT COUNT(*) FROM U"), 1);
}

// With AutoDDL off, U is missing from the catalogue until tr_ commits, and the setting persists
// into the next Run: V is missing until a script COMMIT.
TEST_F(ScriptTest, AutoDdlOffRunsDdlInTheTransactionAndStaysOffForLaterRuns) {
  Run({"SET AUTODDL OFF;", "CREATE TABLE U (B INTEGER);"});
  EXPECT_FALSE(script_.AutoDDL());
  EXPECT_EQ(Relations("U"), 0);
  tr_.Commit();
  EXPECT_EQ(Relations("U"), 1);
  Run({"CREATE TABLE V (C INTEGER);"});
  EXPECT_EQ(Relations("V"), 0);
  Run({"COMMIT;"});
  EXPECT_EQ(Relations("V"), 1);
}

// Trace: 1 committed, 2 rolled back, 3 committed retaining, 4 rolled back retaining, leaving rows
// 1 and 3; lower-case "commit retaining" is accepted too.
TEST_F(ScriptTest, CommitAndRollbackEndTheTransaction) {
  Run({"INSERT INTO T VALUES (1);", "COMMIT;", "INSERT INTO T VALUES (2);", "ROLLBACK;", "INSERT INTO T VALUES (3);",
       "commit retaining;", "INSERT INTO T VALUES (4);", "ROLLBACK RETAINING;"});
  EXPECT_TRUE(tr_.InTransaction());  // the retaining forms keep it
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 2);
  EXPECT_EQ(CommittedRows(" WHERE A IN (1, 3)"), 2);
}

struct SavepointCase {
  const char* name;
  std::vector<std::string> script;
};

void PrintTo(const SavepointCase& c, std::ostream* os) { *os << c.name; }

class SavepointTest : public ScriptTest, public ::testing::WithParamInterface<SavepointCase> {};

// Trace for both cases: 2 is undone by the rollback to SP1, while 1, 3 and 4 stay because
// releasing SP2 undoes nothing, giving three rows.
TEST_P(SavepointTest, RollsBackToAndReleasesNamedSavepoints) {
  Run(GetParam().script);
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 3);
  EXPECT_EQ(CommittedRows(" WHERE A IN (1, 3, 4)"), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavepointTest,
    ::testing::Values(SavepointCase{"Upper",
                                    {"INSERT INTO T VALUES (1);", "SAVEPOINT SP1;", "INSERT INTO T VALUES (2);",
                                     "ROLLBACK TO SAVEPOINT SP1;", "INSERT INTO T VALUES (3);", "SAVEPOINT SP2;",
                                     "INSERT INTO T VALUES (4);", "RELEASE SAVEPOINT SP2;"}},
                      SavepointCase{"Lower",
                                    {"insert into t values (1);", "savepoint sp1;", "insert into t values (2);",
                                     "rollback work to savepoint sp1;", "insert into t values (3);", "savepoint sp2;",
                                     "insert into t values (4);", "release savepoint sp2;"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rejected CREATE leaves row 1 pending and row 2 never run, so one row commits; the parser's
// LineIndex after the failure must be 2.
TEST_F(ScriptTest, RejectedDdlRollsBackOnlyItselfAndLeavesExecuteWithTheServersError) {
  const FirebirdError error = test::ExpectServerError([&] {
    Run({"INSERT INTO T VALUES (1);", "CREATE TABLE T (B INTEGER);", "INSERT INTO T VALUES (2);"});
  });
  EXPECT_NE(error.Message().find("CREATE TABLE T failed"), std::string::npos) << error.Message();
  EXPECT_EQ(script_.Parser().LineIndex(), 2);
  ASSERT_TRUE(tr_.InTransaction());
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 1);
  // The runner's DDL transaction was rolled back, not left open.
  Run({"CREATE TABLE U (B INTEGER);"});
  EXPECT_EQ(Relations("U"), 1);
}

// Row 1 stays pending and row 3 never runs, so exactly one row commits.
TEST_F(ScriptTest, RejectedDmlLeavesTheTransactionAsItWas) {
  EXPECT_THROW(Run({"INSERT INTO T VALUES (1);", "INSERT INTO NOPE VALUES (2);", "INSERT INTO T VALUES (3);"}),
               FirebirdError);
  ASSERT_TRUE(tr_.InTransaction());
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 1);
}

struct ExecuteErrorCase {
  bool ignore;
  std::int64_t rows;
};

void PrintTo(const ExecuteErrorCase& c, std::ostream* os) { *os << (c.ignore ? "ignore" : "stop"); }

class ExecuteErrorTest : public ScriptTest, public ::testing::WithParamInterface<ExecuteErrorCase> {};

TEST_P(ExecuteErrorTest, HandlerDecidesWhetherTheRunGoesOn) {
  std::vector<std::string> seen;
  script_.OnExecuteError = [&](ScriptRunner&, const std::string& error, const std::string& text, int line,
                               bool& ignore) {
    // Line numbers count every entry, the empty one too, so the third entry reports 3; the text
    // arrives without its terminator.
    seen.push_back(text + "@" + std::to_string(line) + (error.empty() ? "" : ":message"));
    ignore = GetParam().ignore;
  };
  Run({"INSERT INTO T VALUES (1);", "", "INSERT INTO NOPE VALUES (2);", "INSERT INTO T VALUES (3);"});
  EXPECT_EQ(seen, (std::vector<std::string>{"INSERT INTO NOPE VALUES (2)@3:message"}));
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), GetParam().rows);
}

// Ignoring goes on to row 3, so rows 1 and 3 commit (2); stopping leaves only row 1.
INSTANTIATE_TEST_SUITE_P(Cases, ExecuteErrorTest,
                         ::testing::Values(ExecuteErrorCase{true, 2}, ExecuteErrorCase{false, 1}),
                         [](const auto& info) { return info.param.ignore ? "Ignore" : "Stop"; });

TEST_F(ScriptTest, ParseErrorStopsTheRunWithoutRaising) {
  std::vector<std::string> errors;
  script_.OnParseError = [&](ScriptRunner&, const std::string& error, const std::string& text, int line) {
    errors.push_back(error + "|" + text + "|" + std::to_string(line));
  };
  Run({"INSERT INTO T VALUES (1);", "COMMIT WORK;", "INSERT INTO T VALUES (2);"});
  EXPECT_EQ(errors, (std::vector<std::string>{"Invalid statement|COMMIT WORK|2"}));
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(ScriptTest, OnParseFollowsEachStatementCarriedOut) {
  std::vector<std::string> parsed;
  script_.OnParse = [&](ScriptRunner&, StatementKind kind, const std::string& text) {
    parsed.push_back(std::string(ParseKindName(kind)) + "|" + text);
  };
  // The second SET TERM ends in ^ because ^ is the terminator then; the reported texts carry no
  // terminator.
  Run({"SET TERM ^ ;", "INSERT INTO T VALUES (1)^", "SET TERM ; ^", "SET NAMES WIN1252;", "COMMIT;"});
  EXPECT_EQ(parsed, (std::vector<std::string>{"stmtTERM|^", "stmtDML|INSERT INTO T VALUES (1)", "stmtTERM|;",
                                              "stmtSET|NAMES WIN1252", "stmtCOMMIT|COMMIT"}));
  EXPECT_EQ(script_.Terminator(), ";");
  EXPECT_EQ(script_.CharacterSet(), "WIN1252");
}

TEST_F(ScriptTest, TriggerAndProcedureBodiesReachTheServerAsWritten) {
  // The bodies contain ';' inside BEGIN...END yet reach the server whole. Trace: the procedure
  // inserts 5 and the trigger turns the NULL into 7, giving two rows.
  Run({"CREATE PROCEDURE P (I INTEGER) AS", "BEGIN", "  INSERT INTO T VALUES (:I);", "END;",
       "CREATE TRIGGER TI FOR T ACTIVE BEFORE INSERT AS", "BEGIN", "  IF (NEW.A IS NULL) THEN NEW.A = 7;", "END;",
       "EXECUTE PROCEDURE P 5;", "INSERT INTO T VALUES (NULL);", "COMMIT;"});
  EXPECT_EQ(CommittedRows(" WHERE A IN (5, 7)"), 2);
}

TEST_F(ScriptTest, ParamCheckMayPauseBeforeAStatementWithParameters) {
  bool asked = false;
  script_.OnParamCheck = [&](ScriptRunner&, bool& pause) {
    asked = true;
    pause = true;
  };
  // Pausing stops before the :X statement, so row 1 is the only one pending and row 3 never runs.
  Run({"INSERT INTO T VALUES (1);", "INSERT INTO T VALUES (:X);", "INSERT INTO T VALUES (3);"});
  EXPECT_TRUE(asked);
  tr_.Commit();
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(ScriptTest, UnassignedParameterIsSentAsNull) {
  Run({"INSERT INTO T VALUES (:X);", "COMMIT;"});
  EXPECT_EQ(CommittedRows(" WHERE A IS NULL"), 1);
}

TEST_F(ScriptTest, DialectChangeReconnectsCommittingPendingWork) {
  // The observer sees row 1 without tr_.Commit(), because the reconnect commits it.
  Run({"INSERT INTO T VALUES (1);", "SET SQL DIALECT 3;"});
  EXPECT_EQ(script_.ScriptDialect(), 3);
  EXPECT_EQ(db_.SQLDialect(), 3);
  EXPECT_TRUE(db_.Connected());
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(ScriptTest, DialectThatIsNotANumberPassesOnWithoutTheExecuteErrorHandler) {
  bool handled = false;
  script_.OnExecuteError = [&](ScriptRunner&, const std::string&, const std::string&, int, bool&) { handled = true; };
  // The runner's own error (kOther), not the connection layer's (kDatabase).
  const Error error = test::ExpectError<Error>(ErrorCode::kOther, [&] { Run({"SET SQL DIALECT X;"}); });
  EXPECT_EQ(error.Message(), "'X' is not a valid integer value");
  EXPECT_FALSE(handled);
}

TEST_F(ScriptTest, ReconnectCommitsPendingWork) {
  // After the reconnect tr_ has no open transaction and row 1 is already committed.
  Run({"INSERT INTO T VALUES (1);", "RECONNECT;"});
  EXPECT_TRUE(db_.Connected());
  EXPECT_FALSE(tr_.InTransaction());
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(ScriptTest, SavepointsOffMarksTheTransactionOnce) {
  // Turning savepoints off twice adds "no_savepoint" only once, and turning them on removes it.
  Run({"SET SAVEPOINTS OFF;", "SET SAVEPOINTS OFF;"});
  EXPECT_EQ(tr_.Params(), (std::vector<std::string>{"no_savepoint"}));
  Run({"SET SAVEPOINTS ON;"});
  EXPECT_TRUE(tr_.Params().empty());
}

TEST_F(ScriptTest, BatchRunsItsStatementsInTheTransaction) {
  // Trace: the update turns row 1 into 2, row 3 follows, and row 4 runs after the batch, giving A
  // values 2, 3 and 4.
  Run({"BATCH START;", "INSERT INTO T VALUES (1);", "UPDATE T SET A = 2;", "INSERT INTO T VALUES (3);",
       "BATCH EXECUTE;", "INSERT INTO T VALUES (4);"});
  tr_.Commit();
  EXPECT_EQ(CommittedRows(" WHERE A IN (2, 3, 4)"), 3);
}

TEST_F(ScriptTest, BatchHoldingASelectFailsThereWithTheServersError) {
  // Row 1 runs before the failing SELECT, and row 2 never runs; the next run is outside any batch,
  // so after row 3 and COMMIT exactly rows 1 and 3 are committed.
  const FirebirdError error = test::ExpectServerError([&] {
    Run({"BATCH START;", "INSERT INTO T VALUES (1);", "SELECT A FROM T;", "INSERT INTO T VALUES (2);",
         "BATCH EXECUTE;"});
  });
  EXPECT_NE(error.Message().find("SQLDA"), std::string::npos) << error.Message();
  // The statement before the select ran and is pending; the batch is over.
  Run({"INSERT INTO T VALUES (3);", "COMMIT;"});
  EXPECT_EQ(CommittedRows(" WHERE A IN (1, 3)"), 2);
  EXPECT_EQ(CommittedRows(), 2);
}

TEST_F(ScriptTest, BatchRefusesOtherStatementsAndIsLeftByTheNextRun) {
  // COMMIT is refused inside the batch; the next run works normally, and only one row ends up
  // committed in total.
  const FirebirdError error = test::ExpectError<FirebirdError>([&] {
    Run({"BATCH START;", "INSERT INTO T VALUES (1);", "COMMIT;"});
  });
  EXPECT_EQ(error.Message(), "Only DDL and DML (excluding Select statements) allowed within a Batch block");
  Run({"INSERT INTO T VALUES (2);", "COMMIT;"});
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(ScriptTest, CreateDatabaseGivesTheRunnerItsOwnConnectionAndDropRemovesIt) {
  // The relative path in CREATE DATABASE resolves against the current folder, which is set to the
  // temporary folder here.
  test::ScopedCurrentDir cwd(dir_.path());
  Run({"CREATE DATABASE '.\\made.fdb' USER 'ROOT' PAGE_SIZE 8192;", "CREATE TABLE N (A INTEGER);",
       "INSERT INTO N VALUES (7);", "COMMIT;"});
  ASSERT_NE(script_.Database(), &db_);
  EXPECT_TRUE(script_.Database()->Connected());
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "made.fdb"));
  EXPECT_TRUE(db_.Connected());
  EXPECT_FALSE(tr_.InTransaction());
  // The runner keeps its own connection for later runs.
  Run({"INSERT INTO N VALUES (8);", "COMMIT;", "DROP DATABASE;"});
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "made.fdb"));
}

TEST_F(ScriptTest, ConnectOpensTheRunnersOwnConnection) {
  db_.Close();
  // The USER and PASSWORD clauses become the new connection's parameters; the observer sees row 4
  // while db_ stays closed.
  Run({"CONNECT '" + file_.string() + "' USER 'ROOT' PASSWORD 'secret';", "INSERT INTO T VALUES (4);", "COMMIT;"});
  ASSERT_NE(script_.Database(), &db_);
  EXPECT_EQ(script_.Database()->Params(), (std::vector<std::string>{"user_name=ROOT", "password=secret"}));
  EXPECT_FALSE(db_.Connected());
  EXPECT_EQ(CommittedRows(" WHERE A = 4"), 1);
}

TEST_F(ScriptTest, DropDatabaseNeedsAConnection) {
  db_.Close();
  // With no open connection the drop throws and the database file is left in place.
  EXPECT_THROW(Run({"DROP DATABASE;"}), FirebirdError);
  EXPECT_TRUE(std::filesystem::exists(file_));
}

}  // namespace
}  // namespace vanta
