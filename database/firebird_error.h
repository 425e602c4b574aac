#pragma once

#include <ibase.h>

#include <string>

#include "platform/error.h"

// Errors of the Firebird connection layer.
namespace vanta {

// Every error of the layer: the server's and the client library's (see
// FirebirdServerError) and the layer's own (FirebirdClientError).
class FirebirdError : public Error {
 public:
  explicit FirebirdError(const std::string& message, long sqlCode = 0, long ibErrorCode = 0)
      : Error(message), sqlCode_(sqlCode), ibErrorCode_(ibErrorCode) {}
  long SQLCode() const { return sqlCode_; }
  // The first error code of the status vector (isc_...), 0 for the layer's own.
  long IBErrorCode() const { return ibErrorCode_; }

 private:
  long sqlCode_;
  long ibErrorCode_;
};

// An error the server or the client library reported: the message is the
// status vector's text as fb_interpret gives it, lines joined by CR LF.
class FirebirdServerError : public FirebirdError {
 public:
  using FirebirdError::FirebirdError;
};

// An error found by the layer itself ("Database name is missing", ...).
class FirebirdClientError : public FirebirdError {
 public:
  explicit FirebirdClientError(const std::string& message) : FirebirdError(message) {}
};

// The text of a status vector (fb_interpret lines joined by CR LF).
std::string StatusText(const ISC_STATUS* status);

// Raises FirebirdServerError for a status vector that holds an error.
void CheckStatus(const ISC_STATUS* status);

}  // namespace vanta
