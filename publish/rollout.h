#pragma once

#include <optional>

#include "update/release_manifest.h"

// The wave of a publication: the record "rollout <TAB> <percent>" of its
// manifest names the share of stores (0 to 100) that take the release; a
// manifest without it reaches every store.
namespace vanta {

inline constexpr const char* kRolloutRecord = "rollout";

// The manifest's percent; none without the record. Raises vanta::Error when
// the record is not one whole number from 0 to 100.
std::optional<int> ManifestRollout(const ReleaseManifest& manifest);

// Sets the record to `percent` (in its place when the manifest has one, else
// after the other records).
void SetManifestRollout(ReleaseManifest& manifest, int percent);

}  // namespace vanta
