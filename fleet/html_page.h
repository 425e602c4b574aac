#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_reports.h"
#include "fleet/status_table.h"
#include "update/release_manifest.h"

// The fleet as one self-contained HTML page (UTF-8): the stores' table and
// two charts of the last days, stores per outcome and stores per release,
// one stacked bar a day. Inline CSS and SVG only: no script, no font or
// picture from elsewhere, so it reads the same offline. Every text that
// comes from the reports is escaped.
namespace vanta {

// `utf8` with &, <, >, " and ' as character references.
std::string EscapeHtml(std::string_view utf8);

struct FleetPageContent {
  StatusTable table;               // Windows-1252 cells
  std::vector<DailyCount> counts;  // Windows-1252 texts
  std::optional<std::int64_t> newest;
  UtcTime now{};  // the page's time; the last day charted is its day
  int days = 14;  // days charted, up to and including now's
};

// The page's bytes (UTF-8).
std::string FleetPage(const FleetPageContent& content);

}  // namespace vanta
