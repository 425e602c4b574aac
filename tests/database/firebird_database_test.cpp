/*
 * Covers the Firebird layer below the alias classes. Pure functions turn "name=value" lines into
 * database and transaction parameter blocks, and these are checked byte for byte without any
 * server. The remaining tests run FirebirdDatabase and FirebirdTransaction against embedded files
 * made by the fixture: opening and closing, how the dialect is settled, loading the client
 * library, commit, rollback, savepoints and batches, and creating and dropping a file.
 * ExpectClientError and ExpectServerError tell apart the errors the layer raises itself from those
 * carrying the server's code and text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/firebird_client.h"
#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "tests/database/firebird_test_fixture.h"
#include "tests/support/expect_error.h"
#include "tests/support/expect_firebird_error.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {
namespace {

// ---------------------------------------------------- parameter block

TEST(DatabaseParameterBlock, StringItemsAreItemLengthBytes) {
  // A block begins with one version byte; each string item is then a tag byte, a length byte and
  // the value bytes, so "ROOT" gets length 4 and the six-character password length 6.
  std::string expected = std::string("\x01", 1) + "\x1c\x04ROOT" +
                         "\x1d\x06"
                         "574168";
  EXPECT_EQ(BuildDatabaseParameterBlock({"user_name=ROOT", "password=574168"}), expected);
}

TEST(DatabaseParameterBlock, PrefixCaseAndBlankLinesDoNotMatter) {
  std::string plain = BuildDatabaseParameterBlock({"user_name=ROOT", "lc_ctype=WIN1252"});
  // The isc_dpb_ prefix is optional, names are matched case-insensitively, and both empty lines
  // and lines with an empty name are skipped, so both lists give the same bytes.
  EXPECT_EQ(BuildDatabaseParameterBlock({"isc_dpb_user_name=ROOT", "", "=ignored", "LC_CTYPE=WIN1252"}), plain);
}

TEST(DatabaseParameterBlock, ValueIsEverythingAfterTheFirstEquals) {
  // Only the first '=' splits name from value, so the value is the three bytes "a=b", making the
  // block 1 + 1 + 1 + 3 = 6 bytes.
  EXPECT_EQ(BuildDatabaseParameterBlock({"password=a=b"}), std::string("\x01\x1d\x03"
                                                                       "a=b",
                                                                       6));
}

TEST(DatabaseParameterBlock, NumericItemsAreFourBytes) {
  // 300 is 0x012C, written as length 4 followed by the little-endian bytes 2c 01 00 00, so the
  // block is 7 bytes.
  EXPECT_EQ(BuildDatabaseParameterBlock({"num_buffers=300"}), std::string("\x01\x05\x04\x2c\x01\x00\x00", 7));
}

// One rejected line and the exact message it must produce.
struct BadParam {
  std::string line;
  std::string message;
};

// Names each generated test case by its offending line in gtest output.
void PrintTo(const BadParam& c, std::ostream* os) { *os << c.line; }

class DatabaseParameterBlockErrors : public ::testing::TestWithParam<BadParam> {};

TEST_P(DatabaseParameterBlockErrors, RaiseTheLayerText) {
  const FirebirdError e = test::ExpectClientError([&] {
    // A valid line comes first, so the error has to come from the second line.
    BuildDatabaseParameterBlock({"user_name=ROOT", GetParam().line});
  });
  EXPECT_EQ(e.Message(), GetParam().message);
}

// An unknown name is echoed as written, without prefix; a known but unsupported one is reported by
// its full lowercased isc_dpb_ name even if given in upper case; a numeric item with non-numeric
// text names both item and value.
INSTANTIATE_TEST_SUITE_P(
    Lines, DatabaseParameterBlockErrors,
    ::testing::Values(BadParam{"user=ROOT", "DPB Constant (user) is unknown"},
                      BadParam{"isc_dpb_passwd=x", "DPB Constant (passwd) is unknown"},
                      BadParam{"auth_plugin_list=Srp", "DPB Constant (auth_plugin_list) is unknown"},
                      BadParam{"cdd_pathname=x", "DPB Constant (isc_dpb_cdd_pathname) is unsupported"},
                      BadParam{"ISC_DPB_ACTIVATE_SHADOW", "DPB Constant (isc_dpb_activate_shadow) is unsupported"},
                      BadParam{"num_buffers=many",
                               "DPB Constant (isc_dpb_num_buffers) needs a numeric value, not 'many'"}));

TEST(TransactionParameterBlock, EmptyMeansDefaultAndNamesBuildItems) {
  // An empty block asks the server for its default transaction options.
  EXPECT_EQ(BuildTransactionParameterBlock({}), "");
  // no_savepoint alone also yields an empty block.
  EXPECT_EQ(BuildTransactionParameterBlock({"no_savepoint"}), "");
  // A version byte and one byte per name: three names, four bytes, with the isc_tpb_ prefix
  // optional here too.
  EXPECT_EQ(BuildTransactionParameterBlock({"read_committed", "isc_tpb_rec_version", "nowait"}),
            std::string("\x03\x0f\x11\x07", 4));
  const FirebirdError e = test::ExpectClientError([&] { BuildTransactionParameterBlock({"snapshot_forever"}); });
  EXPECT_EQ(e.Message(), "TPB Constant (snapshot_forever) is unknown");
}

// ------------------------------------------------------------ connection

TEST_F(FirebirdTest, OpenWithoutNameRaises) {
  // An empty name is caught by the layer before any connection is attempted.
  db_.SetDatabaseName("");
  const FirebirdError e = test::ExpectClientError([&] { db_.Open(); });
  EXPECT_EQ(e.Message(), "Database name is missing");
  EXPECT_FALSE(db_.Connected());
}

// Parameter lines are only turned into a block at Open, so a bad one surfaces there, not when it
// is added.
TEST_F(FirebirdTest, UnknownParameterRaisesWhenOpening) {
  MakeDatabase(1);
  db_.Params().push_back("isc_dpb_no_such_thing=1");
  const FirebirdError e = test::ExpectClientError([&] { db_.Open(); });
  EXPECT_EQ(e.Message(), "DPB Constant (no_such_thing) is unknown");
  EXPECT_FALSE(db_.Connected());
}

TEST_F(FirebirdTest, OpenCloseAndNameChanges) {
  MakeDatabase(1);
  db_.Open();
  // Open and Close are idempotent, and a name change is refused only while open and only when the
  // name differs.
  db_.Open();  // already open: nothing happens
  EXPECT_TRUE(db_.Connected());
  db_.SetDatabaseName(file_.string());  // the same name: allowed
  const FirebirdError e = test::ExpectClientError([&] { db_.SetDatabaseName(file_.string() + ".other"); });
  EXPECT_EQ(e.Message(), "Cannot perform operation -- DB is currently open");
  db_.Close();
  EXPECT_FALSE(db_.Connected());
  db_.Close();  // closed: nothing happens
  db_.SetDatabaseName(file_.string() + ".other");
}

TEST_F(FirebirdTest, MissingFileRaisesTheServerTextAndStaysClosed) {
  db_.SetDatabaseName((dir_.path() / "absent.fdb").string());
  db_.Params() = {"user_name=ROOT"};
  const FirebirdError e = test::ExpectServerError([&] { db_.Open(); });
  EXPECT_NE(e.Message().find("absent.fdb"), std::string::npos) << e.Message();
  // Server errors carry a nonzero engine code as well as the text.
  EXPECT_NE(e.IBErrorCode(), 0);
  EXPECT_FALSE(db_.Connected());
}

TEST_F(FirebirdTest, RemoteNameOfADownServerFailsWithoutHanging) {
  // Nothing listens on this loopback port: the client library is refused.
  db_.SetDatabaseName("127.0.0.1/1:/data/absent.fdb");
  db_.Params() = {"user_name=ROOT", "password=574168"};
  const FirebirdError e = test::ExpectServerError([&] { db_.Open(); });
  EXPECT_NE(e.Message().find("127.0.0.1"), std::string::npos) << e.Message();
  EXPECT_FALSE(db_.Connected());
}

TEST_F(FirebirdTest, WindowsLocalNameIsMappedUnderThePrefix) {
  TempDir prefix;
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  std::filesystem::create_directories(prefix.path() / "drive_c" / "Dados");
  CreateFirebirdDatabase(prefix.path() / "drive_c" / "Dados" / "loja.fdb", 1);
  // The drive letter maps to drive_c under the prefix, and the path is matched case-insensitively,
  // since the file on disk is Dados/loja.fdb.
  db_.SetDatabaseName("C:\\DADOS\\LOJA.FDB");
  db_.Params() = {"user_name=ROOT"};
  db_.Open();
  EXPECT_TRUE(db_.Connected());
}

// The dialect the file is created with, the dialect requested before Open, and the one SQLDialect
// must report afterwards.
struct DialectCase {
  int databaseDialect;
  int clientDialect;
  int dialectAfterOpen;
};

void PrintTo(const DialectCase& c, std::ostream* os) {
  *os << "database" << c.databaseDialect << "_client" << c.clientDialect;
}

class FirebirdDialectTest : public FirebirdTest, public ::testing::WithParamInterface<DialectCase> {};

TEST_P(FirebirdDialectTest, ClientDialectIsLoweredToTheDatabases) {
  MakeDatabase(GetParam().databaseDialect);
  db_.SetSQLDialect(GetParam().clientDialect);
  db_.Open();
  EXPECT_EQ(db_.DBSQLDialect(), GetParam().databaseDialect);
  EXPECT_EQ(db_.SQLDialect(), GetParam().dialectAfterOpen);
}

// After Open the client dialect is lowered to the database's: asking 3 of a dialect-1 file gives
// 1, while asking 1 of a dialect-3 file stays 1.
INSTANTIATE_TEST_SUITE_P(Dialects, FirebirdDialectTest,
                         ::testing::Values(DialectCase{1, 1, 1}, DialectCase{1, 3, 1}, DialectCase{3, 1, 1},
                                           DialectCase{3, 3, 3}));

TEST_F(FirebirdTest, InvalidDialectsRaise) {
  MakeDatabase(1);
  for (int bad : {0, -1}) {
    EXPECT_EQ(test::ExpectClientError([&] { db_.SetSQLDialect(bad); }).Message(), "SQL Dialect Invalid") << bad;
  }
  db_.Open();
  // Above the database's dialect 1.
  EXPECT_EQ(test::ExpectClientError([&] { db_.SetSQLDialect(3); }).Message(), "SQL Dialect Invalid");
  // A rejected setting leaves the previous dialect in place.
  EXPECT_EQ(db_.SQLDialect(), 1);
}

TEST(FbClientLibrary, MissingLibraryRaisesNamingIt) {
  EXPECT_EQ(FbClientLibraryName(), "libfbclient.so.2");
  // The name is process-wide, so it must be restored for the tests that follow.
  SetFbClientLibraryName("libvanta-absent.so.2");
  FirebirdDatabase db;
  db.SetDatabaseName("/tmp/whatever.fdb");
  const FirebirdError e = test::ExpectClientError([&] { db.Open(); });
  EXPECT_EQ(e.Message(),
            "InterBase library libvanta-absent.so.2 not found in the path. Please install "
            "InterBase to use this functionality");
  SetFbClientLibraryName("libfbclient.so.2");
  EXPECT_FALSE(db.Connected());
}

// ----------------------------------------------------------- transactions

TEST_F(FirebirdTest, TransactionOperationsNeedAnActiveTransaction) {
  // Open creates no transaction; tr_ only becomes active when something starts it.
  MakeDatabase(1);
  db_.Open();
  const std::vector<std::function<void()>> operations = {
      [&] { tr_.Commit(); },
      [&] { tr_.Rollback(); },
      [&] { tr_.CommitRetaining(); },
      [&] { tr_.RollbackRetaining(); },
      [&] { tr_.StartSavepoint("SP1"); },
      [&] { tr_.ReleaseSavepoint("SP1"); },
      [&] { tr_.RollbackSavepoint("SP1"); },
  };
  // All seven operations, savepoints included, raise the same client error while no transaction is
  // active.
  for (const auto& operation : operations) {
    EXPECT_EQ(test::ExpectClientError(operation).Message(), "Transaction is not active");
  }
}

TEST_F(FirebirdTest, DefaultActionIsCommit) {
  FirebirdTransaction t;
  EXPECT_EQ(t.DefaultAction(), TransactionAction::TACommit);
}

struct CloseCase {
  TransactionAction action;
  int rowsKept;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  switch (c.action) {
    case TransactionAction::TACommit:
      *os << "Commit";
      break;
    case TransactionAction::TACommitRetaining:
      *os << "CommitRetaining";
      break;
    case TransactionAction::TARollback:
      *os << "Rollback";
      break;
    case TransactionAction::TARollbackRetaining:
      *os << "RollbackRetaining";
      break;
    default:
      *os << static_cast<int>(c.action);
  }
}

class FirebirdCloseTest : public FirebirdTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FirebirdCloseTest, ClosingEndsActiveTransactionsByTheirDefaultAction) {
  // The row is only checked through isql after Close, because the fixture's count needs the
  // connection closed.
  MakeDatabase(1, "CREATE TABLE T (A INTEGER);");
  tr_.SetDefaultAction(GetParam().action);
  db_.Open();
  FirebirdStatement insert(&db_);
  insert.SetSQL("INSERT INTO T (A) VALUES (1)");
  // The statement adopts the database's default transaction and starts it on its own.
  insert.ExecQuery();
  EXPECT_TRUE(tr_.InTransaction());
  // Close ends the active transaction by its default action; even the retaining forms leave it
  // inactive, and only the commit forms keep the row.
  db_.Close();
  EXPECT_FALSE(tr_.InTransaction());
  EXPECT_EQ(IsqlCount("T"), GetParam().rowsKept);
}

INSTANTIATE_TEST_SUITE_P(Actions, FirebirdCloseTest,
                         ::testing::Values(CloseCase{TransactionAction::TACommit, 1},
                                           CloseCase{TransactionAction::TACommitRetaining, 1},
                                           CloseCase{TransactionAction::TARollback, 0},
                                           CloseCase{TransactionAction::TARollbackRetaining, 0}));

// Row 1 is committed while the transaction stays open, row 2 is undone the same way, and the final
// Commit ends it with one row stored.
TEST_F(FirebirdTest, RetainingFormsKeepTheTransactionActive) {
  MakeDatabase(1, "CREATE TABLE T (A INTEGER);");
  db_.Open();
  db_.ExecuteImmediate("INSERT INTO T (A) VALUES (1)", tr_);
  tr_.CommitRetaining();
  EXPECT_TRUE(tr_.InTransaction());
  db_.ExecuteImmediate("INSERT INTO T (A) VALUES (2)", tr_);
  tr_.RollbackRetaining();
  EXPECT_TRUE(tr_.InTransaction());
  tr_.Commit();
  EXPECT_FALSE(tr_.InTransaction());
  db_.Close();
  EXPECT_EQ(IsqlCount("T"), 1);
}

TEST_F(FirebirdTest, SavepointsRollBackAndRelease) {
  MakeDatabase(1, "CREATE TABLE T (A INTEGER);");
  db_.Open();
  db_.ExecuteImmediate("INSERT INTO T (A) VALUES (1)", tr_);
  tr_.StartSavepoint("SP1");
  db_.ExecuteImmediate("INSERT INTO T (A) VALUES (2)", tr_);
  // Savepoint names match case-insensitively here: "sp1" undoes row 2, and releasing SP2 keeps row
  // 3, so rows 1 and 3 remain.
  tr_.RollbackSavepoint("sp1");
  tr_.StartSavepoint("SP2");
  db_.ExecuteImmediate("INSERT INTO T (A) VALUES (3)", tr_);
  tr_.ReleaseSavepoint("SP2");
  const FirebirdError e =
      test::ExpectServerError([&] { tr_.RollbackSavepoint("SP2"); });  // released: the server no longer knows it
  EXPECT_NE(e.Message().find("SP2"), std::string::npos) << e.Message();
  tr_.Commit();
  db_.Close();
  EXPECT_EQ(IsqlCount("T"), 2);
}

TEST_F(FirebirdTest, BatchStopsAtTheFirstError) {
  MakeDatabase(1, "CREATE TABLE T (A INTEGER NOT NULL);");
  db_.Open();
  test::ExpectServerError([&] {
    // The NULL insert fails the NOT NULL rule, so row 3 is never run and row 1 stays pending in a
    // transaction that remains active.
    tr_.ExecuteBatch(
        {"INSERT INTO T (A) VALUES (1)", "INSERT INTO T (A) VALUES (NULL)", "INSERT INTO T (A) VALUES (3)"});
  });
  EXPECT_TRUE(tr_.InTransaction());
  tr_.Commit();
  db_.Close();
  EXPECT_EQ(IsqlCount("T"), 1);
}

TEST_F(FirebirdTest, TransactionParametersReachTheServer) {
  MakeDatabase(1, "CREATE TABLE T (A INTEGER);");
  db_.Open();
  // Set after Open but before the transaction starts; the read option makes it read-only, so the
  // first write fails on the server.
  tr_.Params() = {"read", "read_committed", "rec_version", "nowait"};
  const FirebirdError e = test::ExpectServerError([&] { db_.ExecuteImmediate("INSERT INTO T (A) VALUES (1)", tr_); });
  EXPECT_NE(e.Message().find("read-only"), std::string::npos) << e.Message();
}

// ------------------------------------------------------- create and drop

TEST_F(FirebirdTest, CreateThenDropDatabase) {
  std::filesystem::path file = dir_.path() / "new.fdb";
  UseProcessFirebirdLock();
  db_.SetDatabaseName(file.string());
  // For CreateDatabase the lines are CREATE DATABASE clauses, not name=value pairs.
  db_.Params() = {"USER 'SYSDBA'", "PAGE_SIZE 8192"};
  db_.SetSQLDialect(1);
  // A successful create leaves the connection open with the requested dialect.
  db_.CreateDatabase();
  EXPECT_TRUE(db_.Connected());
  EXPECT_EQ(db_.DBSQLDialect(), 1);
  EXPECT_TRUE(std::filesystem::exists(file));
  test::ExpectClientError([&] { db_.CreateDatabase(); });  // open already
  // Dropping deletes the file and disconnects, so a second drop is a client error.
  db_.DropDatabase();
  EXPECT_FALSE(db_.Connected());
  EXPECT_FALSE(std::filesystem::exists(file));
  const FirebirdError e = test::ExpectClientError([&] { db_.DropDatabase(); });
  EXPECT_EQ(e.Message(), "Database not open");
}

TEST_F(FirebirdTest, CreatingOverAnExistingFileRaisesTheServerText) {
  // MakeDatabase has already written test.fdb, so creating at that name fails and the connection
  // stays closed.
  MakeDatabase(3);
  db_.Params() = {"USER 'SYSDBA'"};
  const FirebirdError e = test::ExpectServerError([&] { db_.CreateDatabase(); });
  EXPECT_NE(e.Message().find("test.fdb"), std::string::npos) << e.Message();
  EXPECT_FALSE(db_.Connected());
}

}  // namespace
}  // namespace vanta::test
