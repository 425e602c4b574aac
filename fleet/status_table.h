#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_reports.h"

// The stores' table as support reads it, as cells, and as aligned text.
// Texts are Windows-1252.
namespace vanta {

struct StatusTable {
  std::vector<std::string> headers;
  std::vector<bool> numeric;  // per column: right-aligned
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> failed;  // per row: the store's last run failed
};

// How many releases the store's installed one lies below `newest`; none when
// either is unknown (the store never succeeded, or no report names a
// release).
std::optional<std::int64_t> ReleasesBehind(const StoreStatus& store, std::optional<std::int64_t> newest);

// "2026-12-13 10:00:00" as "13/12/2026 10:00:00"; other texts unchanged.
std::string DisplayTime(const std::string& sqlTime);

// One row a store: loja, the last run's end (UTC), outcome, release, the
// installed release, how far behind `newest` it is, and the first error
// (control characters as blanks). Unknown numbers read "-".
StatusTable MakeStatusTable(const std::vector<StoreStatus>& stores, std::optional<std::int64_t> newest);

// The table as lines: the header, a rule, then each row, columns padded to
// their widest cell and separated by two blanks (numbers right-aligned), no
// blanks at a line's end, each line ended by LF.
std::string FormatTextTable(const StatusTable& table);

}  // namespace vanta
