#pragma once

#include <source_location>
#include <utility>

#include "database/firebird_error.h"
#include "tests/support/expect_error.h"

// Expected errors of the Firebird layer: the server's (a status vector, so a
// first error code) or the layer's own (none).
namespace vanta::test {

template <typename Action>
FirebirdError ExpectServerError(Action&& action, const std::source_location& where = std::source_location::current()) {
  FirebirdError error = ExpectError<FirebirdError>(std::forward<Action>(action), where);
  if (error.IBErrorCode() == 0) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "expected the server's error, got the layer's own: " << error.what();
  }
  return error;
}

template <typename Action>
FirebirdError ExpectClientError(Action&& action, const std::source_location& where = std::source_location::current()) {
  FirebirdError error = ExpectError<FirebirdError>(std::forward<Action>(action), where);
  if (error.IBErrorCode() != 0) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "expected the layer's own error, got the server's: " << error.what();
  }
  return error;
}

}  // namespace vanta::test
