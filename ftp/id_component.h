#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The notifications shared by every object of the TCP layer and the FTP
// client: connection statuses and the progress of data moved.
namespace vanta {

enum TIdStatus {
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

enum TWorkMode { wmRead, wmWrite };

// The text that accompanies a status. `argument` fills the "%s" of
// hsResolving (host name), hsConnecting (peer address) and hsStatusText.
// ftpReady has two texts; this gives "Transfer complete".
std::string IdStatusText(TIdStatus status, std::string_view argument = {});

using TIdStatusEvent = std::function<void(TIdStatus status, const std::string& text)>;
using TWorkBeginEvent = std::function<void(TWorkMode mode, std::int64_t countMax)>;
using TWorkEvent = std::function<void(TWorkMode mode, std::int64_t count)>;
using TWorkEndEvent = std::function<void(TWorkMode mode)>;

class TIdComponent {
 public:
  TIdComponent() = default;
  virtual ~TIdComponent() = default;
  TIdComponent(const TIdComponent&) = delete;
  TIdComponent& operator=(const TIdComponent&) = delete;

  // Each is optional. They run synchronously inside the operation that raises
  // them and must not start another operation on the same object.
  TIdStatusEvent OnStatus;
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

 protected:
  void DoStatus(TIdStatus status, const std::string& text);
  void DoStatus(TIdStatus status) { DoStatus(status, IdStatusText(status)); }

  // Work may nest: only the outermost BeginWork/EndWork pair notifies, and
  // DoWork notifies (with the running total) only inside such a pair.
  void BeginWork(TWorkMode mode, std::int64_t countMax);
  void DoWork(TWorkMode mode, std::int64_t count);
  void EndWork(TWorkMode mode);

 private:
  struct WorkRecord {
    int nesting = 0;
    std::int64_t max = 0;
    std::int64_t total = 0;
  };
  WorkRecord work_[2];
};

}  // namespace vanta
