#pragma once

#include <mysql.h>

#include <chrono>
#include <string>
#include <vector>

// Opens a MariaDB connection as an alias describes it (MariaDB Connector/C):
// SERVER NAME is the host, DATABASE NAME the database, optional PORT and
// SOCKET; texts travel as latin1. For the database layer's own sources (the
// driver's header is private to it).
namespace vanta {

// Whole seconds: the driver counts no finer.
struct MariadbTimeouts {
  std::chrono::seconds connect;
  std::chrono::seconds readWrite;
};

// The connection (the caller closes it with mysql_close), or nullptr with
// the driver's text in `error`.
MYSQL* ConnectMariadb(const std::vector<std::string>& aliasParams, const std::string& user, const std::string& password,
                      MariadbTimeouts timeouts, std::string& error);

}  // namespace vanta
