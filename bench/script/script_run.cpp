// One side of the runner benchmark, as a whole process: runs a script file
// against an embedded Firebird database with the program's script runner,
// as isql-fb -i does, then commits what the script left pending.
//   script_run DATABASE SCRIPT_FILE
// The file is read as the statements are needed, as isql-fb reads it.
// Exit status 0 when the whole script ran, 1 with the error on stderr.
#include <cstdio>
#include <exception>

#include "bench/script/script_lines.h"
#include "database/firebird_database.h"
#include "schema/script_runner.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: script_run DATABASE SCRIPT_FILE\n");
    return 2;
  }
  try {
    vanta::FirebirdDatabase database;
    vanta::FirebirdTransaction transaction;
    database.SetDatabaseName(argv[1]);
    database.Params() = {"user_name=ROOT"};
    database.SetSQLDialect(3);
    database.SetDefaultTransaction(&transaction);
    database.Open();
    vanta::ScriptRunner script{vanta::RealFileSystem()};
    bool rejected = false;
    script.OnParseError = [&](vanta::ScriptRunner&, const std::string& error, const std::string&, int line) {
      std::fprintf(stderr, "line %d: %s\n", line, error.c_str());
      rejected = true;
    };
    script.SetDatabase(&database);
    script.SetTransaction(&transaction);
    script.SetScriptReader(ScriptFileReader(argv[2]), ScriptFileSize(argv[2]));
    script.Execute();
    if (transaction.InTransaction()) transaction.Commit();
    database.Close();
    return rejected ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
