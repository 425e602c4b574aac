/*
 * Creates a MariaDB client handle and sets the connect and read/write timeouts and the latin1
 * character set before connecting with the host, database, socket and port taken from the alias
 * parameters. On failure it copies the driver's message and closes the handle, so the caller gets
 * either an open connection or nullptr.
 */
#include "database/mariadb_connect.h"

#include <cstdlib>

#include "platform/aliases.h"
#include "platform/strings.h"

namespace vanta {

MYSQL* ConnectMariadb(const std::vector<std::string>& aliasParams, const std::string& user, const std::string& password,
                      MariadbTimeouts timeouts, std::string& error) {
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) {
    error = "Out of memory";
    return nullptr;
  }
  // The options apply only when set before mysql_real_connect; the whole seconds go to the driver
  // as unsigned.
  const unsigned connectSeconds = static_cast<unsigned>(timeouts.connect.count());
  const unsigned readWriteSeconds = static_cast<unsigned>(timeouts.readWrite.count());
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &readWriteSeconds);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &readWriteSeconds);
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "latin1");
  const std::string host = Trim(ParamValue(aliasParams, "SERVER NAME"));
  const std::string database = Trim(ParamValue(aliasParams, "DATABASE NAME"));
  const std::string socket = Trim(ParamValue(aliasParams, "SOCKET"));
  const std::string port = Trim(ParamValue(aliasParams, "PORT"));
  // Empty values go as nullptr or 0, so the library uses its defaults. The port is read with atoi,
  // so text that is not a number gives 0.
  if (!mysql_real_connect(mysql, host.empty() ? nullptr : host.c_str(), user.c_str(), password.c_str(),
                          database.empty() ? nullptr : database.c_str(),
                          port.empty() ? 0U : static_cast<unsigned>(std::atoi(port.c_str())),
                          socket.empty() ? nullptr : socket.c_str(), 0)) {
    // The message is copied before mysql_close frees the handle that holds it.
    error = mysql_error(mysql);
    mysql_close(mysql);
    return nullptr;
  }
  return mysql;
}

}  // namespace vanta
