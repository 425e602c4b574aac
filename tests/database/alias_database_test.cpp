/*
 * Exercises AliasDatabase, AliasQuery and AliasDetailTable through named aliases that the layer
 * looks up in an aliases.ini file kept under the directory named by VANTAUPDATE_PREFIX. Each test
 * gets a fresh MariaDB catalogue with one scripts table on the run's shared server, plus an ini
 * whose sections reach it by TCP port and by Unix socket, along with a dead port, an embedded
 * Firebird file and a driver type the layer refuses. Rows are written through AliasQuery itself,
 * so what is read back shows what the layer stored. Engine failures are checked by a substring of
 * the AliasDatabaseError message, because server texts vary.
 */
#include "database/alias_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/support/expect_error.h"
#include "tests/support/firebird_env.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {
namespace {

// A prefix whose aliases.ini names the run's MariaDB server, a server that
// is down, an embedded Firebird database and a driver of another kind.
class AliasDatabaseTest : public ::testing::Test {
 protected:
  // prefix_ is declared before env_, so it is built first and its path is valid here; the reverse
  // destruction order restores the variable before the directory is removed.
  AliasDatabaseTest() : env_("VANTAUPDATE_PREFIX", prefix_.path().string()) {}

  void SetUp() override {
    const MariadbServer& server = TestMariadbServer();
    catalogue_ = UniqueMariadbDatabaseName();
    // Each test gets its own uniquely named catalogue, so tests never see each other's rows;
    // latin1 keeps stored text to one byte per character.
    RunMariadbSql("CREATE DATABASE " + catalogue_ +
                  " CHARACTER SET latin1;\n"
                  "USE " +
                  catalogue_ +
                  ";\n"
                  "CREATE TABLE scripts (programa VARCHAR(20) NOT NULL, versao VARCHAR(10) NOT NULL,"
                  " data DATE, texto MEDIUMTEXT NOT NULL, liberado CHAR(1));\n");
    // Check reaches the catalogue over TCP and CheckSocket over the Unix socket; DOWN points at
    // port 1, where nothing listens; MULTLUMO is a Firebird file given as a Windows path; PARADOX
    // uses driver STANDARD, which Open rejects.
    prefix_.Write("aliases.ini", "[Check]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=" + std::to_string(server.port) +
                                     "\nDATABASE NAME=" + catalogue_ +
                                     "\n"
                                     "[CheckSocket]\nTYPE=MYSQL\nSERVER NAME=localhost\nSOCKET=" +
                                     server.socket + "\nDATABASE NAME=" + catalogue_ +
                                     "\n"
                                     "[DOWN]\nTYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=1\nDATABASE NAME=x\n"
                                     "[MULTLUMO]\nTYPE=INTRBASE\nSERVER NAME=C:\\Dados\\Mult.fdb\n"
                                     "[PARADOX]\nTYPE=STANDARD\nPATH=C:\\\n");
    db_.databaseName = "Sistema_my";
    // The credentials come from the per-run server and are passed as parameter lines, not through
    // aliases.ini.
    db_.Params() = {"USER NAME=" + server.user, "PASSWORD=" + server.password};
  }

  void Insert(const std::string& programa, const std::string& versao, const std::string& texto,
              const std::string& liberado = "S") {
    // Inserted through this layer, so the text arrives byte for byte.
    AliasQuery q(&db_);
    // The four placeholders are bound in order from Params(); liberado defaults to "S", which
    // marks a row as released for the queries below.
    q.SetSQL("insert into scripts (programa, versao, texto, liberado) values (?, ?, ?, ?)");
    q.Params() = {programa, versao, texto, liberado};
    q.ExecSQL();
  }

  TempDir prefix_;
  ScopedEnv env_;
  std::string catalogue_;
  AliasDatabase db_;
};

// Passes only if action throws AliasDatabaseError whose message contains text; any other outcome
// fails the test.
void ExpectEngineError(const std::function<void()>& action, const std::string& text) {
  const AliasDatabaseError e = test::ExpectError<AliasDatabaseError>([&] { action(); });
  EXPECT_NE(e.Message().find(text), std::string::npos) << e.Message();
}

TEST_F(AliasDatabaseTest, CatalogueQueriesWithTheDetailTable) {
  db_.SetAliasName("Check");
  db_.Open();
  // At 70000 bytes the text is longer than a 65535-byte TEXT column can hold, which is why the
  // table uses MEDIUMTEXT.
  const std::string longText = std::string(70000, 'x') + "\r\nlinha com ç\r\n"_cp1252;
  Insert("LUMOMATRIZ", "0013", "script 13");
  Insert("LUMOMATRIZ", "0012", "old");
  Insert("LUMOMATRIZ", "0015", longText);
  Insert("LUMOMATRIZ", "0014", "not released", "N");
  Insert("LUMOFILIAIS", "0020", "other key");
  Insert("LUMOMATRIZ", "0013", "second row of 13");

  // With key LUMOMATRIZ and versao above "0012", the filter keeps 0013, 0015 and the second 0013;
  // it drops 0012 itself, 0014 (liberado N) and the LUMOFILIAIS row, so the count is 3.
  const char* where = " from scripts where programa=? and versao>? and liberado='S' order by versao";
  AliasQuery query3(&db_);
  query3.SetSQL(std::string("select count(*) ct") + where);
  query3.Params() = {"LUMOMATRIZ", "0012"};
  query3.Open();
  EXPECT_EQ(query3.FieldAsInteger("ct"), 3);
  query3.Close();

  AliasQuery query2(&db_);
  query2.SetSQL(std::string("select programa,versao") + where);
  query2.Params() = {"LUMOMATRIZ", "0012"};
  query2.Open();
  AliasDetailTable table2(&db_);
  table2.tableName = "scripts";
  // Each Open of the detail table selects the scripts rows whose programa and versao equal the
  // master query's current row, so it must be reopened after every Next.
  table2.masterFields = "programa;versao";
  table2.masterSource = &query2;
  std::vector<std::string> versions, texts;
  // For both 0013 master rows the detail holds two rows and FieldAsString reads the first, so both
  // entries get "script 13".
  while (!query2.Eof()) {
    table2.Open();
    versions.push_back(query2.FieldAsString("versao"));
    texts.push_back(table2.FieldAsString("texto"));
    table2.Close();
    query2.Next();
  }
  EXPECT_EQ(versions, (std::vector<std::string>{"0013", "0013", "0015"}));
  EXPECT_EQ(texts[0], "script 13");               // the first row of the pair
  EXPECT_EQ(texts[2], longText);                  // read whole, bytes kept
  EXPECT_EQ(query2.FieldAsString("versao"), "");  // past the end
  table2.Open();                                  // a finished master: no rows
  EXPECT_TRUE(table2.IsEmpty());
}

// The Unix socket alias goes through the same query path as the TCP one.
TEST_F(AliasDatabaseTest, BoundValuesAreNeverPartOfTheStatement) {
  db_.SetAliasName("CheckSocket");  // through the Unix socket
  db_.Open();
  Insert("LUMOMATRIZ", "0001", "a");
  AliasQuery q(&db_);
  q.SetSQL("select count(*) ct from scripts where programa=? and versao>?");
  // The value is compared as a string, and "0001" is not greater than "9' or '1'='1", so no row
  // matches; spliced into the SQL, the or clause would have matched the row.
  q.Params() = {"LUMOMATRIZ", "9' or '1'='1"};
  q.Open();
  EXPECT_EQ(q.FieldAsInteger("CT"), 0);
  // Assigning Params() again and calling Open without Close reruns the query with the new values.
  q.Params() = {"LUMOMATRIZ", std::nullopt};  // NULL compares to nothing
  q.Open();
  EXPECT_EQ(q.FieldAsInteger("ct"), 0);
}

TEST_F(AliasDatabaseTest, FieldsOfEmptyResultsAndErrors) {
  db_.SetAliasName("Check");
  db_.Open();
  AliasQuery q(&db_);
  q.SetSQL("select programa, versao, data from scripts");
  q.Open();
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_TRUE(q.Eof());
  // An empty result yields "" and 0 instead of raising, but a column the statement does not select
  // still raises.
  EXPECT_EQ(q.FieldAsString("PROGRAMA"), "");
  EXPECT_EQ(q.FieldAsInteger("versao"), 0);
  ExpectEngineError([&] { q.FieldAsString("texto"); }, "Field 'texto' not found");
  Insert("LUMOFOLHA", "1a", "t");
  q.Open();
  // Insert never sets data, so the new row has NULL there.
  ExpectEngineError([&] { q.FieldAsInteger("versao"); }, "'1a' is not a valid integer value");
  EXPECT_TRUE(q.FieldIsNull("data"));
  q.SetSQL("select * from no_such_table");
  ExpectEngineError([&] { q.Open(); }, "no_such_table");
}

TEST_F(AliasDatabaseTest, AliasChangesOnlyWhileClosed) {
  db_.SetAliasName("Check");
  db_.Open();
  // Renaming is refused only when the name differs from the current one while connected.
  ExpectEngineError([&] { db_.SetAliasName("CheckSocket"); }, "Cannot perform this operation on an open database");
  db_.SetAliasName("Check");  // the same alias: allowed
  AliasQuery q(&db_);
  q.SetSQL("select 1 one");
  q.Open();
  db_.Close();
  EXPECT_FALSE(q.Active());  // closing the database closes its queries
  ExpectEngineError([&] { q.Open(); }, "Database is not open");
  db_.SetAliasName("CheckSocket");
  db_.Open();
  EXPECT_TRUE(db_.Connected());
}

// Every case uses its own AliasDatabase; whichever step fails, the object must stay disconnected.
TEST_F(AliasDatabaseTest, OpeningFailuresAreEngineErrors) {
  struct Case {
    const char* alias;
    std::vector<std::string> params;
    const char* text;
  } cases[] = {
      {"NOPE", {}, "NOPE"},
      {"PARADOX", {}, "Driver 'STANDARD' of alias PARADOX is not supported"},
      {"DOWN", {"USER NAME=vanta", "PASSWORD=x"}, "127.0.0.1"},
      {"Check", {"USER NAME=vanta", "PASSWORD=wrong"}, "Access denied"},
  };
  for (const Case& c : cases) {
    AliasDatabase db;
    db.SetAliasName(c.alias);
    db.Params() = c.params;
    ExpectEngineError([&] { db.Open(); }, c.text);
    EXPECT_FALSE(db.Connected()) << c.alias;
  }
}

TEST_F(AliasDatabaseTest, FirebirdAliasReadsCompanies) {
  // The alias's C:\Dados\Mult.fdb resolves under the prefix's drive_c directory, so the file is
  // created at that place.
  std::filesystem::create_directories(prefix_.path() / "drive_c" / "Dados");
  CreateFirebirdDatabase(prefix_.path() / "drive_c" / "Dados" / "Mult.fdb", 1,
                         "CREATE TABLE EMPRESAS (NUMERO INTEGER, dir_sist VARCHAR(60),"
                         " executa VARCHAR(30), cam_pri VARCHAR(30), LUMO_COM_COR_TAM CHAR(1));\n"
                         "INSERT INTO EMPRESAS VALUES (30, 'C:\\LOJA30', 'Tecelo.exe', 'L30', 'N');\n"
                         "INSERT INTO EMPRESAS VALUES (25, 'C:\\L25', 'Tecelo.exe', 'L25', 'N');\n"
                         "INSERT INTO EMPRESAS VALUES (1, 'C:\\LOJA1\\', 'Tecelo.exe', 'L1', 'N');\n"
                         "INSERT INTO EMPRESAS VALUES (2, 'C:\\LOJA2', 'Tecelo.exe', 'L2', 'S');\n");
  AliasDatabase mult;
  mult.SetAliasName("MULTLUMO");
  mult.databaseName = "SISMULT";
  mult.Params() = {"USERNAME=ROOT", "PASSWORD=574168"};
  mult.Open();
  AliasQuery query1(&mult);
  query1.SetSQL("SELECT * FROM EMPRESAS WHERE NUMERO NOT IN (25,49) AND LUMO_COM_COR_TAM='N' ORDER BY NUMERO");
  query1.Open();
  std::vector<std::string> seen;
  for (; !query1.Eof(); query1.Next()) {
    seen.push_back(query1.FieldAsString("NUMERO") + " " + query1.FieldAsString("dir_sist") + " " +
                   query1.FieldAsString("cam_pri"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 C:\\LOJA1\\ L1", "30 C:\\LOJA30 L30"}));
  query1.SetSQL("SELECT * FROM EMPRESAS WHERE NUMERO = ?");
  // The bound string "99" matches no NUMERO, so the result is empty but not an error.
  query1.Params() = {"99"};
  query1.Open();
  EXPECT_TRUE(query1.IsEmpty());
  query1.SetSQL("SELECT * FROM NOPE");
  ExpectEngineError([&] { query1.Open(); }, "NOPE");
  query1.SetSQL("SELECT COUNT(*) CT FROM EMPRESAS");  // the failure left no transaction behind
  query1.Open();
  EXPECT_EQ(query1.FieldAsInteger("ct"), 4);
}

}  // namespace
}  // namespace vanta::test
