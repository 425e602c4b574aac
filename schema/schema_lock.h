#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"

// One writer per company database: the schema stage holds the one row of the
// table VERSAO_BLOQUEIO, updated in a transaction that stays open while the
// stage works on the database. Every machine that runs the stage on the same
// database waits for that row; Firebird releases it when the holder commits,
// rolls back or its connection dies (a crash, a power cut), so a lock is
// never left behind.
namespace vanta {

inline constexpr const char* kSchemaLockTable = "VERSAO_BLOQUEIO";

class SchemaLock {
 public:
  // `database` is not owned and must outlive the lock; it must be open when
  // Acquire is called.
  explicit SchemaLock(FirebirdDatabase& database);
  SchemaLock(const SchemaLock&) = delete;
  SchemaLock& operator=(const SchemaLock&) = delete;

  // Makes the lock table and its row when the database has none (safe
  // against a machine doing the same at the same moment, and against a cut:
  // stage_tables.h; a table it cannot use raises vanta::Error naming
  // `alias`), then takes the row, writing `machine` and the time into it. While another holder has
  // it, `waiting` is called after every failed attempt, about once a second
  // (a front end keeps its window alive and says that it waits); once an
  // attempt begun after `wait` has failed too, raises vanta::Error
  // `timeoutMessage`. `lockTimeout` bounds the creation's own waits.
  // Other database errors are raised as they come.
  void Acquire(const std::string& alias, const std::string& machine, std::chrono::seconds wait,
               std::chrono::seconds lockTimeout,
               const std::function<void()>& waiting, const std::string& timeoutMessage);
  // Lets the row go (commit). Errors are ignored: a failed commit ends the
  // transaction anyway, and closing the connection releases the row too.
  void Release() noexcept;

 private:
  void EnsureTable(const std::string& alias, std::chrono::seconds lockTimeout);
  bool TryTake(const std::string& machine);

  FirebirdDatabase& database_;
  FirebirdTransaction transaction_;
  FirebirdStatement statement_;
};

// The transaction parameters of the stage's statements: concurrency, write,
// wait at most `seconds` for a row or object that another transaction holds.
std::vector<std::string> BoundedWaitParams(std::chrono::seconds lockTimeout);

}  // namespace vanta
