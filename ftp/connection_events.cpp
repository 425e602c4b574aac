/*
 * ConnectionStatusText words a status for display, and ConnectionEvents forwards events to
 * whichever callbacks are set. BeginWork and EndWork nest per mode: only the outermost pair resets
 * the counters and fires OnWorkBegin and OnWorkEnd. DoWork outside any BeginWork is ignored;
 * inside one it reports the running total, not the increment.
 */
#include "ftp/connection_events.h"

namespace vanta {

std::string ConnectionStatusText(ConnectionStatus status, std::string_view argument) {
  switch (status) {
    case hsResolving:
      return "Resolving hostname " + std::string(argument) + ".";
    case hsConnecting:
      return "Connecting to " + std::string(argument) + ".";
    case hsConnected:
      return "Connected.";
    case hsDisconnecting:
      return "Disconnecting.";
    case hsDisconnected:
      return "Disconnected.";
    case hsStatusText:
      return std::string(argument);
    case ftpTransfer:
      return "Starting FTP transfer";
    case ftpReady:
      return "Transfer complete";
    case ftpAborted:
      return "Transfer aborted";
  }
  // Values outside the listed cases fall back to the argument text.
  return std::string(argument);
}

void ConnectionEvents::DoStatus(ConnectionStatus status, const std::string& text) {
  if (OnStatus) OnStatus(status, text);
}

void ConnectionEvents::BeginWork(WorkMode mode, std::int64_t countMax) {
  WorkRecord& w = work_[mode];
  // A nested BeginWork only raises the nesting level, so the outer call's max and total stay in
  // place.
  if (++w.nesting == 1) {
    w.max = countMax;
    w.total = 0;
    if (OnWorkBegin) OnWorkBegin(mode, countMax);
  }
}

void ConnectionEvents::DoWork(WorkMode mode, std::int64_t count) {
  WorkRecord& w = work_[mode];
  if (w.nesting < 1) return;
  w.total += count;
  if (OnWork) OnWork(mode, w.total);
}

void ConnectionEvents::EndWork(WorkMode mode) {
  WorkRecord& w = work_[mode];
  // Fires on the outermost EndWork, before the level drops; an EndWork without a matching
  // BeginWork changes nothing.
  if (w.nesting == 1 && OnWorkEnd) OnWorkEnd(mode);
  if (w.nesting > 0) --w.nesting;
}

}  // namespace vanta
