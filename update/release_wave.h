#pragma once

#include <cstdint>
#include <string_view>

#include "update/release_manifest.h"

// Which stores a publication is released to: its canaries, and a share of
// the others given by its rollout percentage. A store's place in the share
// is fixed per publication and spread evenly over the stores, so that
// widening the share only adds stores. Free of window and network code.
namespace vanta {

// The store's place among the stores for `release`, 0 to 99: the first 8
// bytes of SHA-256(storeId + "/" + release), read as a big-endian unsigned
// number, modulo 100. `storeId` is taken as the bytes it is stored with
// (Windows-1252, as the registry and the manifest's model hold it); the
// release as decimal text without sign or leading zeros.
int WaveSlot(std::string_view storeId, std::int64_t release);

// True when `manifest`'s publication is released to `storeId`: it has no
// rollout record, or names the store as a canary (the exact bytes), or the
// store's WaveSlot is below its rollout percentage.
bool InWave(const ReleaseManifest& manifest, std::string_view storeId);

}  // namespace vanta
