#pragma once

#include <memory>
#include <string>
#include <vector>

#include "schema/bde_database.h"

// The drivers behind TDatabase. `aliasParams` are the alias's lines,
// `user` and `password` the opener's (or the alias's) credentials. Both raise
// EDBEngineError with the driver's text when the connection fails.
namespace vanta {

std::unique_ptr<TDatabase::Backend> OpenFirebirdBackend(const std::vector<std::string>& aliasParams,
                                                        const std::string& user,
                                                        const std::string& password);

std::unique_ptr<TDatabase::Backend> OpenMariadbBackend(const std::vector<std::string>& aliasParams,
                                                       const std::string& user,
                                                       const std::string& password);

}  // namespace vanta
