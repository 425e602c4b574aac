/*
 * Stores run reports as rows of a MariaDB table over a short-lived connection, within a time
 * budget, and can be interrupted from another thread. SendRunReports connects only for an alias of
 * TYPE MYSQL and registers the connection's socket with SendingStop. InsertAll then prepares one
 * INSERT IGNORE and executes it for each report in order, ending at the first failure, at the
 * deadline, or on Stop. SendingStop guards its flag and socket with a mutex, and Stop shuts the
 * registered socket so a blocked call returns. The count returned is the number of leading reports
 * stored.
 */
#include "database/report_sender.h"

#include <sys/socket.h>

#include <array>
#include <optional>

#include "database/mariadb_connect.h"
#include "platform/aliases.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// Each driver wait is limited to one second; the overall budget is separate.
constexpr MariadbTimeouts kReportTimeouts{std::chrono::seconds(1), std::chrono::seconds(1)};

constexpr const char* kInsert =
    "INSERT IGNORE INTO atualizacoes (relatorio, loja, maquina, pasta, inicio, fim, modo, resultado,"
    " codigo_saida, publicacao, bytes, programas, bancos, erro)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Must equal the number of placeholders in kInsert and of entries in Values.
constexpr std::size_t kColumns = 14;

// The report's values in the statement's order, as texts (the server
// converts them to the columns' types); nullopt is NULL.
std::array<std::optional<std::string>, kColumns> Values(const RunReport& r) {
  // A report without a release sends NULL; start and end go as UTC date-time text.
  return {r.id,
          r.store,
          r.machine,
          r.folder,
          UtcDateTimeText(r.start),
          UtcDateTimeText(r.end),
          r.mode,
          r.result,
          std::to_string(r.exitStatus),
          r.release ? std::optional<std::string>(std::to_string(*r.release)) : std::nullopt,
          std::to_string(r.bytes),
          r.programs,
          r.databases,
          r.error};
}

// Every value is bound as a string, with the server converting it. The binds point into `values`,
// which lives until the execute returns, so parameters are bound again for each report.
bool Insert(MYSQL_STMT* statement, const RunReport& report) {
  std::array<std::optional<std::string>, kColumns> values = Values(report);
  std::array<MYSQL_BIND, kColumns> binds{};
  std::array<my_bool, kColumns> nulls{};
  for (std::size_t i = 0; i < kColumns; ++i) {
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    nulls[i] = values[i] ? 0 : 1;
    binds[i].is_null = &nulls[i];
    if (values[i]) {
      binds[i].buffer = values[i]->data();
      binds[i].buffer_length = values[i]->size();
    }
  }
  return mysql_stmt_bind_param(statement, binds.data()) == 0 && mysql_stmt_execute(statement) == 0;
}

// Inserts over an open connection; how many were stored.
std::size_t InsertAll(MYSQL* mysql, const std::vector<RunReport>& reports,
                      std::chrono::steady_clock::time_point deadline, SendingStop& stop) {
  MYSQL_STMT* statement = mysql_stmt_init(mysql);
  if (statement == nullptr) return 0;
  std::size_t sent = 0;
  const std::string insert = kInsert;
  if (mysql_stmt_prepare(statement, insert.data(), insert.size()) == 0) {
    // Sending ends at the first failed insert, so `sent` counts only the leading reports stored.
    // Because of INSERT IGNORE, a row that collides with an existing key is not a failure.
    while (sent < reports.size() && std::chrono::steady_clock::now() < deadline && !stop.Stopped() &&
           Insert(statement, reports[sent]))
      ++sent;
  }
  mysql_stmt_close(statement);
  return sent;
}

}  // namespace

// Shutting down the socket makes a blocked read or write in the sending thread fail, so its insert
// fails and the loop ends.
void SendingStop::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  stopped_ = true;
  if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

bool SendingStop::Stopped() {
  std::lock_guard<std::mutex> guard(lock_);
  return stopped_;
}

// Refuses once stopped, so a Stop that came before the connection still prevents any sending.
// Under the lock, Stop either sees the socket or the caller sees the stop.
bool SendingStop::Attach(int socket) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!stopped_) socket_ = socket;
  return !stopped_;
}

void SendingStop::Detach() {
  std::lock_guard<std::mutex> guard(lock_);
  socket_ = -1;
}

std::size_t SendRunReports(const CatalogueLogin& login, const std::vector<RunReport>& reports,
                           std::chrono::milliseconds budget, SendingStop& stop) {
  // An empty list or an alias not of type MYSQL returns 0 without connecting.
  if (reports.empty() || UpperCase(Trim(ParamValue(login.aliasParams, "TYPE"))) != "MYSQL") return 0;
  // The deadline counts from entry, so connection time uses up part of the budget.
  const auto deadline = std::chrono::steady_clock::now() + budget;
  std::string error;
  MYSQL* mysql = ConnectMariadb(login.aliasParams, login.user, login.password, kReportTimeouts, error);
  if (mysql == nullptr) return 0;
  std::size_t sent = 0;
  if (stop.Attach(static_cast<int>(mysql_get_socket(mysql)))) {
    sent = InsertAll(mysql, reports, deadline, stop);
    // The socket is forgotten before mysql_close closes it, so that a late
    // Stop never shuts down a descriptor that has been reused.
    stop.Detach();
  }
  mysql_close(mysql);
  return sent;
}

}  // namespace vanta
