#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "publish/catalogue_scripts.h"

// The run reports of a release's wave, from the catalogue table
// `atualizacoes` (one row a store run, inserted by the store), and the rule
// by which a wave may grow.
namespace vanta {

// The outcomes of a failed run, as a list for an SQL "in".
inline constexpr const char* kFailedOutcomesSql = "('tente-denovo','contactar','bloqueado')";
// True for tente-denovo, contactar and bloqueado.
bool IsFailedOutcome(const std::string& resultado);

// The stores of a release's wave that reported it: each store whose reports
// name the release, by its latest such report; reports of stores left
// outside the wave ("aguardando") do not count.
struct WaveReports {
  int reporting = 0;                // stores
  std::vector<std::string> failed;  // stores whose latest report is a failure, by name (Windows-1252)
};

// The wave of `release`. Raises AliasDatabaseError with the driver's text
// when the catalogue cannot be reached or read.
WaveReports ReadWaveReports(const CatalogueAddress& catalogue, std::int64_t release);

// A wave may grow while its failed stores stay below 2% of its reporting
// stores and below 3 stores (a wave nobody reported on yet may not).
bool WaveMayGrow(const WaveReports& wave);

}  // namespace vanta
