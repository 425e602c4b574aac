#include "schema/schema_lock.h"

#include <chrono>
#include <thread>

#include "database/firebird_error.h"
#include "database/firebird_rollback.h"
#include "platform/error.h"
#include "platform/stop_point.h"
#include "schema/stage_tables.h"

namespace vanta {
namespace {

std::int64_t SingleInteger(FirebirdDatabase& database, FirebirdTransaction& transaction, const std::string& sql,
                           const std::string& param) {
  FirebirdStatement query(&database);
  query.SetTransaction(&transaction);
  query.SetSQL(sql);
  query.Prepare();
  if (query.ParamCount() > 0) query.SetParam(0, param);
  query.ExecQuery();
  const std::int64_t value = query.FieldAsInteger(0);
  query.Close();
  return value;
}

}  // namespace

std::vector<std::string> BoundedWaitParams(std::chrono::seconds lockTimeout) {
  return {"concurrency", "write", "wait", "lock_timeout=" + std::to_string(lockTimeout.count())};
}

SchemaLock::SchemaLock(FirebirdDatabase& database) : database_(database), transaction_(&database) {
  // Read committed: once the holder ends, the next attempt finds the row
  // free. Each attempt waits a second, so that the caller stays responsive.
  transaction_.Params() = {"read_committed", "rec_version", "write", "wait", "lock_timeout=1"};
  statement_.SetTransaction(&transaction_);
  statement_.SetDatabase(&database);
}

void SchemaLock::EnsureTable(const std::string& alias, std::chrono::seconds lockTimeout) {
  FirebirdTransaction setup(&database_);
  setup.Params() = BoundedWaitParams(lockTimeout);
  EnsureStageTable(database_, setup, LockStageTable(), alias);
  auto rows = [&] {
    const std::int64_t count =
        SingleInteger(database_, setup, std::string("SELECT COUNT(*) FROM ") + kSchemaLockTable, "");
    RollbackQuietly(setup);
    return count;
  };
  if (rows() > 0) return;
  try {
    database_.ExecuteImmediate(std::string("INSERT INTO ") + kSchemaLockTable + " (ID) VALUES (1)", setup);
    setup.Commit();
  } catch (const FirebirdError&) {
    RollbackQuietly(setup);  // another machine inserted it first
    if (rows() == 0) throw;
    return;
  }
  StopPoint((std::string("table-filled-") + kSchemaLockTable).c_str());
}

bool SchemaLock::TryTake(const std::string& machine) {
  try {
    transaction_.StartTransaction();
    statement_.SetSQL(std::string("UPDATE ") + kSchemaLockTable +
                      " SET MAQUINA = ?, INICIO = CURRENT_TIMESTAMP WHERE ID = 1");
    statement_.Prepare();
    statement_.SetParam(0, machine.substr(0, 63));
    statement_.ExecQuery();
    return true;
  } catch (const FirebirdError& error) {
    RollbackQuietly(transaction_);
    if (!IsLockError(error)) throw;
    return false;
  }
}

void SchemaLock::Acquire(const std::string& alias, const std::string& machine, std::chrono::seconds wait,
                         std::chrono::seconds lockTimeout, const std::function<void()>& waiting,
                         const std::string& timeoutMessage) {
  EnsureTable(alias, lockTimeout);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  for (;;) {
    const Clock::time_point attempt = Clock::now();
    if (TryTake(machine)) return;
    // Given up only when an attempt that began after the deadline failed: an
    // attempt lasts up to its own lock timeout, and a holder that ends while
    // the front end is told still lets the next attempt in.
    if (attempt >= deadline) throw Error(ErrorCode::kLockConflict, timeoutMessage);
    if (waiting) waiting();
    // A holder that just ended gives an immediate conflict: do not spin.
    if (Clock::now() - attempt < std::chrono::milliseconds(200)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

void SchemaLock::Release() noexcept {
  if (!transaction_.InTransaction()) return;
  try {
    transaction_.Commit();
  } catch (...) {
    RollbackQuietly(transaction_);
  }
}

}  // namespace vanta
