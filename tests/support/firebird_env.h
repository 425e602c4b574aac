#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Embedded Firebird for tests: database files in temporary folders, opened
// in-process by the client library (no server).
namespace vanta::test {

// Points FIREBIRD_LOCK at a folder of this test process (once; later calls
// do nothing), so that test runs share no lock files. Call it before the
// first database access; the functions below call it themselves.
void UseProcessFirebirdLock();

// The user that creates the test databases and their objects: the program's
// default Firebird user (setting FirebirdUser). Embedded access ignores
// passwords but checks SQL privileges, so the program's connection can use
// everything the set-up made.
inline constexpr const char* kFirebirdTestUser = "ROOT";

// Creates the database file `file` (which must not exist) with the SQL
// dialect `dialect` (1 or 3), owned by `user`, and runs `setupSql` in it
// (statements ended by ";"; a final COMMIT is added). Uses isql-fb, so it
// does not depend on the program's own database layer. Raises
// std::runtime_error with isql's output on failure.
void CreateFirebirdDatabase(const std::filesystem::path& file, int dialect, const std::string& setupSql = "",
                            const std::string& user = kFirebirdTestUser);

// Runs `script` with isql-fb in the database `file` as `user` and returns
// isql's output; stops at the first error and raises std::runtime_error.
std::string RunIsql(const std::filesystem::path& file, const std::string& script,
                    const std::string& user = kFirebirdTestUser);

// Runs a database command-line client: args[0] (found on PATH) with the other
// arguments, standard input read from `input` (none when empty). Returns its
// standard output and error together. Raises std::runtime_error with that
// output when it cannot start or exits with a status other than 0.
std::string RunClientProgram(const std::vector<std::string>& args, const std::filesystem::path& input = {});

}  // namespace vanta::test
