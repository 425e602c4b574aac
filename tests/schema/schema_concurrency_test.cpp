#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/firebird_error.h"
#include "platform/error.h"
#include "platform/windows_1252_literal.h"
#include "schema/schema_engine.h"
#include "schema/script_history.h"
#include "tests/schema/schema_engine_fixture.h"
#include "tests/support/expect_error.h"

// The schema stage beside other programs on the same company database: the
// lock that lets one update at a time work on it, the bounded waits for rows
// and tables that another program holds, and scripts that continue after
// their committed statements when a run was cut.
namespace vanta::test {
namespace {

// A second connection to a company database, as the ERP left open on a
// terminal (or another machine's updater) holds it: its transaction stays
// open until Release.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& file) : transaction_(&database_) {
    database_.SetDatabaseName(file.string());
    database_.Params() = {"user_name=ROOT", "password=x"};
    database_.SetSQLDialect(1);
    database_.SetDefaultTransaction(&transaction_);
    database_.Open();
  }
  void Execute(const std::string& sql) { database_.ExecuteImmediate(sql, transaction_); }
  void Release() {
    if (transaction_.InTransaction()) transaction_.Rollback();
  }

 private:
  FirebirdDatabase database_;
  FirebirdTransaction transaction_;
};

class SchemaConcurrencyTest : public SchemaEngineTest {
 protected:
  void SetUp() override {
    catalogue_.AddSettingLine("\"DatabaseLockTimeoutSeconds\"=dword:00000001");
    catalogue_.AddSettingLine("\"SchemaLockWaitSeconds\"=dword:00000001");
  }

  // The store's database: VERSAO at 0, a table PRODUTOS with one row.
  std::filesystem::path Store() {
    const auto file = Company("LOJA1", "0");
    RunIsql(file,
            "CREATE TABLE PRODUTOS (ID INTEGER, N INTEGER);\nCOMMIT;\n"
            "INSERT INTO PRODUTOS VALUES (1, 1);\nCOMMIT;\n");
    return file;
  }

  // The history, oldest first: "version outcome statements".
  std::vector<std::string> History(const std::filesystem::path& file) {
    return Column(file, "SELECT VERSAO || ' ' || RESULTADO || ' ' || COMANDOS FROM VERSAO_HISTORICO ORDER BY ID");
  }

  // Runs the stage, which must end with an error, and returns the error's text.
  std::string RunExpectingError(const std::vector<DatabasePlan>& ticked, const SchemaEngineView& view) {
    return test::ExpectError<Error>([&] { Engine().Run(ticked, view); }).Message();
  }

  bool SavedScriptExists() {
    for (const auto& entry : std::filesystem::directory_iterator(work_.path())) {
      if (entry.path().filename().string().rfind("SCRIPT_ERRO", 0) == 0) return true;
    }
    return false;
  }
};

// A row held by an open program: the script waits at most the lock timeout,
// then the stage ends with the database named; nothing is saved, the
// version stays before the script and its uncommitted work is undone. The
// next run, with the row free, applies the script once.
TEST_F(SchemaConcurrencyTest, ARowHeldByAnotherProgramEndsTheStageForARetry) {
  const auto file = Store();
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  catalogue_.AddScript("LUMOMATRIZ", "0002", Mark("2a") + "UPDATE PRODUTOS SET N = N + 1 WHERE ID = 1;\n" + Mark("2b"));
  catalogue_.AddScript("LUMOMATRIZ", "0003", Mark("3"));
  OtherProgram erp(file);
  erp.Execute("UPDATE PRODUTOS SET N = 7 WHERE ID = 1");

  const std::string error = RunExpectingError(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view_.View());
  erp.Release();

  EXPECT_EQ(error, DatabaseInUseMessage("LOJA1", "", "0002"));
  EXPECT_FALSE(Engine().scriptFailed);
  EXPECT_TRUE(view_.failures.empty());
  EXPECT_FALSE(SavedScriptExists());
  EXPECT_FALSE(Engine().companyDatabase.Connected());
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0001"});
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001"}));
  EXPECT_EQ(History(file), (std::vector<std::string>{"0001 SUCESSO 1", "0002 INTERROMPIDO 0"}));

  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0003"});
  EXPECT_EQ(Column(file, "SELECT N FROM PRODUTOS"), std::vector<std::string>{"2"});
  EXPECT_EQ(Log(file), (std::vector<std::string>{"1", "versao 0001", "2a", "2b", "versao 0002", "3", "versao 0003"}));
  EXPECT_EQ(History(file),
            (std::vector<std::string>{"0001 SUCESSO 1", "0002 INTERROMPIDO 0", "0002 SUCESSO 3", "0003 SUCESSO 1"}));
}

// A table in use by an open program cannot be dropped: the stage ends with
// the table named, as Firebird names it.
TEST_F(SchemaConcurrencyTest, ATableInUseIsNamedAndNothingIsSaved) {
  const auto file = Store();
  catalogue_.AddScript("LUMOMATRIZ", "0001", "DROP TABLE PRODUTOS;\n");
  OtherProgram erp(file);
  erp.Execute("UPDATE PRODUTOS SET N = 7 WHERE ID = 1");

  const std::string error = RunExpectingError(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view_.View());
  erp.Release();

  EXPECT_EQ(error.rfind("O banco de dados LOJA1 está em uso por outro programa ("_cp1252, 0), 0u) << error;
  EXPECT_NE(error.find("PRODUTOS"), std::string::npos) << error;
  EXPECT_FALSE(SavedScriptExists());
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0"});
  EXPECT_EQ(Column(file, "SELECT N FROM PRODUTOS"), std::vector<std::string>{"1"});
  EXPECT_EQ(History(file), std::vector<std::string>{"0001 INTERROMPIDO 0"});
}

// Cut after its first DDL statement was committed, the script continues
// after it on the next run: the table is not made twice (which would fail
// the script) and the data statement whose transaction was undone runs once.
TEST_F(SchemaConcurrencyTest, AScriptCutPartWayContinuesAfterItsCommittedStatements) {
  const auto file = Store();
  const std::string script =
      "CREATE TABLE CORES (ID INTEGER);\n"
      "INSERT INTO CORES VALUES (1);\n"
      "UPDATE PRODUTOS SET N = N + 1 WHERE ID = 1;\n"
      "CREATE TABLE TAMANHOS (ID INTEGER);\n"
      "INSERT INTO TAMANHOS VALUES (2);\n";
  catalogue_.AddScript("LUMOMATRIZ", "0001", script);
  OtherProgram erp(file);
  erp.Execute("UPDATE PRODUTOS SET N = 7 WHERE ID = 1");
  EXPECT_NE(RunExpectingError(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view_.View()), "");
  erp.Release();
  EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM CORES"), std::vector<std::string>{"0"});
  EXPECT_EQ(History(file), std::vector<std::string>{"0001 INTERROMPIDO 1"});

  Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}));

  EXPECT_FALSE(Engine().scriptFailed);
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0001"});
  EXPECT_EQ(Column(file, "SELECT ID FROM CORES"), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(file, "SELECT ID FROM TAMANHOS"), std::vector<std::string>{"2"});
  EXPECT_EQ(Column(file, "SELECT N FROM PRODUTOS"), std::vector<std::string>{"2"});
  EXPECT_EQ(History(file), (std::vector<std::string>{"0001 INTERROMPIDO 1", "0001 SUCESSO 5"}));
  const std::vector<std::string> last =
      Column(file, "SELECT SHA256 || ' ' || MAQUINA FROM VERSAO_HISTORICO WHERE RESULTADO = 'SUCESSO'");
  EXPECT_EQ(last, std::vector<std::string>{Sha256Hex(script) + " " + MachineName()});
}

// Another update holds the database: the stage waits, telling the front
// end, before it reads or creates anything; when the other one ends, it
// goes on and applies what is still pending. Waiting longer than the
// setting ends the stage with the database named.
TEST_F(SchemaConcurrencyTest, AnotherUpdateOfTheDatabaseIsAwaited) {
  const auto file = Company("LOJA1", "");  // no version table yet
  catalogue_.AddScript("LUMOMATRIZ", "0001", Mark("1"));
  RunIsql(file,
          "CREATE TABLE VERSAO_BLOQUEIO (ID INTEGER NOT NULL PRIMARY KEY, MAQUINA VARCHAR(63), "
          "INICIO TIMESTAMP);\nCOMMIT;\nINSERT INTO VERSAO_BLOQUEIO (ID) VALUES (1);\nCOMMIT;\n");
  auto other = std::make_unique<OtherProgram>(file);
  other->Execute("UPDATE VERSAO_BLOQUEIO SET MAQUINA = 'CAIXA2' WHERE ID = 1");

  std::vector<std::string> waits;
  SchemaEngineView view = view_.View();
  view.waitingForDatabase = [&](const std::string& alias, const std::string& message) {
    waits.push_back(alias + ": " + message);
  };
  EXPECT_EQ(RunExpectingError(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view),
            DatabaseWaitExpiredMessage("LOJA1", std::chrono::seconds(1)));
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits[0], "LOJA1: Aguardando outra atualização do banco de dados LOJA1..."_cp1252);
  EXPECT_EQ(Column(file, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'VERSAO'"),
            std::vector<std::string>{"0"});

  // The other update ends while this one waits.
  waits.clear();
  view.waitingForDatabase = [&](const std::string& alias, const std::string&) {
    waits.push_back(alias);
    other.reset();  // its connection ends: the row is free
  };
  Engine().Run(Ticked(DatabaseKind::kHeadOffice, {"LOJA1"}), view);
  EXPECT_EQ(waits, std::vector<std::string>{"LOJA1"});
  EXPECT_EQ(Versao(file), std::vector<std::string>{"0001"});
  EXPECT_EQ(Log(file), std::vector<std::string>{"1"});
  EXPECT_EQ(Column(file, "SELECT MAQUINA FROM VERSAO_BLOQUEIO"), std::vector<std::string>{MachineName()});
}

}  // namespace
}  // namespace vanta::test
