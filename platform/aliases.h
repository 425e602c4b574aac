#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

// The database alias configuration: <prefix>/aliases.ini, one [NAME] section
// per alias, whose lines are the alias's parameter lines NAME=VALUE.
namespace vanta {

// Raised by the database layer: unknown alias, failed open, ... The code is
// kDatabase unless given (kConfiguration for an alias the configuration
// lacks, kConnectionRefused for a server that cannot be reached).
class AliasDatabaseError : public Error {
 public:
  explicit AliasDatabaseError(const std::string& message, ErrorCode code = ErrorCode::kDatabase)
      : Error(code, message) {}
};

// The parameter lines of an alias, in file order (Windows-1252). Alias names
// are compared without regard to case. Raises AliasDatabaseError for an unknown
// alias or an unreadable file.
std::vector<std::string> GetAliasParams(std::string_view alias);

// The value of NAME=VALUE in `params` (exact name), empty when absent.
std::string ParamValue(const std::vector<std::string>& params, std::string_view name);

}  // namespace vanta
