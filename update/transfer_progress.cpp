/*
 * Turns the FTP client's status and work notifications into texts and gauge values for a
 * TransferProgressView. Status picks a fixed text for most states. WorkBegin stamps the start time
 * and clears the rate. Each Work call recomputes the counter, rate, elapsed time and gauge from
 * the byte count and the size read through the size source. WorkEnd shows the direction and the
 * full size.
 */
#include "update/transfer_progress.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

#include "update/number_format.h"

namespace vanta {

namespace {

constexpr const char* kWholeNumber = "##,###,##0";
constexpr const char* kRate = "0.00 KB/s";

// The state hsStatusText has no fixed text, so null makes Status show the text that came with the
// event.
const char* PanelText(ConnectionStatus status) {
  switch (status) {
    case hsResolving:
      return "Resolvendo..";
    case hsConnecting:
      return "Conectando..";
    case hsConnected:
      return "Conectado ao Servidor FTP! Aguarde..";
    case hsDisconnecting:
      return "Desconectando..";
    case hsDisconnected:
      return "Desconectado!";
    case ftpTransfer:
      return "Transferindo..";
    case ftpReady:
      return "Lendo...";
    case ftpAborted:
      return "Abortado!";
    case hsStatusText:
      break;
  }
  return nullptr;  // the text delivered with the event
}

// The gauge position for `count` bytes of `size`: 100 / size * count,
// truncated; 0 when the size is 0 (nothing to divide by).
int GaugePercent(std::uint32_t size, std::int64_t count) {
  // With a size of 2048 and a count of 1024, this gives 100 / 2048 * 1024 = 50. Results beyond the
  // int range are clamped to INT_MAX or INT_MIN before the cast.
  if (size == 0) return 0;
  const double percent = 100.0 / size * static_cast<double>(count);
  if (percent >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (percent <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(percent);
}

}  // namespace

TransferProgress::TransferProgress(TransferProgressView& view, SizeSource transferSize, Clock now)
    : view_(view), transfer_size_(std::move(transferSize)), now_(std::move(now)) {}

void TransferProgress::Status(ConnectionStatus status, const std::string& text) {
  const char* fixed = PanelText(status);
  view_.SetStatusPanelText(fixed ? fixed : text);
  // On disconnect the gauge is reset to 0 of 100, shown and coloured yellow.
  if (status == hsDisconnected) {
    view_.SetGaugeProgress(0);
    view_.SetGaugeMaxValue(100);
    view_.SetGaugeVisible(true);
    view_.SetGaugeForeColor(clYellow);
    view_.RepaintGauge();
  }
  view_.RepaintWindow();
}

// The announced maximum is not used; the size always comes from the size source.
void TransferProgress::WorkBegin(WorkMode, std::int64_t) {
  transfer_start_ = now_();
  transfer_rate_ = 0.0;
}

void TransferProgress::Work(WorkMode, std::int64_t count) {
  const std::uint32_t size = SizeInBytes();
  // Integer division, so 1500 bytes shows as 1 Kb.
  const std::uint32_t totalKB = size / 1024;

  // The elapsed time's time of day. A clock set back since the start gives
  // no elapsed time rather than a day's worth.
  const double elapsedDays = now_().value - transfer_start_.value;
  // Only the time-of-day parts of the difference are used: 0.5 days gives 12 hours, so secs is
  // 43200.
  const DateTimeParts elapsed = DecodeDateTime(DateTime{elapsedDays > 0 ? elapsedDays : 0.0});
  const int secs = elapsed.hour * 3600 + elapsed.minute * 60 + elapsed.second;
  const double elapsedSeconds = secs + elapsed.millisecond / 1000.0;

  const std::int64_t doneKB = count / 1024;
  view_.SetCounterLabel("Transferidos: " + FormatFloat(kWholeNumber, static_cast<double>(doneKB)) + " Kb de " +
                        FormatFloat(kWholeNumber, totalKB) + " Kb");

  std::string timeText;
  if (elapsedSeconds > 0) {
    // 204800 bytes in 2 seconds gives 100 KB/s. While no time has elapsed, the rate keeps its
    // previous value and the time text stays empty.
    transfer_rate_ = static_cast<double>(count) / 1024 / elapsedSeconds;
    char clock[40];
    // "%2d" pads with spaces, not zeros: 65 seconds prints " 0: 1: 5".
    std::snprintf(clock, sizeof clock, "%2d:%2d:%2d", secs / 3600, secs / 60 % 60, secs % 60);
    timeText = std::string("Tempo de download ") + clock;
  }
  view_.SetStatusLabel("Taxa de Transferencia: " + FormatFloat(kRate, transfer_rate_) + "; " + timeText);

  view_.ProcessPendingMessages();
  view_.SetGaugeProgress(GaugePercent(size, count));
}

void TransferProgress::WorkEnd(WorkMode mode) {
  if (mode == wmRead) view_.SetStatusLabel("Download!!");
  if (mode == wmWrite) view_.SetStatusLabel("Upload!!");
  // The final counter shows the whole size from the size source, not the last count received.
  view_.SetCounterLabel("Transferidos: " + FormatFloat(kWholeNumber, SizeInBytes() / 1024) + " Kb");
}

}  // namespace vanta
