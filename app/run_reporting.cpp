#include "app/run_reporting.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "database/report_sender.h"
#include "installation/report_queue.h"
#include "platform/aliases.h"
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

void Deliver(const RunLog& log, int exitStatus, bool mayKeep) {
  const Sender sender = StoreSender();
  const std::optional<RunReport> report =
      log.report().Finish(sender.store, MachineName(), InstallationFolder(), exitStatus);
  if (!report) return;
  const ReportQueue queue(RealFileSystem(), kReportQueueFile);
  std::vector<RunReport> reports = mayKeep ? queue.Load() : std::vector<RunReport>{};
  const bool hadQueue = !reports.empty();
  reports.push_back(*report);
  const std::size_t sent = SendRunReports(sender.login, reports, kReportingBudget);
  if (!mayKeep || (!hadQueue && sent == reports.size())) return;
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
