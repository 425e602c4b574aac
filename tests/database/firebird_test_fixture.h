#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {

// A fresh embedded database file per test and a connection set up as the
// program's own: user ROOT, SQL dialect 1, a default transaction.
class FirebirdTest : public ::testing::Test {
 protected:
  void MakeDatabase(int dialect, const std::string& setupSql = "") {
    file_ = dir_.path() / "test.fdb";
    CreateFirebirdDatabase(file_, dialect, setupSql);
    db_.SetDatabaseName(file_.string());
    db_.Params() = {"user_name=ROOT", "password=574168"};
    db_.SetSQLDialect(1);
    db_.SetDefaultTransaction(&tr_);
  }

  // Count of rows of `table`, read by isql (a client apart from this layer);
  // the connection must be closed (embedded access locks the file).
  int IsqlCount(const std::string& table) {
    std::string out = RunIsql(file_, "SET HEADING OFF;\nSELECT COUNT(*) FROM " + table + ";\n");
    return std::stoi(out.substr(out.find_first_not_of(" \r\n")));
  }

  TempDir dir_;
  std::filesystem::path file_;
  FirebirdDatabase db_;
  FirebirdTransaction tr_;
};

}  // namespace vanta::test
