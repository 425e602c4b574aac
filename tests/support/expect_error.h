#pragma once

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/error.h"

// Expected errors in tests: run the code that must fail, get the error back
// and check its text, code or fields with ordinary assertions.
//
//   const FtpError error = test::ExpectError<FtpError>([&] { client.Get("x"); });
//   EXPECT_EQ(error.Message(), "...");
namespace vanta::test {

// Raised out of ExpectError when the awaited error did not come, to end the
// test there: the assertions after it would only read a made-up error.
class MissingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace expect_error_detail {

inline std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

inline std::string WhatOf(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const std::exception& other) {
    return TypeName(typeid(other)) + ": " + other.what();
  } catch (...) {
    return "something that is not a std::exception";
  }
}

}  // namespace expect_error_detail

// Runs `action`, which must raise an E (or a class derived from it), and
// returns that error (as an E). When `action` returns normally, the test
// fails at the caller's line and MissingError is raised to end it; when it
// raises anything else, the test fails at the caller's line and that other
// exception goes on.
template <typename E, typename Action>
E ExpectError(Action&& action, const std::source_location& where = std::source_location::current()) {
  const std::string expected = expect_error_detail::TypeName(typeid(E));
  try {
    std::forward<Action>(action)();
  } catch (const E& error) {
    return error;
  } catch (...) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "expected " << expected << ", got " << expect_error_detail::WhatOf(std::current_exception());
    throw;
  }
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "expected " << expected << ", none raised";
  throw MissingError("expected " + expected + ", none raised");
}

// The same, and the error's code (CodeOf) must be `code`; a wrong code fails
// the test at the caller's line and the error is still returned.
template <typename E, typename Action>
E ExpectError(ErrorCode code, Action&& action, const std::source_location& where = std::source_location::current()) {
  E error = ExpectError<E>(std::forward<Action>(action), where);
  if (CodeOf(error) != code) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "the error's code is " << static_cast<int>(CodeOf(error)) << ", not " << static_cast<int>(code) << ": "
        << error.what();
  }
  return error;
}

}  // namespace vanta::test
