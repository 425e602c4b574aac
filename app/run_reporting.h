#pragma once

#include <chrono>

#include "installation/run_log.h"

// The end of every run that is reported (window and unattended; never a
// preview): its report goes to the catalogue's table atualizacoes, after the
// reports that earlier runs could not send (installation/report_queue.h).
// Reporting never fails a run and says nothing: a report that cannot be sent
// (no catalogue, a wrong or lost password, no table) is kept for a later run.
namespace vanta {

// At most this long is spent sending, whatever the catalogue does: the
// reports are kept in the queue first, and what is not sent in time stays
// there for a later run.
inline constexpr std::chrono::milliseconds kReportingBudget{1000};

// Sends the report of the run `log` recorded, ended with `exitStatus`, as
// the store the settings name (StoreIdentity), after the queued ones, oldest
// first. With `mayKeep` (the run holds the installation lock) the queue in
// the working folder is read first and what was not sent is kept in it;
// without it the queue is left alone and a report that cannot be sent is
// dropped. With `mayKeep` the reports are in the queue before sending starts. Nothing happens for a run that is not
// reported. Never raises.
void DeliverRunReport(const RunLog& log, int exitStatus, bool mayKeep);

}  // namespace vanta
