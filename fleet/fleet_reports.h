#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "publish/catalogue_scripts.h"
#include "update/release_manifest.h"

// What the fleet's run reports (the catalogue table `atualizacoes`, one row a
// store run) say, read in one statement each. Texts are Windows-1252 as the
// catalogue's latin1 connection gives them. Every function raises
// AliasDatabaseError with the driver's text when the catalogue cannot be
// reached or read.
namespace vanta {

// One store: its last run and where it stands.
struct StoreStatus {
  std::string loja;
  std::string fim;                         // the last run's end, "2026-12-13 10:00:00" (UTC)
  std::string resultado;                   // the last run's outcome
  std::optional<std::int64_t> publicacao;  // the last run's release
  // The release of the store's latest successful run: what it has installed.
  std::optional<std::int64_t> instalada;
  std::string erro;  // the last run's first error; empty without one
};

// Which stores to list.
struct StoreFilter {
  std::optional<std::string> loja;  // only this store (exact name)
  bool onlyFailed = false;          // only stores whose last run failed
};

// The stores and the newest publication any report names.
struct FleetStatus {
  std::vector<StoreStatus> stores;  // by store name
  std::optional<std::int64_t> newest;
};

// Each store's last run (by `fim`; of two runs ending in the same second the
// later inserted), filtered by `filter`, with the newest release of the whole
// table. One statement: the last end of each store comes from the index on
// (loja, fim) and the newest release from the one on (publicacao, resultado).
FleetStatus ReadFleetStatus(const CatalogueAddress& catalogue, const StoreFilter& filter);

// `time` as the table's DATETIME texts: "2026-12-13 10:00:00".
std::string SqlTime(UtcTime time);

// How many stores ended their last run of a day with an outcome and a
// release.
struct DailyCount {
  std::string dia;  // "2026-12-13" (UTC)
  std::string resultado;
  std::optional<std::int64_t> publicacao;
  int lojas = 0;
};

// The counts of the days from `from` (inclusive) to `to` (exclusive), by day,
// outcome and release, each store counted once a day by its last run of the
// day; days without runs give no rows. `filter.loja` limits them to one store.
std::vector<DailyCount> ReadDailyCounts(const CatalogueAddress& catalogue, UtcTime from, UtcTime to,
                                        const StoreFilter& filter);

}  // namespace vanta
