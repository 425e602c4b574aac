#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "installation/run_report.h"

// Sends run reports to the catalogue's table atualizacoes
// (fleet/atualizacoes.sql) over MariaDB Connector/C, as the catalogue is
// reached everywhere else (the alias's SERVER NAME, DATABASE NAME, PORT and
// SOCKET lines; texts in latin1), one INSERT IGNORE a report with its values
// bound to a prepared statement: a report that already reached the server
// (its answer lost) is not stored twice. Connecting, reading and writing
// each give up after one second, so that a catalogue that does not answer
// costs a run about a second. Never raises.
namespace vanta {

// Where the catalogue is and who connects: the alias's parameter lines and
// the store's catalogue user (unscrambled).
struct CatalogueLogin {
  std::vector<std::string> aliasParams;
  std::string user;
  std::string password;
};

// Lets another thread cut a sending (SendRunReports) short. Thread-safe.
class SendingStop {
 public:
  // No report is inserted after this; a connection that waits for the
  // catalogue is shut down, so that the sender's wait ends at once. A report
  // whose insert was under way may still be stored by the server.
  void Stop();

  // For the sender: whether Stop was called; the connection's socket while
  // it may be waited on (false, and nothing noted, when already stopped);
  // none any longer, before the socket is closed.
  bool Stopped();
  bool Attach(int socket);
  void Detach();

 private:
  std::mutex lock_;
  bool stopped_ = false;  // guarded by lock_
  int socket_ = -1;       // guarded by lock_
};

// Inserts `reports` in order and returns how many of them, from the first,
// are stored; it stops at the first that cannot be (the catalogue is down,
// refuses the user, lacks the table), once `budget` has passed, and when
// `stop` is stopped. An alias whose TYPE is not MYSQL stores nothing.
std::size_t SendRunReports(const CatalogueLogin& login, const std::vector<RunReport>& reports,
                           std::chrono::milliseconds budget, SendingStop& stop);

}  // namespace vanta
