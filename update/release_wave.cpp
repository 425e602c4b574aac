#include "update/release_wave.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/sha256.h"

namespace vanta {

// Gives each store a fixed slot per release and admits it when it is a canary or its slot lies
// below the rollout percentage.
int WaveSlot(std::string_view storeId, std::int64_t release) {
  const std::string digest = Sha256Hex(std::string(storeId) + "/" + std::to_string(release));
  // The first 8 bytes are the first 16 hex digits, most significant first.
  std::uint64_t leading = 0;
  // Sixteen hex digits fill exactly 64 bits, so the value cannot overflow; base 16 accepts either
  // letter case.
  std::from_chars(digest.data(), digest.data() + 16, leading, 16);
  return static_cast<int>(leading % 100);
}

bool InWave(const ReleaseManifest& manifest, std::string_view storeId) {
  if (!manifest.rolloutPercent) return true;
  if (std::find(manifest.canaries.begin(), manifest.canaries.end(), storeId) != manifest.canaries.end()) return true;
  // With rolloutPercent 25, slots 0 to 24 are in; raising it to 50 keeps those and adds 25 to 49.
  return WaveSlot(storeId, manifest.release) < *manifest.rolloutPercent;
}

}  // namespace vanta
