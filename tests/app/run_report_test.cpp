// The report every run leaves in the catalogue's table atualizacoes, on real
// parts: the run without a window in process, the run's MariaDB server, a
// pyftpdlib update server, embedded Firebird company databases.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mysql.h>

#include "app/exit_status.h"
#include "app/run_reporting.h"
#include "app/unattended_run.h"
#include "installation/report_queue.h"
#include "platform/host_path.h"
#include "platform/store_identity.h"
#include "tests/support/installation_fixture.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

using Row = std::map<std::string, std::string>;

constexpr const char* kColumns[] = {"relatorio", "loja",         "maquina",    "pasta", "inicio",    "fim",    "modo",
                                    "resultado", "codigo_saida", "publicacao", "bytes", "programas", "bancos", "erro"};

// A value the client printed as HEX(): its bytes; "NULL" stays.
std::string FromHex(const std::string& hex) {
  if (hex == "NULL") return hex;
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(line);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

// Every row of atualizacoes in `database`, in the order they came, column by
// column; the times as seconds since the epoch (read as UTC).
std::vector<Row> ReportRows(const std::string& database) {
  std::string columns;
  for (const char* column : kColumns) {
    const std::string name(column);
    const bool time = name == "inicio" || name == "fim";
    // CONCAT makes a number its text (HEX of a number is the number in hex).
    columns += std::string(columns.empty() ? "" : ", ") + "HEX(CONCAT(" +
               (time ? "TIMESTAMPDIFF(SECOND, '1970-01-01', " + name + ")" : name) + "))";
  }
  const std::string out = test::RunMariadbSql("SELECT " + columns + " FROM atualizacoes ORDER BY id", database);
  std::vector<Row> rows;
  for (const std::string& line : Split(out, '\n')) {
    const std::vector<std::string> fields = Split(line, '\t');
    Row row;
    for (std::size_t i = 0; i < std::size(kColumns) && i < fields.size(); ++i) row[kColumns[i]] = FromHex(fields[i]);
    rows.push_back(row);
  }
  return rows;
}

void WriteWholeFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

std::time_t Seconds(const std::string& text) { return static_cast<std::time_t>(std::stoll(text)); }

std::time_t NowSeconds() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

// Forwards the first connection it accepts on a loopback port to the run's
// MariaDB server, then accepts no other: a later connection waits unanswered
// in the queue, as with a catalogue that went away without a word.
class OneSessionRelay {
 public:
  OneSessionRelay() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
      throw std::runtime_error("relay: no loopback port");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneSessionRelay() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : {listener_, stop_[0], stop_[1]}) ::close(fd);
  }
  OneSessionRelay(const OneSessionRelay&) = delete;
  OneSessionRelay& operator=(const OneSessionRelay&) = delete;

  int port() const { return port_; }

 private:
  // Waits for `fd` or the stop request; false on the stop request.
  bool Wait(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && fds[1].revents == 0;
  }

  void Serve() {
    if (!Wait(listener_)) return;
    const int client = ::accept(listener_, nullptr, nullptr);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(test::TestMariadbServer().port));
    if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      Copy(client, server);
    ::close(client);
    ::close(server);
  }

  // Both ways, until either side or the stop request ends it.
  void Copy(int a, int b) const {
    char buffer[16384];
    for (;;) {
      pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 3, -1) <= 0 || fds[2].revents != 0) return;
      for (int side = 0; side < 2; ++side) {
        if (fds[side].revents == 0) continue;
        const ssize_t got = ::read(fds[side].fd, buffer, sizeof buffer);
        if (got <= 0 || ::write(fds[1 - side].fd, buffer, static_cast<std::size_t>(got)) != got) return;
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.server().AddRar("grupex", "Grupex.rar", {{"Grupex.exe", "new Grupex.exe"}}, test::LocalMinute(4, 9, 7));
    inst_.server().AddRar("filiais", "Tecelo.rar", {{"Tecelo.exe", "new Tecelo.exe"}}, test::LocalMinute(4, 10, 30));
    inst_.WriteFile("Grupex.exe", "old Grupex.exe");
    inst_.WriteFile("C:\\Lumo\\Filial\\Tecelo.exe", "old Tecelo.exe");
    inst_.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
    inst_.AddEmpresas("MULTLUMO", {{2, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
    inst_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CAIXA (ID INTEGER);\r\n");
    inst_.AddSettingLines("\"StoreId\"=\"Loja Centro 042\"\r\n");
  }

  int Run() {
    std::ostringstream out, err;
    UnattendedOptions options;
    options.programVersion = "9.9.9";
    const int status = RunUnattended(options, out, err);
    said_ = out.str() + err.str();
    return status;
  }

  std::vector<Row> Rows() const { return ReportRows(inst_.catalogue()); }

  // The row every report of this installation has, whatever the run did.
  void ExpectStoreColumns(const Row& row, std::time_t before, std::time_t after) const {
    EXPECT_EQ(row.at("relatorio").size(), 32u);
    EXPECT_EQ(row.at("relatorio").find_first_not_of("0123456789abcdef"), std::string::npos) << row.at("relatorio");
    EXPECT_EQ(row.at("loja"), "Loja Centro 042");
    EXPECT_EQ(row.at("maquina"), MachineName());
    EXPECT_EQ(row.at("pasta"), ProgramName(inst_.workingFolder()));
    EXPECT_EQ(row.at("modo"), "sem-janela");
    EXPECT_LE(before, Seconds(row.at("inicio")));
    EXPECT_LE(Seconds(row.at("inicio")), Seconds(row.at("fim")));
    EXPECT_LE(Seconds(row.at("fim")), after);
  }

  // Runs once, expecting `status`, and returns the report that run left (the
  // newest row), checked for what every report of this installation holds.
  Row RunAndReport(int status) {
    const std::time_t before = NowSeconds();
    EXPECT_EQ(Run(), status) << said_;
    const std::time_t after = NowSeconds();
    const std::vector<Row> rows = Rows();
    if (rows.size() != ++reports_) {
      ADD_FAILURE() << rows.size() << " reports instead of " << reports_;
      return {};
    }
    ExpectStoreColumns(rows.back(), before, after);
    return rows.back();
  }

  void ReplaceCheckAlias(const std::string& lines) const {
    const fs::path file = inst_.prefix() / "aliases.ini";
    std::string text = test::ReadWholeFile(file);
    const std::size_t start = text.find("[Check]\n");
    const std::size_t end = text.find("\n[", start + 1);
    text.replace(start, end == std::string::npos ? std::string::npos : end + 1 - start, "[Check]\n" + lines);
    WriteWholeFile(file, text);
  }

  test::UpdateInstallation inst_;
  std::string said_;
  std::size_t reports_ = 0;
};

// What a run that did everything reports: the programs with their archives'
// times, the scripts with their databases, the bytes fetched.
TEST_F(RunReportTest, ASuccessfulRunReportsWhatItInstalledAndApplied) {
  const Row row = RunAndReport(kExitSuccess);
  EXPECT_EQ(row.at("resultado"), "sucesso");
  EXPECT_EQ(row.at("codigo_saida"), "0");
  EXPECT_EQ(row.at("publicacao"), "NULL");
  const std::uintmax_t bytes = fs::file_size(inst_.server().Folder("grupex") / "Grupex.rar") +
                               fs::file_size(inst_.server().Folder("filiais") / "Tecelo.rar");
  EXPECT_EQ(row.at("bytes"), std::to_string(bytes));
  const std::string fourDaysAgo = FormatDateTime("yyyy-mm-dd", FromUnixTime(test::LocalMinute(4, 0, 0)));
  EXPECT_EQ(row.at("programas"), "Grupex.exe " + fourDaysAgo + " 09:07; Tecelo.exe " + fourDaysAgo + " 10:30");
  EXPECT_EQ(row.at("bancos"), "LOJA_FILIAL LUMOFILIAIS 0001");
  EXPECT_EQ(row.at("erro"), "NULL");
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / kReportQueueFile));
}

// A run that failed or was stopped reports its result, its status and its
// first error; what it did before stays in the report.
struct FailureCase {
  const char* label;
  void (*prepare)(test::UpdateInstallation&);
  int status;
  const char* result;
  const char* programs;
  const char* databases;
  const char* error;  // part of the first error
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

void BreakTheBranchesArchive(test::UpdateInstallation& inst) {
  fs::remove(inst.server().Folder("filiais") / "Tecelo.rar");
  fs::create_directory(inst.server().Folder("filiais") / "Tecelo.rar");
}

void AddAFailingScript(test::UpdateInstallation& inst) {
  inst.AddScript("LUMOFILIAIS", "0002", "CREATE TABLE CAIXA (ID INTEGER);\r\n");  // made by 0001 already
}

class RunReportFailureTest : public RunReportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunReportFailureTest, ReportsTheResultTheStatusAndTheFirstError) {
  const FailureCase& c = GetParam();
  c.prepare(inst_);
  const Row row = RunAndReport(c.status);
  EXPECT_EQ(row.at("resultado"), c.result);
  EXPECT_EQ(row.at("codigo_saida"), std::to_string(c.status));
  EXPECT_EQ(row.at("publicacao"), "NULL");
  EXPECT_TRUE(row.at("programas").starts_with(c.programs)) << row.at("programas");
  EXPECT_EQ(row.at("programas").empty(), std::string(c.programs).empty()) << row.at("programas");
  EXPECT_EQ(row.at("bancos"), c.databases);
  EXPECT_NE(row.at("erro").find(c.error), std::string::npos) << row.at("erro");
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / kReportQueueFile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunReportFailureTest,
    ::testing::Values(FailureCase{"failed_fetch", BreakTheBranchesArchive, kExitRetry, "tente-denovo", "Grupex.exe ",
                                  "", "Falha ao baixar \"Tecelo.rar\": "},
                      FailureCase{"failed_script", AddAFailingScript, kExitContact, "contactar", "Grupex.exe ",
                                  "LOJA_FILIAL LUMOFILIAIS 0001", "CAIXA"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

// A failed fetch names its file once, in the report's error and in the log
// line of the error: the message that the window shows names it already.
TEST_F(RunReportTest, AFailedFetchNamesItsFileOnce) {
  BreakTheBranchesArchive(inst_);
  const Row row = RunAndReport(kExitRetry);
  const std::string named = "Falha ao baixar \"Tecelo.rar\": ";
  EXPECT_TRUE(row.at("erro").starts_with(named)) << row.at("erro");
  EXPECT_EQ(row.at("erro").find(named, 1), std::string::npos) << row.at("erro");
  int failedFetchLines = 0;
  for (const std::string& line : Split(test::ReadWholeFile(inst_.workingFolder() / "VantaUpdate.log"), '\n')) {
    const std::size_t first = line.find("Falha ao baixar");
    if (line.find(" erro ") == std::string::npos || first == std::string::npos) continue;
    ++failedFetchLines;
    EXPECT_EQ(line.find("Falha ao baixar", first + 1), std::string::npos) << line;
  }
  EXPECT_GT(failedFetchLines, 0);
}

// The failed script saved by one run blocks the next: that run reports it
// with what support must know first.
TEST_F(RunReportTest, ABlockedRunReportsWhatBlocksIt) {
  AddAFailingScript(inst_);
  RunAndReport(kExitContact);
  const Row row = RunAndReport(kExitBlocked);
  EXPECT_EQ(row.at("resultado"), "bloqueado");
  EXPECT_EQ(row.at("codigo_saida"), std::to_string(kExitBlocked));
  EXPECT_EQ(row.at("publicacao"), "NULL");
  EXPECT_EQ(row.at("bytes"), "0");
  EXPECT_EQ(row.at("programas"), "");
  EXPECT_EQ(row.at("bancos"), "");
  EXPECT_TRUE(row.at("erro").starts_with("O script 0002 do banco LOJA_FILIAL falhou: ")) << row.at("erro");
}

// The catalogue goes away during a run: its report is kept in the
// installation folder, and the next run sends it first, with its own times,
// then its own.
TEST_F(RunReportTest, AReportThatCannotBeSentIsSentByTheNextRun) {
  {
    const OneSessionRelay relay;
    ReplaceCheckAlias("TYPE=MYSQL\nSERVER NAME=127.0.0.1\nPORT=" + std::to_string(relay.port()) +
                      "\nDATABASE NAME=" + inst_.catalogue() + "\n");
    ASSERT_EQ(Run(), kExitSuccess) << said_;
  }
  EXPECT_EQ(Rows().size(), 0u);
  const fs::path queue = inst_.workingFolder() / kReportQueueFile;
  ASSERT_TRUE(fs::exists(queue));
  const std::vector<RunReport> kept = ParseReportQueue(test::ReadWholeFile(queue));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].result, "sucesso");

  ReplaceCheckAlias(test::MariadbAliasLines(inst_.catalogue()));
  const std::time_t secondStart = NowSeconds();
  ASSERT_EQ(Run(), kExitSuccess) << said_;
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("relatorio"), kept[0].id);
  EXPECT_EQ(Seconds(rows[0].at("inicio")), kept[0].start);
  EXPECT_EQ(Seconds(rows[0].at("fim")), kept[0].end);
  EXPECT_LE(Seconds(rows[0].at("fim")), secondStart);
  EXPECT_NE(rows[0].at("programas"), "");
  EXPECT_LE(secondStart, Seconds(rows[1].at("inicio")));
  EXPECT_NE(rows[1].at("relatorio"), rows[0].at("relatorio"));
  EXPECT_EQ(rows[1].at("programas"), "");  // nothing left to install
  EXPECT_FALSE(fs::exists(queue));
}

// A catalogue that takes the report's connection and then holds its insert
// (another session keeps the table locked): the run waits no longer than the
// reporting budget, the report is already in the queue, and the next run
// sends it, stored once even when the held insert went through meanwhile.
TEST_F(RunReportTest, AnInsertThatHangsCostsTheRunAtMostTheBudgetAndTheReportIsKept) {
  const test::MariadbServer& server = test::TestMariadbServer();
  MYSQL* holder = mysql_init(nullptr);
  ASSERT_NE(mysql_real_connect(holder, "127.0.0.1", server.user.c_str(), server.password.c_str(),
                               inst_.catalogue().c_str(), static_cast<unsigned>(server.port), nullptr, 0),
            nullptr)
      << mysql_error(holder);
  ASSERT_EQ(mysql_query(holder, "LOCK TABLES atualizacoes WRITE"), 0) << mysql_error(holder);
  RunLog log(inst_.workingFolder() / "VantaUpdate.log");
  log.RunStarted("9.9.9", RunMode::kUnattended);
  log.RunEnded(RunOutcome::kSuccess);
  {
    const test::ScopedCurrentDir inWork(inst_.workingFolder());
    const auto start = std::chrono::steady_clock::now();
    DeliverRunReport(log, kExitSuccess, true);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kReportingBudget + std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
  const fs::path queue = inst_.workingFolder() / kReportQueueFile;
  ASSERT_TRUE(fs::exists(queue));
  const std::vector<RunReport> kept = ParseReportQueue(test::ReadWholeFile(queue));
  ASSERT_EQ(kept.size(), 1u);
  mysql_query(holder, "UNLOCK TABLES");
  mysql_close(holder);

  ASSERT_EQ(Run(), kExitSuccess) << said_;
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("relatorio"), kept[0].id);
  EXPECT_NE(rows[1].at("relatorio"), kept[0].id);
  EXPECT_FALSE(fs::exists(queue));
}

}  // namespace
}  // namespace vanta
