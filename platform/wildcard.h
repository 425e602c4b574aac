#pragma once

#include <string_view>

namespace vanta {

// Windows wildcard matching without regard to case: "*" any run, "?" one
// character; a mask ending in ".*" also matches names without a dot, so "*.*"
// matches every name.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace vanta
