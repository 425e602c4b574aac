/*
 * Reads the test server's settings once per process from a key=value file, chosen by
 * VANTA_MARIADB_ENV when set and non-empty and by the built-in path otherwise. SQL runs through
 * the mariadb client as root over the server's socket; session killing and unique database names
 * build on these.
 */
#include "tests/support/mariadb_env.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#ifndef VANTA_MARIADB_ENV_FILE
#define VANTA_MARIADB_ENV_FILE ""
#endif

namespace vanta::test {
namespace {

std::string EnvFile() {
  const char* chosen = std::getenv("VANTA_MARIADB_ENV");
  return chosen && *chosen ? chosen : VANTA_MARIADB_ENV_FILE;
}

MariadbServer Read() {
  std::string file = EnvFile();
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error("no MariaDB test server: " + file +
                             " is missing (run the test through ctest, fixture \"mariadb\")");
  }
  MariadbServer server;
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Lines without "=" are skipped and unknown names ignored; the value is everything after the
    // first "=", and a bad port becomes 0 through atoi.
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "socket") server.socket = value;
    if (name == "port") server.port = std::atoi(value.c_str());
    if (name == "user") server.user = value;
    if (name == "password") server.password = value;
  }
  return server;
}

}  // namespace

const MariadbServer& TestMariadbServer() {
  // If Read throws, the static stays uninitialized and the next call tries again.
  static const MariadbServer server = Read();
  return server;
}

std::string RunMariadbSql(const std::string& sql, const std::string& database) {
  const MariadbServer& server = TestMariadbServer();
  TempDir dir;
  std::filesystem::path script = dir.Write("input.sql", sql);
  // --no-defaults keeps option files from changing the connection; the SQL reaches the client
  // through a script file in a temporary folder that is removed on return.
  std::vector<std::string> args = {"mariadb", "--no-defaults",      "-uroot", "--socket=" + server.socket,
                                   "--batch", "--skip-column-names"};
  if (!database.empty()) args.push_back("--database=" + database);
  return RunClientProgram(args, script);
}

void KillMariadbSession(const std::string& sessionId) {
  RunMariadbSql("KILL CONNECTION " + sessionId);
  const std::string listed = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + sessionId;
  // Batch output without column names makes an empty process list read as "0\n".
  if (!WaitUntil([&] { return RunMariadbSql(listed) == "0\n"; })) {
    throw std::runtime_error("MariaDB session " + sessionId + " is still there after KILL");
  }
}

std::string UniqueMariadbDatabaseName() {
  static std::atomic<int> counter{0};
  // The counter is incremented before use, so the first name in process 1234 is "vt_1234_1".
  return "vt_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace vanta::test
