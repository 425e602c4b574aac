#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "platform/date_time.h"
#include "schema/failed_script.h"
#include "schema/schema_engine.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

// The schema engine against real servers: a catalogue on the run's MariaDB
// server and embedded Firebird company databases in a temporary folder.
namespace vanta::test {

// What the window would show: the progress positions and the failed scripts,
// saved for real (header, file) without the error window, at a fixed moment.
struct RecordingView {
  struct Failure {
    std::string entry, message, fileName;
  };
  std::vector<int> positions;
  std::vector<Failure> failures;
  std::vector<AppliedScript> applied;

  SchemaEngineView View() {
    SchemaEngineView view;
    view.setProgress = [this](int position) { positions.push_back(position); };
    view.scriptApplied = [this](const AppliedScript& script) { applied.push_back(script); };
    view.saveFailedScript = [this](std::vector<std::string>& lines, const std::string& message,
                                   const std::string& entry) {
      const std::string name =
          WriteFailedScript(RealFileSystem(), lines, message, entry, EncodeDateTime({2026, 12, 7, 3, 45, 12, 0}));
      failures.push_back({entry, message, name});
    };
    return view;
  }
};

// Every company database has a table LOG in which the test scripts leave
// their marks, and a trigger that logs every change of VERSAO.
inline constexpr const char* kCompanySetup = "CREATE TABLE LOG (N VARCHAR(20));\n";
inline constexpr const char* kVersionTable =
    "CREATE TABLE VERSAO (VERSAO VARCHAR(10));\n"
    "SET TERM ^ ;\n"
    "CREATE TRIGGER VERSAO_CHANGED FOR VERSAO AFTER UPDATE AS BEGIN "
    "INSERT INTO LOG VALUES ('versao ' || NEW.VERSAO); END^\n"
    "SET TERM ; ^\n";

class SchemaEngineTest : public ::testing::Test {
 protected:
  // A company database `alias` (dialect 1, as the installation's) behind
  // the alias of the same name; `version` makes its VERSAO table with that
  // row, "-" with no row, "" makes none.
  std::filesystem::path Company(const std::string& alias, const std::string& version) {
    std::string setup = kCompanySetup;
    if (!version.empty()) setup += kVersionTable;
    if (!version.empty() && version != "-") {
      std::string literal;
      for (char c : version) literal += c == '\'' ? std::string("''") : std::string(1, c);
      setup += "INSERT INTO VERSAO VALUES ('" + literal + "');\n";
    }
    std::filesystem::path file = work_.path() / (alias + ".fdb");
    CreateFirebirdDatabase(file, 1, setup);
    catalogue_.AddCompanyAlias(alias, file.string());
    return file;
  }

  // The engine as discovery leaves it: catalogue connection open.
  SchemaEngine& Engine() {
    if (!engine_) {
      engine_ = std::make_unique<SchemaEngine>(RealFileSystem());
      engine_->catalogue.Open();
    }
    return *engine_;
  }

  // Ticked databases of one kind, by alias.
  static std::vector<DatabasePlan> Ticked(DatabaseKind kind, const std::vector<std::string>& aliases) {
    std::vector<DatabasePlan> ticked;
    for (const std::string& alias : aliases) ticked.push_back({alias, alias + ".fdb", kind, true});
    return ticked;
  }

  void Run(const std::vector<DatabasePlan>& ticked) { Engine().Run(ticked, view_.View()); }

  // The values of the one column of `sql` in database `file`, read through a
  // connection of this test (the engine's is closed by then).
  std::vector<std::string> Column(const std::filesystem::path& file, const std::string& sql) {
    FirebirdDatabase db;
    FirebirdTransaction tr(&db);
    db.SetDatabaseName(file.string());
    db.Params() = {"user_name=ROOT", "password=x"};
    db.SetDefaultTransaction(&tr);
    db.Open();
    FirebirdStatement q(&db);
    q.SetSQL(sql);
    std::vector<std::string> values;
    for (q.ExecQuery(); !q.Eof(); q.Next()) values.push_back(q.FieldAsString(0));
    q.Close();
    tr.Rollback();
    return values;
  }
  std::vector<std::string> Log(const std::filesystem::path& file) {
    return Column(file, "SELECT N FROM LOG");  // insertion order in a fresh table
  }
  std::vector<std::string> Versao(const std::filesystem::path& file) {
    return Column(file, "SELECT VERSAO FROM VERSAO");
  }

  static std::string Mark(const std::string& text) { return "INSERT INTO LOG VALUES ('" + text + "');\n"; }

  CatalogueFixture catalogue_;
  TempDir work_;
  ScopedCurrentDir cwd_{work_.path()};
  std::unique_ptr<SchemaEngine> engine_;
  RecordingView view_;
};

}  // namespace vanta::test
