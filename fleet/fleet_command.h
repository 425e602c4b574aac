#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

// The program vanta-fleet: its command line (fleet_options.h), what it reads
// from the catalogue, what it prints (UTF-8) or writes, and its exit status.
namespace vanta {

inline constexpr int kFleetOk = 0;
inline constexpr int kFleetFailed = 1;  // the catalogue could not be read, or the page not written
inline constexpr int kFleetUsage = 2;

// Runs the program with `args` (after its name); the catalogue's password
// comes from the environment. The table goes to `out` (or the page to its
// file, a host path written through `files`, with one line on `out` naming
// it), problems to `err`. Never raises.
int RunFleetCommand(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vanta
