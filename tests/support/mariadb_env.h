#pragma once

#include <string>

// The MariaDB server shared by a test run. It is started and stopped by the
// CTest fixture "mariadb" (tests/support/CMakeLists.txt): a test that uses it
// declares FIXTURES_REQUIRED mariadb, e.g.
//   gtest_discover_tests(my_test PROPERTIES FIXTURES_REQUIRED mariadb)
// The fixture writes <build>/mariadb-fixture/mariadb.env; the environment
// variable VANTA_MARIADB_ENV names another such file.
namespace vanta::test {

struct MariadbServer {
  std::string socket;    // Unix socket path
  int port = 0;          // TCP port on 127.0.0.1
  std::string user;      // a user with every privilege
  std::string password;  // its password (a test-only secret)
};

// The running server; raises std::runtime_error
// naming the file when the fixture did not run (run the test through ctest).
const MariadbServer& TestMariadbServer();

// Runs `sql` (one or more statements separated by ";") with the mariadb
// command-line client as root over the socket, optionally in `database`.
// Returns the output in batch form (tab-separated columns, no header).
// Raises std::runtime_error with the client's output on failure.
std::string RunMariadbSql(const std::string& sql, const std::string& database = "");

// Ends the server session `sessionId` (its CONNECTION_ID()) at once, as the
// server ends one left idle beyond its wait_timeout, and returns once the
// session has left the server's process list. Raises std::runtime_error when
// the server refuses, or when the session is still listed after 10 seconds.
void KillMariadbSession(const std::string& sessionId);

// A database name not used before in this test run ("vt_<pid>_<n>"), so that
// tests running side by side against the one server do not meet.
std::string UniqueMariadbDatabaseName();

}  // namespace vanta::test
