#include "app/run_reporting.h"

#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "database/report_sender.h"
#include "installation/report_queue.h"
#include "platform/aliases.h"
#include "platform/background_work.h"
#include "platform/file_system.h"
#include "platform/host_path.h"
#include "platform/settings.h"
#include "platform/store_identity.h"
#include "schema/schema_engine.h"

namespace vanta {
namespace {

constexpr const char* kCatalogueAlias = "Check";

// What the report needs from the settings: where it goes and who sends it.
struct Sender {
  CatalogueLogin login;
  std::string store;
};

// The catalogue, the store's user and the store's identity as the settings
// give them; what cannot be read stays empty (sending then fails and the
// report is kept), and the store is then the computer's name.
Sender StoreSender() {
  Sender sender;
  Settings settings;
  try {
    settings = LoadSettings();
    sender.login.user = DecodeStoredPassword(settings.catalogueUser.value_or(""));
    sender.login.password = DecodeStoredPassword(settings.cataloguePassword.value_or(""));
    sender.login.aliasParams = GetAliasParams(kCatalogueAlias);
  } catch (const std::exception&) {
    // Kept for a later run.
  }
  sender.store = StoreIdentity(settings);
  return sender;
}

std::string InstallationFolder() {
  std::error_code ignored;
  return ProgramName(std::filesystem::current_path(ignored));
}

// Sends `reports` on a background thread and waits for it at most
// `budget`, so that a catalogue that takes the connection and then stalls
// costs the run no more than that. The thread owns its copies; one that is
// not done in time is stopped (its connection shut down) and ends on its
// own (what it stored by then is in the queue too and is not stored twice).
// How many were stored; none when the thread was not done in time.
std::size_t SendWithin(const CatalogueLogin& login, std::vector<RunReport> reports, std::chrono::milliseconds budget) {
  auto stored = std::make_shared<std::promise<std::size_t>>();
  auto stop = std::make_shared<SendingStop>();
  std::future<std::size_t> done = stored->get_future();
  RunInBackground([stored, stop, login, reports = std::move(reports), budget] {
    stored->set_value(SendRunReports(login, reports, budget, *stop));
  });
  if (done.wait_for(budget) == std::future_status::ready) return done.get();
  stop->Stop();
  return 0;
}

void Deliver(const RunLog& log, int exitStatus, bool mayKeep) {
  const Sender sender = StoreSender();
  const std::optional<RunReport> report =
      log.report().Finish(sender.store, MachineName(), InstallationFolder(), exitStatus);
  if (!report) return;
  const ReportQueue queue(RealFileSystem(), kReportQueueFile);
  std::vector<RunReport> reports = mayKeep ? queue.Load() : std::vector<RunReport>{};
  reports.push_back(*report);
  // Kept before it is sent: a power cut or a stall while sending loses
  // nothing, and what reached the server meanwhile is not stored twice.
  if (mayKeep) queue.Keep(reports);
  const std::size_t sent = SendWithin(sender.login, reports, kReportingBudget);
  if (!mayKeep || sent == 0) return;
  reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(sent));
  queue.Keep(reports);
}

}  // namespace

void DeliverRunReport(const RunLog& log, int exitStatus, bool mayKeep) {
  try {
    Deliver(log, exitStatus, mayKeep);
  } catch (const std::exception&) {
    // Reporting never fails a run.
  }
}

}  // namespace vanta
