/*
 * Reads and writes the percent held by a manifest's "rollout" record among its other records; only
 * the first such record is read or replaced.
 */
#include "publish/rollout.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/error.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

bool IsRollout(const ManifestOtherRecord& record) { return record.kind == kRolloutRecord; }

}  // namespace

// Parses with -1 as a sentinel, so a record with other than one field, a non-number, trailing
// characters or a value outside 0 to 100 all raise: "40" gives 40, while "40%" and "-5" raise.
std::optional<int> ManifestRollout(const ReleaseManifest& manifest) {
  const auto found = std::find_if(manifest.other.begin(), manifest.other.end(), IsRollout);
  if (found == manifest.other.end()) return std::nullopt;
  int percent = -1;
  if (found->fields.size() == 1) {
    const std::string& text = found->fields.front();
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), percent);
    if (failure != std::errc() || end != text.data() + text.size()) percent = -1;
  }
  if (percent < 0 || percent > 100)
    throw Error("O registro rollout da publicação "_cp1252 + std::to_string(manifest.release) +
                " não é uma porcentagem de 0 a 100."_cp1252);
  return percent;
}

// A new record goes after the existing ones; an existing one is overwritten whole, so any extra
// fields it held are dropped.
void SetManifestRollout(ReleaseManifest& manifest, int percent) {
  const ManifestOtherRecord record{kRolloutRecord, {std::to_string(percent)}};
  const auto found = std::find_if(manifest.other.begin(), manifest.other.end(), IsRollout);
  if (found == manifest.other.end()) {
    manifest.other.push_back(record);
  } else {
    *found = record;
  }
}

}  // namespace vanta
