#pragma once

#include <stdexcept>
#include <string>

namespace vanta {

// Base of every error the program raises. The message is Windows-1252 text and
// is what the user sees in the default error report, exactly as given.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// An operating-system call failed. `Code` is the Windows system error code
// whose text the message carries (2, 1012, ...), or 0 when none applies.
class OsError : public Error {
 public:
  OsError(int code, const std::string& message) : Error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The Windows system texts of the codes the program reports.
std::string SystemErrorMessage(int code);

}  // namespace vanta
