#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_reports.h"
#include "publish/catalogue_scripts.h"
#include "update/release_manifest.h"

// The command line of vanta-fleet:
//   vanta-fleet [catalogue options] [--loja LOJA] [--falhas] [--publicacao N]
//               [--html ARQUIVO [--dias N] [--agora AAAA-MM-DDTHH:MM:SSZ]]
//   vanta-fleet --help
// Catalogue options as vanta-publish takes them: --host H (127.0.0.1),
// --port N (3306), --database D (sistema_my), --user U (required); the
// password only from the environment variable kPasswordVariable.
namespace vanta {

inline constexpr int kDefaultChartDays = 14;

struct FleetOptions {
  bool help = false;
  CatalogueAddress catalogue;  // password left empty: the caller reads it
  StoreFilter filter;
  // The release stores are measured against; none: the newest reported.
  std::optional<std::int64_t> newest;
  std::optional<std::filesystem::path> html;  // the page to write
  int chartDays = kDefaultChartDays;
  std::optional<UtcTime> now;  // the page's "now"; none: the clock's
};

// The options of `args` (after the program's name). Raises vanta::Error with
// code kUsage and a message naming the problem: an unknown option, an option
// without its value, a number out of range, a time not in the form above, a
// missing user, a password given as an option.
FleetOptions ParseFleetOptions(const std::vector<std::string>& args);

// The usage text (Windows-1252).
std::string FleetUsage();

}  // namespace vanta
