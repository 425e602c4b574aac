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
#include "schema/schema_engine.h"

namespace vanta {
namespace {

constexpr const char* kCatalogueAlias = "Check";

// The catalogue and the store's user as the settings give them; what cannot
// be read stays empty (sending then fails and the report is kept).
CatalogueLogin StoreCatalogueLogin() {
  CatalogueLogin login;
  try {
    login.aliasParams = GetAliasParams(kCatalogueAlias);
    const Settings settings = LoadSettings();
    login.user = DecodeStoredPassword(settings.catalogueUser.value_or(""));
    login.password = DecodeStoredPassword(settings.cataloguePassword.value_or(""));
  } catch (const std::exception&) {
    // Kept for a later run.
  }
  return login;
}

std::string InstallationFolder() {
  std::error_code ignored;
  return ProgramName(std::filesystem::current_path(ignored));
}

void Deliver(const RunReport& report, bool mayKeep) {
  const ReportQueue queue(RealFileSystem(), kReportQueueFile);
  std::vector<RunReport> reports = mayKeep ? queue.Load() : std::vector<RunReport>{};
  const bool hadQueue = !reports.empty();
  reports.push_back(report);
  const std::size_t sent = SendRunReports(StoreCatalogueLogin(), reports, kReportingBudget);
  if (!mayKeep || (!hadQueue && sent == reports.size())) return;
  reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(sent));
  queue.Keep(reports);
}

}  // namespace

void DeliverRunReport(const RunLog& log, int exitStatus, const std::string& store, bool mayKeep) {
  try {
    const std::optional<RunReport> report = log.report().Finish(store, MachineName(), InstallationFolder(), exitStatus);
    if (report) Deliver(*report, mayKeep);
  } catch (const std::exception&) {
    // Reporting never fails a run.
  }
}

}  // namespace vanta
