#include "schema/schema_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "schema/blocking_script.h"
#include "schema/failed_script.h"
#include "tests/schema/schema_engine_fixture.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/expect_error.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ------------------------------------------------------------ pure helpers

TEST(DecodeStoredPasswordTest, KeyDigitThenCodesLoweredByThreeTimesTheKey) {
  struct Case {
    std::string stored, plain;
  } cases[] = {
      {"", ""},
      {"7", ""},
      {"0abc", "abc"},
      {"1dEF", "aBC"},
      {"x\x03"
       "A",
       std::string("\x03"
                   "A")},                                  // not a digit: key 0
      {"9\x05", std::string(1, static_cast<char>(0xEA))},  // wraps modulo 256
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeStoredPassword(c.stored), c.plain) << c.stored;
  EXPECT_EQ(DecodeStoredPassword(ScrambleStoredPassword("segredoç"_cp1252, 9)), "segredoç"_cp1252);
}

TEST(SelectedDatabasesTest, TickedDatabasesOfThePlanPrefixedByKindInStageOrder) {
  UpdatePlan plan;
  plan.databases = {{"FOLHA1", "", DatabaseKind::kPayroll, true},     {"FAB1", "", DatabaseKind::kFactory, true},
                    {"MATRIZ", "", DatabaseKind::kHeadOffice, false}, {"LOJA2", "", DatabaseKind::kBranch, true},
                    {"FAB2", "", DatabaseKind::kFactory, false},      {"MATRIZ2", "", DatabaseKind::kHeadOffice, true},
                    {"LOJA3", "", DatabaseKind::kBranch, true}};
  const std::vector<std::string> entries = DatabaseEntries(TickedDatabases(plan));
  EXPECT_EQ(entries, (std::vector<std::string>{"M-MATRIZ2", "F-LOJA2", "F-LOJA3", "B-FAB1", "P-FOLHA1"}));
  std::vector<std::string> keys;
  for (const std::string& e : entries) keys.push_back(CatalogueKey(e));
  EXPECT_EQ(keys, (std::vector<std::string>{"LUMOMATRIZ", "LUMOFILIAIS", "LUMOFILIAIS", "LUMOFABRICA", "LUMOFOLHA"}));
  EXPECT_EQ(CatalogueKey("X-OTHER"), "LUMOFILIAIS");
}

TEST(ProgressPositionTest, RoundsHalvesToEvenAndNeverDividesByZero) {
  struct Case {
    int pending, done, position;
  } cases[] = {
      {3, 1, 33}, {3, 2, 67}, {3, 3, 100}, {8, 1, 12},  {8, 3, 38},  {8, 5, 62},
      {8, 7, 88}, {2, 1, 50}, {1, 1, 100}, {0, 1, 100}, {0, 3, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPosition(c.pending, c.done), c.position) << c.pending << " " << c.done;
  }
}

TEST(SplitScriptLinesTest, LineBreaksOfEveryKind) {
  EXPECT_EQ(SplitScriptLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitScriptLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitScriptLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitScriptLines("\n"), std::vector<std::string>{""});
}

// ------------------------------------------------------ against real servers

TEST_F(SchemaEngineTest, CreationTakesTheCatalogueCredentialsFromTheSettings) {
  SchemaEngine& engine = Engine();  // the open succeeded with them
  EXPECT_TRUE(engine.catalogue.Connected());
  EXPECT_EQ(engine.catalogue.AliasName(), "Check");
  EXPECT_EQ(engine.catalogue.databaseName, "Sistema_my");
  ASSERT_EQ(engine.catalogue.Params().size(), 2u);
  EXPECT_EQ(engine.catalogue.Params()[0], "USER NAME=cat_" + catalogue_.database());
  EXPECT_EQ(engine.catalogue.Params()[1].rfind("PASSWORD=catalogo-", 0), 0u);
  EXPECT_EQ(engine.companyDatabase.SQLDialect(), 1);
  EXPECT_EQ(engine.companyDatabase.Params(), (std::vector<std::string>{"user_name=ROOT", "password=574168"}));
  EXPECT_FALSE(engine.scriptFailed);
  EXPECT_EQ(engine.currentCatalogueKey, "");
}

TEST_F(SchemaEngineTest, AbsentCredentialsStayEmpty) {
  catalogue_.SetStoredCredentials(nullptr, nullptr);
  SchemaEngine engine(RealFileSystem());
  EXPECT_EQ(engine.catalogue.Params(), (std::vector<std::string>{"USER NAME=", "PASSWORD="}));
}

TEST_F(SchemaEngineTest, WrongCredentialsFailWithTheDriversText) {
  const std::string user = ScrambleStoredPassword("cat_" + catalogue_.database(), 4);
  const std::string password = ScrambleStoredPassword("wrong", 2);
  catalogue_.SetStoredCredentials(&user, &password);
  SchemaEngine engine(RealFileSystem());
  const AliasDatabaseError e = test::ExpectError<AliasDatabaseError>([&] { engine.catalogue.Open(); });
  EXPECT_NE(e.Message().find("Access denied"), std::string::npos) << e.Message();
  EXPECT_EQ(e.Message().find("wrong"), std::string::npos) << "the password is not shown";
  EXPECT_FALSE(engine.catalogue.Connected());
}

TEST_F(SchemaEngineTest, ColumnExistsAsksTheSystemTablesAndLeavesNoTransaction) {
  const auto file = Company("LOJA1", "0001");
  SchemaEngine& engine = Engine();
  engine.companyDatabase.SetDatabaseName(file.string());
  engine.companyDatabase.Open();
  EXPECT_TRUE(engine.ColumnExists("n", "log"));
  EXPECT_TRUE(engine.ColumnExists("VERSAO", "VERSAO"));
  EXPECT_FALSE(engine.ColumnExists("MES", "TOTAL_FAT"));
  EXPECT_FALSE(engine.ColumnExists("N", "VERSAO"));
  EXPECT_FALSE(engine.probeTransaction.InTransaction());
  engine.companyDatabase.Close();
}

TEST_F(SchemaEngineTest, NoDatabaseTickedOpensNothing) {
  UpdatePlan plan;
  plan.databases = {{"MISSING", "", DatabaseKind::kHeadOffice, false},
                    {"ALSO_MISSING", "", DatabaseKind::kBranch, false}};
  Run(TickedDatabases(plan));
  EXPECT_TRUE(view_.positions.empty());
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Engine().companyDatabase.DatabaseName(), "");
  EXPECT_FALSE(Engine().scriptFailed);
}

TEST_F(SchemaEngineTest, DatabaseWithoutVersionTableGetsItAndEveryReleasedScript) {
  const auto file = Company("LOJA1", "");
  catalogue_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE T1 (A INTEGER);");  // DDL alone
  catalogue_.AddScript("LUMOMATRIZ", "0002", "INSERT INTO T1 VALUES (1);\r\n" + Mark("0002"));
  catalogue_.AddScript("LUMOMATRIZ", "0003", Mark("not released"), "N");
  catalogue_.AddScript("LUMOFILIAIS", "0004", Mark("other key"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  EXPECT_EQ(view_.positions, (std::vector<int>{50, 100, 100}));
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0002"});
  EXPECT_EQ(Log(file), std::vector<std::string>{"0002"});
  EXPECT_EQ(Column(file, "SELECT A FROM T1"), std::vector<std::string>{"1"});
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Engine().currentCatalogueKey, "");
  EXPECT_FALSE(Engine().scriptFailed);
}

TEST_F(SchemaEngineTest, EmptyVersionTableAppliesEverythingAndWritesNoRow) {
  const auto file = Company("FAB1", "-");
  catalogue_.AddScript("LUMOFABRICA", "0001", Mark("1"));
  catalogue_.AddScript("LUMOFABRICA", "0002", Mark("2"));
  Run(Ticked(DatabaseKind::kFactory, {"FAB1"}));
  EXPECT_TRUE(Versao(file).empty());
  // The update changed no row, so the next run applies them all again.
  Run(Ticked(DatabaseKind::kFactory, {"FAB1"}));
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "2", "1", "2"}));
}

TEST_F(SchemaEngineTest, NoPendingScriptLeavesTheVersionUnwritten) {
  const auto file = Company("FOLHA1", "0005");
  catalogue_.AddScript("LUMOFOLHA", "0005", Mark("already applied"));
  catalogue_.AddScript("LUMOFOLHA", "0004", Mark("older"));
  Run(Ticked(DatabaseKind::kPayroll, {"FOLHA1"}));
  EXPECT_EQ(view_.positions, std::vector<int>{100});
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0005"});
  EXPECT_TRUE(Log(file).empty());  // no script ran, the trigger never fired
}

TEST_F(SchemaEngineTest, ProgressOfThreeAndOfEightScripts) {
  struct Case {
    int scripts;
    std::vector<int> positions;
  } cases[] = {
      {3, {33, 67, 100, 100}},
      {8, {12, 25, 38, 50, 62, 75, 88, 100, 100}},
  };
  for (const Case& c : cases) {
    const std::string alias = "LOJA" + std::to_string(c.scripts);
    const auto file = Company(alias, "0");
    catalogue_.RunSql("DELETE FROM scripts;");
    std::vector<std::string> marks;
    for (int i = 1; i <= c.scripts; ++i) {
      const std::string version = "000" + std::to_string(i);
      catalogue_.AddScript("LUMOFILIAIS", version, Mark(version));
      marks.push_back(version);
      marks.push_back("versao " + version);
    }
    view_.positions.clear();
    Run(Ticked(DatabaseKind::kBranch, {alias}));
    EXPECT_EQ(view_.positions, c.positions) << c.scripts;
    EXPECT_EQ(Log(file), marks);  // in version order, the version written after each
  }
}

// A failed script whose report cannot be saved ends the run; the failure is
// noted all the same, and the company database is closed.
TEST_F(SchemaEngineTest, AFailedScriptThatCannotBeSavedEndsTheRunWithTheFailureNoted) {
  Company("LOJA1", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
  SchemaEngineView view;
  view.saveFailedScript = [](std::vector<std::string>&, const std::string&, const std::string&) {
    throw Error("Cannot create file.");
  };
  EXPECT_THROW(Engine().Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view), Error);
  EXPECT_TRUE(Engine().scriptFailed);
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Engine().currentCatalogueKey, "");
}

TEST_F(SchemaEngineTest, SecondOfThreeFailingIsSavedAndCountsAsApplied) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  catalogue_.AddScript("LUMOMATRIZ", "0002", Mark("2a") + "INSERT INTO NO_SUCH_TABLE VALUES (1);\n" + Mark("2b"));
  catalogue_.AddScript("LUMOMATRIZ", "0003", Mark("3"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));

  EXPECT_TRUE(Engine().scriptFailed);
  EXPECT_EQ(view_.positions, (std::vector<int>{33, 67, 100}));
  // The data before the failing statement are committed; the third script
  // never ran; the version is the failed script's, written after each one.
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001", "2a", "versao 0002"}));
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0002"});

  // Each script that ran was reported as it ended, the failed one with the
  // saved error.
  ASSERT_EQ(view_.applied.size(), 2u);
  EXPECT_EQ(view_.applied[0].entry, "M-LOJA1");
  EXPECT_EQ(view_.applied[0].alias, "LOJA1");
  EXPECT_EQ(view_.applied[0].version, "0001");
  EXPECT_TRUE(view_.applied[0].ok);
  EXPECT_EQ(view_.applied[0].error, "");
  EXPECT_EQ(view_.applied[1].version, "0002");
  EXPECT_FALSE(view_.applied[1].ok);

  ASSERT_EQ(view_.failures.size(), 1u);
  const RecordingView::Failure& failure = view_.failures[0];
  EXPECT_EQ(view_.applied[1].error, failure.message);
  EXPECT_EQ(failure.entry, "M-LOJA1");
  EXPECT_NE(failure.message.find("NO_SUCH_TABLE"), std::string::npos) << failure.message;
  EXPECT_EQ(failure.fileName, "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");
  std::vector<std::string> expected = {"/* ERRO: ", " "};
  expected.push_back(failure.message);
  for (const char* line : {" ", ".....  */", " ", "INSERT INTO LOG VALUES ('2a');",
                           "INSERT INTO NO_SUCH_TABLE VALUES (1);", "INSERT INTO LOG VALUES ('2b');"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(ReadBytes(work_.path() / failure.fileName), FailedScriptBytes(expected));
}

// A script longer than the stage runs from lines is read from the
// catalogue's text as it runs: its statements run in order, and when one
// fails the script is saved with its lines as run.
TEST_F(SchemaEngineTest, ALongScriptRunsFromTheCatalogueTextAndIsSavedAsRun) {
  const auto file = Company("LOJA1", "0");
  std::vector<std::string> lines = {Mark("before"), "/* a long comment"};
  const std::string commentLine(99, '-');
  while (lines.size() < 60000) lines.push_back(commentLine);  // about 6 MiB
  for (const char* line : {"*/", "INSERT INTO LOG VALUES ('after');", "commit work;",
                           "INSERT INTO NO_SUCH_TABLE VALUES (1);", "INSERT INTO LOG VALUES ('never');"}) {
    lines.push_back(line);
  }
  lines[0].pop_back();  // Mark's own line break
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  catalogue_.AddScript("LUMOFILIAIS", "0001", text);
  catalogue_.AddScript("LUMOFILIAIS", "0002", Mark("2"));
  Run(Ticked(DatabaseKind::kBranch, {"LOJA1"}));

  EXPECT_EQ(Log(file), (std::vector<std::string>{"before", "after", "versao 0001"}));
  ASSERT_EQ(view_.failures.size(), 1u);
  const RecordingView::Failure& failure = view_.failures[0];
  EXPECT_NE(failure.message.find("NO_SUCH_TABLE"), std::string::npos) << failure.message;
  std::vector<std::string> expected = {"/* ERRO: ", " ", failure.message, " ", ".....  */", " "};
  lines[lines.size() - 3] = " ";  // the line that held COMMIT WORK, as run
  expected.insert(expected.end(), lines.begin(), lines.end());
  EXPECT_EQ(ReadBytes(work_.path() / failure.fileName), FailedScriptBytes(expected));
}

// Each pending script runs the text of the first catalogue row of its
// version, released or not, however the texts are read: a version released
// twice runs the first row's text twice; a row not released between them
// does not run.
TEST_F(SchemaEngineTest, EachScriptRunsTheTextOfTheFirstRowOfItsVersion) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOFILIAIS", "0001", Mark("1"));
  catalogue_.AddScript("LUMOFILIAIS", "0002", Mark("2"), "N");
  catalogue_.AddScript("LUMOFILIAIS", "0003", Mark("3"));
  catalogue_.AddScript("LUMOFILIAIS", "0004", Mark("4a"));
  catalogue_.AddScript("LUMOFILIAIS", "0004", Mark("4b"));
  catalogue_.AddScript("LUMOFILIAIS", "0005", Mark("5"));
  catalogue_.AddScript("LUMOFILIAIS", "0006", Mark("6"));
  Run(Ticked(DatabaseKind::kBranch, {"LOJA1"}));
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001", "3", "versao 0003", "4a", "versao 0004", "4a",
                                                 "versao 0004", "5", "versao 0005", "6", "versao 0006"}));
}

TEST_F(SchemaEngineTest, CommitWorkInLowerCaseBecomesABlankLine) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOFILIAIS", "0001", Mark("before") + "commit work;\r\n" + Mark("after"));
  Run(Ticked(DatabaseKind::kBranch, {"LOJA1"}));
  EXPECT_EQ(Engine().scriptRunner.Script(),
            (std::vector<std::string>{"INSERT INTO LOG VALUES ('before');", " ", "INSERT INTO LOG VALUES ('after');"}));
  EXPECT_EQ(Log(file), (std::vector<std::string>{"before", "after", "versao 0001"}));
  EXPECT_FALSE(Engine().scriptFailed);
}

TEST_F(SchemaEngineTest, TwoDatabasesFailingInTheSameSecondGiveTwoFiles) {
  const auto matriz = Company("LOJA1", "0");
  const auto filial = Company("LOJA2", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", "INSERT INTO NOWHERE1 VALUES (1);");
  catalogue_.AddScript("LUMOFILIAIS", "0001", "INSERT INTO NOWHERE VALUES (1);");
  std::vector<DatabasePlan> ticked = Ticked(DatabaseKind::kHeadOffice, {"LOJA1"});
  ticked.push_back({"LOJA2", "LOJA2.fdb", DatabaseKind::kBranch, true});
  Run(ticked);
  ASSERT_EQ(view_.failures.size(), 2u);
  EXPECT_EQ(view_.failures[0].fileName, "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");
  EXPECT_EQ(view_.failures[1].fileName, "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 F-LOJA2.TXT");
  for (const auto& failure : view_.failures) EXPECT_TRUE(std::filesystem::exists(work_.path() / failure.fileName));
  EXPECT_EQ(Versao(matriz), std::vector<std::string>{"0001"});
  EXPECT_EQ(Versao(filial), std::vector<std::string>{"0001"});
}

TEST_F(SchemaEngineTest, VersionsAreComparedAsTextByTheCatalogue) {
  const auto file = Company("LOJA1", "9");
  catalogue_.AddScript("LUMOMATRIZ", "10", Mark("10"));
  catalogue_.AddScript("LUMOMATRIZ", "91", Mark("91"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  EXPECT_EQ(Log(file), (std::vector<std::string>{"91", "versao 91"}));
  EXPECT_EQ(Versao(file), std::vector<std::string>{"91"});
}

TEST_F(SchemaEngineTest, TheDatabasesVersionIsNeverPartOfTheCatalogueStatement) {
  // Spliced into the statement, this version would select every released
  // script of every key; bound, it is just a text above all of them.
  const auto file = Company("LOJA1", "9' or '1");
  catalogue_.AddScript("LUMOFABRICA", "0001", Mark("other key"));
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("older"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  EXPECT_TRUE(Log(file).empty());
  EXPECT_EQ(view_.positions, std::vector<int>{100});
}

TEST_F(SchemaEngineTest, AnErrorOutsideTheScriptsEndsTheRunWithTheConnectionClosed) {
  const auto second = Company("LOJA2", "0");
  catalogue_.AddCompanyAlias("LOJA1", (work_.path() / "missing.fdb").string());
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  EXPECT_THROW(Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1", "LOJA2"})), FirebirdError);
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Engine().currentCatalogueKey, "");
  EXPECT_FALSE(Engine().scriptFailed);
  EXPECT_TRUE(Log(second).empty());  // the rest of the run did not take place

  // A later run starts afresh.
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA2"}));
  EXPECT_EQ(Versao(second), std::vector<std::string>{"0001"});
}

// A statement that the script language rejects fails its script as a
// statement the server rejects does: saved with the splitter's error,
// nothing after it runs, the version stops at that script.
TEST_F(SchemaEngineTest, ARejectedStatementFailsItsScript) {
  struct Case {
    const char* name;
    std::string rejected;
    std::string message;  // the saved error: the splitter's, then the statement
  };
  const Case cases[] = {
      {"unknown word", "RECREATE TABLE T (A INTEGER);\n", "Invalid statement\r\nRECREATE TABLE T (A INTEGER)"},
      {"commit of two words", "COMMIT TRANSACTION;\n", "Invalid statement\r\nCOMMIT TRANSACTION"},
      {"unclosed comment", "/* never closed\n", "Invalid Comment"},
      {"missing include", "INPUT 'nada.sql';\n",
       "Cannot open file \"nada.sql\". O sistema não pode encontrar o arquivo especificado.\r\nINPUT 'nada.sql'"_cp1252},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.reset();
    std::filesystem::remove(work_.path() / "LOJA1.fdb");
    const auto file = Company("LOJA1", "0");
    catalogue_.RunSql("DELETE FROM scripts");
    catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("before") + c.rejected + Mark("after"));
    catalogue_.AddScript("LUMOMATRIZ", "0002", Mark("next"));
    view_ = {};
    Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));

    EXPECT_TRUE(Engine().scriptFailed);
    EXPECT_EQ(Log(file), (std::vector<std::string>{"before", "versao 0001"}));
    EXPECT_EQ(Versao(file), std::vector<std::string>{"0001"});
    ASSERT_EQ(view_.failures.size(), 1u);
    EXPECT_EQ(view_.failures[0].message, c.message);
    const std::string saved = ReadBytes(work_.path() / view_.failures[0].fileName);
    EXPECT_EQ(saved.rfind("/* ERRO: \r\n \r\n" + c.message + "\r\n", 0), 0u) << saved;
    std::filesystem::remove(work_.path() / view_.failures[0].fileName);
  }
}

// The pending scripts as the run would apply them, read without writing:
// no version table (taken to be at the version the run would create it
// with, and not created), an empty one, a version among the scripts'.
TEST_F(SchemaEngineTest, PendingScriptsAreReadWithoutWritingAnything) {
  struct Case {
    const char* version;  // as Company makes it
    std::vector<std::string> pending;
  } cases[] = {
      {"", {"0001", "0002", "10", "9"}},
      {"-", {"0", "0001", "0002", "10", "9"}},
      {"0002", {"10", "9"}},
      {"9", {}},
  };
  catalogue_.AddScript("LUMOFILIAIS", "9", Mark("9"));
  catalogue_.AddScript("LUMOFILIAIS", "0002", Mark("2"));
  catalogue_.AddScript("LUMOFILIAIS", "10", Mark("10"));
  catalogue_.AddScript("LUMOFILIAIS", "0001", Mark("1"));
  catalogue_.AddScript("LUMOFILIAIS", "0", Mark("0"));
  catalogue_.AddScript("LUMOFILIAIS", "0003", Mark("not released"), "N");
  catalogue_.AddScript("LUMOMATRIZ", "0004", Mark("other key"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string alias = "LOJA" + std::to_string(++n);
    const auto file = Company(alias, c.version);
    const std::vector<std::string> tablesBefore =
        Column(file, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1");
    const std::vector<std::string> versionBefore =
        std::string(c.version).empty() ? std::vector<std::string>{} : Versao(file);

    EXPECT_EQ(Engine().PendingScripts("F-" + alias), c.pending);

    EXPECT_EQ(Column(file, "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
              tablesBefore);
    if (!std::string(c.version).empty()) {
      EXPECT_EQ(Versao(file), versionBefore);
    }
    EXPECT_TRUE(Log(file).empty());
    EXPECT_FALSE(Engine().companyDatabase.Connected());
    EXPECT_EQ(Engine().currentCatalogueKey, "");
  }
  EXPECT_TRUE(view_.applied.empty());
  EXPECT_FALSE(Engine().scriptFailed);
}

// A database that does not open: the error is raised, and the engine is
// left closed for the next call.
TEST_F(SchemaEngineTest, PendingScriptsOfADatabaseThatDoesNotOpenRaiseAndLeaveItClosed) {
  catalogue_.AddCompanyAlias("LOJA1", (work_.path() / "missing.fdb").string());
  EXPECT_THROW(Engine().PendingScripts("F-LOJA1"), FirebirdError);
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Engine().currentCatalogueKey, "");
  EXPECT_FALSE(std::filesystem::exists(work_.path() / "missing.fdb"));
}

// Ends the catalogue connection's session on the server, as the server ends
// one left idle beyond its wait_timeout while the program waits.
void DropSession(AliasDatabase& catalogue) {
  const AliasDatabase::Result session = catalogue.Run("SELECT CONNECTION_ID()", {});
  KillMariadbSession(session.rows.at(0).at(0).value());
}

// The server closed the idle catalogue connection while the program waited:
// the stage opens it again and runs the scripts.
TEST_F(SchemaEngineTest, ACatalogueConnectionDroppedWhileIdleIsOpenedAgain) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  DropSession(Engine().catalogue);

  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));

  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001"}));
  EXPECT_TRUE(Engine().catalogue.Connected());
  EXPECT_FALSE(Engine().scriptFailed);
}

// Dropped, and refused when opened again: the error leaves the run before the
// company database is touched (no version table is made).
TEST_F(SchemaEngineTest, ACatalogueThatCannotBeOpenedAgainChangesNothing) {
  const auto file = Company("LOJA1", "");
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  DropSession(Engine().catalogue);
  Engine().catalogue.Params()[1] = "PASSWORD=not-the-password";

  EXPECT_THROW(Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"})), AliasDatabaseError);

  EXPECT_FALSE(Engine().catalogue.Connected());
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_TRUE(Log(file).empty());
  EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='VERSAO'"),
            std::vector<std::string>{"0"});
}

// ------------------------------------------------------------ support's view

// A preview's reading of a database: its version and its last runs, newest
// first, without creating the history table where there is none.
TEST_F(SchemaEngineTest, DatabaseStateReadsTheVersionAndTheLastRunsWithoutWriting) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  const std::string tables = "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1";
  const std::vector<std::string> tablesBefore = Column(file, tables);

  SchemaEngine::DatabaseState state = Engine().ReadDatabaseState("M-LOJA1", 3);
  EXPECT_EQ(state.currentVersion, std::optional<std::string>("0"));
  EXPECT_TRUE(state.recentRuns.empty());
  EXPECT_EQ(state.pending, std::vector<std::string>{"0001"});
  EXPECT_EQ(Column(file, tables), tablesBefore);  // no VERSAO_HISTORICO made
  EXPECT_FALSE(Engine().companyDatabase.Connected());

  for (const char* version : {"0002", "0003", "0004"}) catalogue_.AddScript("LUMOMATRIZ", version, Mark(version));
  catalogue_.AddScript("LUMOMATRIZ", "0005", Mark("5a") + "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
  catalogue_.AddScript("LUMOMATRIZ", "0006", Mark("6"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  const std::vector<std::string> logAfterRun = Log(file);

  state = Engine().ReadDatabaseState("M-LOJA1", 3);
  EXPECT_EQ(state.currentVersion, std::optional<std::string>("0005"));
  ASSERT_EQ(state.recentRuns.size(), 3u);
  const std::string versions[] = {"0005", "0004", "0003"};
  const std::string outcomes[] = {kRunFailed, kRunSucceeded, kRunSucceeded};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(state.recentRuns[i].version, versions[i]);
    EXPECT_EQ(state.recentRuns[i].outcome, outcomes[i]);
    EXPECT_EQ(state.recentRuns[i].machine, MachineName());
    EXPECT_EQ(state.recentRuns[i].ended.size(), 19u) << state.recentRuns[i].ended;  // dd/mm/yyyy hh:mm:ss
  }
  EXPECT_EQ(state.recentRuns[0].statements, 1);
  EXPECT_EQ(state.pending, std::vector<std::string>{"0006"});
  EXPECT_EQ(Log(file), logAfterRun);
  EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM VERSAO_HISTORICO"), std::vector<std::string>{"5"});
}

// The saved failed script that blocks later runs, read back with its
// database: the file names the database, the history the script, its
// committed statements, and VERSAO what it holds. A file saved by an earlier
// updater with its origin line is read by that line; a database that is gone
// still names the file.
TEST_F(SchemaEngineTest, ABlockingScriptIsReadBackWithWhatItsDatabaseSays) {
  const auto file = Company("LOJA1", "0");
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  catalogue_.AddScript("LUMOMATRIZ", "0002",
                       Mark("2a") + "CREATE TABLE T2 (A INTEGER);\n" + Mark("2b") +
                           "INSERT INTO NO_SUCH_TABLE VALUES (1);\n" + Mark("2c"));
  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  ASSERT_EQ(view_.failures.size(), 1u);
  const std::string name = view_.failures[0].fileName;
  const std::string tables = "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1";
  const std::vector<std::string> tablesBefore = Column(file, tables);
  const std::vector<std::string> historyBefore = Column(file, "SELECT RESULTADO || COMANDOS FROM VERSAO_HISTORICO");
  const DatabaseLogin login{"ROOT", "x"};

  BlockingScript script = InspectBlockingScript(name, login);
  EXPECT_EQ(script.origin.entry, "M-LOJA1");
  EXPECT_EQ(script.origin.version, "");
  EXPECT_EQ(script.databaseError, "");
  EXPECT_EQ(script.storedVersion, std::optional<std::string>("0002"));
  ASSERT_TRUE(script.lastRun.has_value());
  EXPECT_EQ(script.lastRun->outcome, kRunFailed);
  EXPECT_EQ(script.lastRun->statements, 3);  // 2a, the table, 2b
  const std::vector<std::string> expected = {
      "O script 0002 do banco LOJA1 falhou: 3 comandos dele foram gravados (VERSAO_HISTORICO), o restante não."_cp1252,
      "VERSAO do banco LOJA1 já está em 0002: o script que falhou conta como aplicado e não roda de novo."_cp1252,
      "O suporte deve concluir ou desfazer o restante do script 0002 antes de apagar " + name + "."};
  EXPECT_EQ(BlockingScriptAdvice(script), expected);
  // Reading it wrote nothing.
  EXPECT_EQ(Column(file, tables), tablesBefore);
  EXPECT_EQ(Column(file, "SELECT RESULTADO || COMANDOS FROM VERSAO_HISTORICO"), historyBefore);
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001", "2a", "2b", "versao 0002"}));

  // With the origin line of an earlier updater under the error header.
  const std::string saved = ReadBytes(work_.path() / name);
  std::string bytes = saved;
  const std::string header = " \r\n.....  */\r\n \r\n";
  ASSERT_NE(bytes.find(header), std::string::npos);
  bytes.insert(bytes.find(header) + header.size(), "/* BANCO M-LOJA1 SCRIPT 0002 */\r\n");
  std::ofstream(work_.path() / name, std::ios::binary | std::ios::trunc) << bytes;
  script = InspectBlockingScript(name, login);
  EXPECT_EQ(script.origin.version, "0002");
  EXPECT_EQ(BlockingScriptAdvice(script), expected);

  // The database is gone: said, and the file (as saved) still names itself;
  // the script's version was in the history (and is in the run log).
  std::ofstream(work_.path() / name, std::ios::binary | std::ios::trunc) << saved;
  std::filesystem::remove(file);
  script = InspectBlockingScript(name, login);
  EXPECT_NE(script.databaseError, "");
  const std::vector<std::string> lines = BlockingScriptAdvice(script);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Não foi possível ler o banco de dados LOJA1 ("_cp1252, 0), 0u) << lines[0];
  EXPECT_EQ(lines[2], "O suporte deve concluir ou desfazer o restante do script antes de apagar " + name + ".");
}

}  // namespace
}  // namespace vanta::test
