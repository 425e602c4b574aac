#pragma once

#include "database/firebird_database.h"

namespace vanta {

// Rolls `transaction` back when it is active and ignores a failure of the
// rollback itself: for paths that are already failing, or that only read,
// where closing the connection ends the transaction anyway.
inline void RollbackQuietly(FirebirdTransaction& transaction) noexcept {
  if (!transaction.InTransaction()) return;
  try {
    transaction.Rollback();
  } catch (...) {
  }
}

}  // namespace vanta
