#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_system.h"

// The program vanta-publish: its command line (publish_options.h), what it
// does, what it prints (UTF-8) and its exit status.
namespace vanta {

// Exit statuses.
inline constexpr int kPublishOk = 0;
inline constexpr int kPublishRefused = 1;  // the check found refusals, or the publication was not written
inline constexpr int kPublishUsage = 2;

// Runs the program with `args` (after its name) on the host paths they name,
// through `files`. The catalogue's password is read from the environment.
// Reports go to `out`, problems to `err`. Never raises.
int RunPublishCommand(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vanta
