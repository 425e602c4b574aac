#pragma once

#include <ibase.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

// Errors of the Firebird connection layer.
namespace vanta {

// Every error of the layer: the server's and the client library's (the
// status vector's, CheckStatus) and the layer's own (FirebirdClientError).
// The code is kDatabase, with the engine's first error code as its detail.
// It is a class of its own because its callers catch it by type: they read
// the whole status vector (lock conflicts, lost connections, the object in
// use) and tell the database's errors from everything else.
class FirebirdError : public Error {
 public:
  explicit FirebirdError(const std::string& message, long sqlCode = 0, long ibErrorCode = 0)
      : Error(ErrorCode::kDatabase, message, ibErrorCode), sqlCode_(sqlCode), ibErrorCode_(ibErrorCode) {}
  long SQLCode() const { return sqlCode_; }
  // The first error code of the status vector (isc_...), 0 for the layer's own.
  long IBErrorCode() const { return ibErrorCode_; }
  // Every error code of the status vector, in order (empty for the layer's
  // own errors), and the object named by an "object ... is in use" among them
  // ("TABLE PRODUTOS"; "" when none).
  const std::vector<long>& ErrorCodes() const { return codes_; }
  const std::string& ObjectInUse() const { return objectInUse_; }
  void SetStatusDetails(std::vector<long> codes, std::string objectInUse) {
    codes_ = std::move(codes);
    objectInUse_ = std::move(objectInUse);
  }
  bool HasErrorCode(long code) const;

 private:
  long sqlCode_;
  long ibErrorCode_;
  std::vector<long> codes_;
  std::string objectInUse_;
};

// An error found by the layer itself ("Database name is missing", ...): no
// status vector, IBErrorCode 0.
inline FirebirdError FirebirdClientError(const std::string& message) { return FirebirdError(message); }

// The text of a status vector (fb_interpret lines joined by CR LF).
std::string StatusText(const ISC_STATUS* status);

// True for the errors of waiting on another transaction or attachment: a row
// held by another transaction (lock conflict, update conflict, deadlock), a
// lock wait that timed out, an object in use. Such an error is not the fault
// of the statement that met it.
bool IsLockError(const FirebirdError& error);

// True when the connection to the database is gone (network error, shutdown,
// lost connection): nothing more can be done on it.
bool IsConnectionLost(const FirebirdError& error);

// Raises FirebirdError for a status vector that holds an error: the message
// is the vector's text as fb_interpret gives it, lines joined by CR LF, with
// its SQL code, its first error code and all its codes.
void CheckStatus(const ISC_STATUS* status);

}  // namespace vanta
