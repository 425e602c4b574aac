/*
 * Checks the release wave rules against fixed expectations. WaveSlot must match slots computed
 * outside the program from the store id's bytes and the release. InWave must let a listed canary
 * through first, and otherwise compare the store's slot with the rollout percent. The InWave cases
 * reuse slots from the first table for release 42, so changing the digest input moves the
 * expectations of both suites.
 */
#include "update/release_wave.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

struct SlotCase {
  // Hashed byte for byte, so the same visible name in another encoding lands in another slot.
  std::string storeId;  // Windows-1252
  // Hashed as its decimal text; 64 bits let a release past 2^32, such as 9000000000, go in whole.
  std::int64_t release;
  int slot;
};

// Lets gtest name a failing case as id/release instead of dumping the struct's bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.storeId << "/" << c.release; }

class WaveSlotTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(WaveSlotTest, IsTheDigestsFirstEightBytesModulo100) {
  EXPECT_EQ(WaveSlot(GetParam().storeId, GetParam().release), GetParam().slot);
}

// Computed apart from the program (Python's hashlib):
//   int.from_bytes(sha256(id + b"/" + str(release).encode()).digest()[:8], "big") % 100
INSTANTIATE_TEST_SUITE_P(KnownDigests, WaveSlotTest,
                         ::testing::Values(SlotCase{"loja-001", 42, 58},  // 79cb89efca4661c2
                                           SlotCase{"loja-002", 42, 51},  // 72435e9aa0164e2f
                                           // Over 2^63: read unsigned.
                                           SlotCase{"CAIXA1", 42, 84},  // b1c643179cc92320
                                           // Another release, another place.
                                           SlotCase{"CAIXA1", 43, 17},  // 5539fe1c63238425
                                           // The Windows-1252 bytes (the UTF-8 ones give 89).
                                           SlotCase{"Loja São João"_cp1252, 7, 1},  // 3c140833c6da41a1
                                           SlotCase{"loja-001", 9000000000, 51}));  // 068698bbd3a78b37

// Fixes release 42, the release the 58/51/84 slots were computed for; another release would move
// every store.
ReleaseManifest Wave(std::optional<int> percent, std::vector<std::string> canaries = {}) {
  ReleaseManifest manifest;
  manifest.release = 42;
  manifest.rolloutPercent = percent;
  manifest.canaries = std::move(canaries);
  return manifest;
}

struct WaveCase {
  // Also the generated test name, so it must be unique and a valid identifier.
  const char* name;
  ReleaseManifest manifest;
  std::string storeId;
  bool inWave;
};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class InWaveTest : public ::testing::TestWithParam<WaveCase> {};

// Percent is compared strictly: loja-001 at slot 58 is in with 59 and out with 58, so a store is
// in when slot < percent.
TEST_P(InWaveTest, DecidesByCanaryThenByPlace) {
  EXPECT_EQ(InWave(GetParam().manifest, GetParam().storeId), GetParam().inWave);
}

// loja-001 is at 58 for release 42, loja-002 at 51, CAIXA1 at 84.
INSTANTIATE_TEST_SUITE_P(Cases, InWaveTest,
                         ::testing::Values(WaveCase{"NoRolloutIsEveryStore", Wave(std::nullopt), "CAIXA1", true},
                                           WaveCase{"HundredIsEveryStore", Wave(100), "CAIXA1", true},
                                           WaveCase{"ZeroIsNoStore", Wave(0), "loja-002", false},
                                           WaveCase{"ZeroStillTakesACanary", Wave(0, {"loja-001", "CAIXA1"}), "CAIXA1",
                                                    true},
                                           WaveCase{"ACanaryIsNamedExactly", Wave(0, {"caixa1"}), "CAIXA1", false},
                                           WaveCase{"PlaceBelowThePercent", Wave(59), "loja-001", true},
                                           WaveCase{"PlaceAtThePercent", Wave(58), "loja-001", false},
                                           WaveCase{"AnotherStoreOfTheSameShare", Wave(58), "loja-002", true}),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
