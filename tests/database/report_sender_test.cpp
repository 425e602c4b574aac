/*
 * Tests SendRunReports against the test run's MariaDB server: it builds run reports, sends them
 * under a catalogue login (alias parameters, user, password) and reads the atualizacoes table
 * back. Each fixture test gets its own catalogue database, created in the constructor and dropped
 * in the destructor. The cases check every column and that a resent report is not stored twice.
 * They also check logins under which nothing is stored, a stop from another thread while another
 * session holds the table, and a listener that accepts a connection but never answers.
 */
#include "database/report_sender.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mysql.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/catalogue_fixture.h"
#include "tests/support/mariadb_env.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

using namespace std::chrono_literals;

// Fills every column with fixed values and leaves only the store to the caller. Release is left
// unset, so the first row of the first test shows NULL there.
RunReport Report(const std::string& store) {
  RunReport r;
  // A fresh id per call; the first test resends a report with the same id to show that it is
  // stored once.
  r.id = NewReportId();
  r.store = store;
  r.machine = "CAIXA1";
  r.folder = "C:\\Lumo\\Filial";
  // Seconds, 42 apart; the expected rows print them as datetimes 42 seconds apart.
  r.start = 1'800'000'000;
  r.end = 1'800'000'042;
  r.mode = "janela";
  r.result = "contactar";
  r.exitStatus = 2;
  // Larger than 4294967295, so the column must hold more than 32 bits for 9000000000 to come back
  // unchanged.
  r.bytes = 9'000'000'000;
  r.programs = "Tecelo.exe 2026-12-10 10:00";
  r.databases = "LOJA LUMOFILIAIS 0002";
  // Holds a non-ASCII character, so the round trip through the latin1 session is checked byte for
  // byte.
  r.error = "O script 0002 falhou: tabela já existe"_cp1252;
  return r;
}

// Each test works in a database of its own, so rows from one test never reach another.
class ReportSenderTest : public ::testing::Test {
 protected:
  ReportSenderTest() {
    const test::MariadbServer& server = test::TestMariadbServer();
    test::CreateCatalogueDatabase(database_);
    login_ = {
        {"TYPE=MYSQL", "SERVER NAME=127.0.0.1", "PORT=" + std::to_string(server.port), "DATABASE NAME=" + database_},
        server.user,
        server.password};
  }
  // Runs even when an assertion ends the test early, so no test database is left behind.
  ~ReportSenderTest() override { test::RunMariadbSql("DROP DATABASE IF EXISTS " + database_); }

  // SET NAMES latin1 makes the server return text in the same single-byte form the _cp1252
  // expectations are written in. The result has one line per row, tab-separated columns and NULL
  // for null values.
  std::string Select(const std::string& sql) const {
    return test::RunMariadbSql("SET NAMES latin1;\n" + sql, database_);
  }

  std::string database_ = test::UniqueMariadbDatabaseName();
  CatalogueLogin login_;
  // Stop() is called only in the lock test; every other send runs to the end.
  SendingStop stop_;
};

TEST_F(ReportSenderTest, InsertsEachReportOnceWithEveryColumn) {
  RunReport first = Report("LOJA 1");
  RunReport second = Report("LOJA 2");
  // The second report has a release and no error, so each of the two nullable columns shows NULL
  // once across the two rows.
  second.release = 42;
  second.error.reset();
  ASSERT_EQ(SendRunReports(login_, {first, second}, 1000ms, stop_), 2u);
  // The folder's backslashes come back doubled in the tab-separated output, hence four backslashes
  // per separator in the C++ literal.
  EXPECT_EQ(Select("SELECT relatorio, loja, maquina, pasta, inicio, fim, modo, resultado, codigo_saida,"
                   " publicacao, bytes, programas, bancos, erro FROM atualizacoes ORDER BY id"),
            first.id +
                "\tLOJA 1\tCAIXA1\tC:\\\\Lumo\\\\Filial\t2027-01-15 08:00:00\t2027-01-15 08:00:42\tjanela\tcontactar"
                "\t2\tNULL\t9000000000\tTecelo.exe 2026-12-10 10:00\tLOJA LUMOFILIAIS 0002"
                "\tO script 0002 falhou: tabela já existe\n"_cp1252 +
                second.id +
                "\tLOJA 2\tCAIXA1\tC:\\\\Lumo\\\\Filial\t2027-01-15 08:00:00\t2027-01-15 08:00:42\tjanela\tcontactar"
                "\t2\t42\t9000000000\tTecelo.exe 2026-12-10 10:00\tLOJA LUMOFILIAIS 0002\tNULL\n");
  // A report whose answer was lost comes again: it is not stored twice.
  ASSERT_EQ(SendRunReports(login_, {second, Report("LOJA 3")}, 1000ms, stop_), 2u);
  // Three rows, not four: the resent second report was not inserted again, yet it still counted
  // toward the 2 returned.
  EXPECT_EQ(Select("SELECT loja FROM atualizacoes ORDER BY id"), "LOJA 1\nLOJA 2\nLOJA 3\n");
}

// Each case must return 0 and leave the table empty.
TEST_F(ReportSenderTest, StoresNothingWhereItCannot) {
  struct Case {
    const char* label;
    std::vector<std::string> alias;
    std::string password;
  };
  const test::MariadbServer& server = test::TestMariadbServer();
  // The first case reuses the fixture's alias, so only the password differs. The second reaches
  // the server through its socket but names the mysql system database, which has no atualizacoes
  // table.
  const Case cases[] = {
      {"wrong password", login_.aliasParams, "nao-e-esta"},
      {"no table",
       {"TYPE=MYSQL", "SERVER NAME=localhost", "SOCKET=" + server.socket, "DATABASE NAME=mysql"},
       server.password},
      {"not a MariaDB alias", {"TYPE=INTRBASE", "SERVER NAME=C:\\Dados\\LOJA.FDB"}, server.password},
      {"nobody listens", {"TYPE=MYSQL", "SERVER NAME=localhost", "SOCKET=/nonexistent/mysqld.sock"}, server.password},
  };
  for (const Case& c : cases) {
    // Labels a failing expectation with the case it came from.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SendRunReports({c.alias, server.user, c.password}, {Report("LOJA")}, 1000ms, stop_), 0u);
  }
  // Checked once after all cases, so a row stored by any of them fails the test.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM atualizacoes"), "0\n");
}

// An insert that the server holds (another session keeps the table locked)
// ends as soon as another thread stops the sending, before the read
// time-out (a second), and nothing more is inserted; the process is not ended by a
// write to the shut connection.
TEST_F(ReportSenderTest, AStopEndsAnInsertThatTheServerHolds) {
  // A second session, opened with the C client library, takes a write lock on the table so that
  // the sender's insert waits on the server.
  const test::MariadbServer& server = test::TestMariadbServer();
  MYSQL* holder = mysql_init(nullptr);
  ASSERT_NE(mysql_real_connect(holder, "127.0.0.1", server.user.c_str(), server.password.c_str(), database_.c_str(),
                               static_cast<unsigned>(server.port), nullptr, 0),
            nullptr)
      << mysql_error(holder);
  ASSERT_EQ(mysql_query(holder, "LOCK TABLES atualizacoes WRITE"), 0) << mysql_error(holder);
  // Stops the sending 200 ms after the send starts, while the insert is held.
  std::thread stopper([this] {
    std::this_thread::sleep_for(200ms);
    stop_.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  // The time-out passed is 60000 ms, so finishing under 1000 ms can only come from the stop.
  EXPECT_EQ(SendRunReports(login_, {Report("LOJA"), Report("LOJA 2")}, 60'000ms, stop_), 0u);
  const auto took = std::chrono::steady_clock::now() - start;
  // Joined before the lock is released, so the stop has certainly happened while the insert was
  // held.
  stopper.join();
  // Releases the lock and closes the holding session before the fixture's destructor drops the
  // database.
  mysql_query(holder, "UNLOCK TABLES");
  mysql_close(holder);
  EXPECT_LT(took, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // Once the lock is released the held insert may still complete on the server, so one row is
  // allowed; the second report must not be stored.
  EXPECT_LE(std::stoi(Select("SELECT COUNT(*) FROM atualizacoes")), 1);
}

// A catalogue that takes the connection and never answers: sending gives up
// after about a second (the bound leaves room for a loaded machine; a
// sender that waited for an answer would hang for good).
TEST(ReportSenderTimeTest, ACatalogueThatDoesNotAnswerCostsAboutASecond) {
  // A bare loopback socket that listens but never accepts. The kernel completes the client's
  // connection, but no server greeting ever comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address has port 0, so the system picks a free port; getsockname reads it back for the
  // login.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // User and password are arbitrary: the exchange never gets far enough to check them.
  const CatalogueLogin login{
      {"TYPE=MYSQL", "SERVER NAME=127.0.0.1", "PORT=" + std::to_string(ntohs(address.sin_port)), "DATABASE NAME=x"},
      "loja",
      "senha"};
  SendingStop stop;
  const auto start = std::chrono::steady_clock::now();
  // A 1000 ms time-out; the 2500 ms bound below leaves room for a loaded machine.
  EXPECT_EQ(SendRunReports(login, {Report("LOJA")}, 1000ms, stop), 0u);
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(listener);
  EXPECT_LT(took, 2500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

}  // namespace
}  // namespace vanta
