#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/alias_database.h"

// The drivers behind AliasDatabase. `aliasParams` are the alias's lines,
// `user` and `password` the opener's (or the alias's) credentials. Both raise
// AliasDatabaseError with the driver's text when the connection fails.
namespace vanta {

std::unique_ptr<AliasDatabase::Backend> OpenFirebirdBackend(const std::vector<std::string>& aliasParams,
                                                            const std::string& user, const std::string& password);

std::unique_ptr<AliasDatabase::Backend> OpenMariadbBackend(const std::vector<std::string>& aliasParams,
                                                           const std::string& user, const std::string& password);

}  // namespace vanta
