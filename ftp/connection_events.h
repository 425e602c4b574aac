#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The notifications shared by every object of the TCP layer and the FTP
// client: connection statuses and the progress of data moved.
namespace vanta {

enum ConnectionStatus {
  hsResolving,
  hsConnecting,
  hsConnected,
  hsDisconnecting,
  hsDisconnected,
  hsStatusText,
  ftpTransfer,
  ftpReady,
  ftpAborted,
};

enum WorkMode { wmRead, wmWrite };

// The text that accompanies a status. `argument` fills the "%s" of
// hsResolving (host name), hsConnecting (peer address) and hsStatusText.
// ftpReady has two texts; this gives "Transfer complete".
std::string ConnectionStatusText(ConnectionStatus status, std::string_view argument = {});

using StatusEvent = std::function<void(ConnectionStatus status, const std::string& text)>;
using WorkBeginEvent = std::function<void(WorkMode mode, std::int64_t countMax)>;
using WorkEvent = std::function<void(WorkMode mode, std::int64_t count)>;
using WorkEndEvent = std::function<void(WorkMode mode)>;

class ConnectionEvents {
 public:
  ConnectionEvents() = default;
  virtual ~ConnectionEvents() = default;
  ConnectionEvents(const ConnectionEvents&) = delete;
  ConnectionEvents& operator=(const ConnectionEvents&) = delete;

  // Each is optional. They run synchronously inside the operation that raises
  // them and must not start another operation on the same object.
  StatusEvent OnStatus;
  WorkBeginEvent OnWorkBegin;
  WorkEvent OnWork;
  WorkEndEvent OnWorkEnd;

 protected:
  void DoStatus(ConnectionStatus status, const std::string& text);
  void DoStatus(ConnectionStatus status) { DoStatus(status, ConnectionStatusText(status)); }

  // Work may nest: only the outermost BeginWork/EndWork pair notifies, and
  // DoWork notifies (with the running total) only inside such a pair.
  void BeginWork(WorkMode mode, std::int64_t countMax);
  void DoWork(WorkMode mode, std::int64_t count);
  void EndWork(WorkMode mode);

 private:
  struct WorkRecord {
    int nesting = 0;
    std::int64_t max = 0;
    std::int64_t total = 0;
  };
  WorkRecord work_[2];
};

}  // namespace vanta
