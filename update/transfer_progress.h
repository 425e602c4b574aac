#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ftp/connection_events.h"
#include "platform/colors.h"
#include "platform/date_time.h"

// The progress of a fetch as the main window shows it, computed apart from
// the window: the window implements TransferProgressView and hands the FTP
// client's notifications, as the update run passes them on, to
// TransferProgress. Nothing here raises or touches the network.

namespace vanta {

// What the progress display writes to on the main window. Texts are
// Windows-1252.
class TransferProgressView {
 public:
  virtual ~TransferProgressView() = default;
  virtual void SetStatusPanelText(const std::string& text) = 0;  // the status bar's panel 0
  virtual void SetStatusLabel(const std::string& text) = 0;      // the rate and time, or the direction
  virtual void SetCounterLabel(const std::string& text) = 0;     // the kilobytes transferred
  virtual void SetGaugeProgress(int progress) = 0;               // kept in range by the gauge
  virtual void SetGaugeMaxValue(int max) = 0;
  virtual void SetGaugeVisible(bool visible) = 0;
  virtual void SetGaugeForeColor(ColorValue color) = 0;
  virtual void RepaintGauge() = 0;
  // A moment, during a transfer, for the window to paint what it held back
  // (at most so often; the rest once a paint is due).
  virtual void ProcessPendingMessages() = 0;
  virtual void RepaintWindow() = 0;
};

// Turns the FTP client's status and work notifications into the main
// window's status texts, transfer counts, rate, elapsed time and gauge.
// TransferSize, the size of the file being fetched, is owned by the window
// and read through `transferSize` at every work event, as an unsigned 32-bit
// number (-1, no size known, reads 4294967295). A size of 0 shows the gauge
// at 0. All calls run on the user-interface thread.
class TransferProgress {
 public:
  using SizeSource = std::function<std::int32_t()>;
  using Clock = std::function<DateTime()>;

  // `view` must outlive this object.
  TransferProgress(TransferProgressView& view, SizeSource transferSize, Clock now = Now);

  void Status(ConnectionStatus status, const std::string& text);
  void WorkBegin(WorkMode mode, std::int64_t announcedMax);
  void Work(WorkMode mode, std::int64_t count);
  void WorkEnd(WorkMode mode);

  // When the current transfer began, and its rate in KB per second.
  DateTime TransferStart() const { return transfer_start_; }
  double TransferRate() const { return transfer_rate_; }

 private:
  std::uint32_t SizeInBytes() const { return static_cast<std::uint32_t>(transfer_size_()); }

  TransferProgressView& view_;
  SizeSource transfer_size_;
  Clock now_;
  DateTime transfer_start_;
  double transfer_rate_ = 0.0;
};

}  // namespace vanta
