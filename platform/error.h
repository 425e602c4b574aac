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

// A setting, or a file a setting names, that the program cannot use: the run
// stops before it changes anything, with the configuration exit status.
class ConfigurationError : public Error {
 public:
  using Error::Error;
};

// The Windows system text of a system error code, as a Brazilian Windows
// words it (Windows-1252): for 2, that the system cannot find the file
// specified, and so on; a code without a text of its own gives the generic
// "system error, code N" sentence.
std::string SystemErrorMessage(int code);

// The Windows system error code that stands for a host errno when a file is
// opened, read or written (ENOENT 2, ENOTDIR 3, EACCES 5, ENOSPC 112, ...);
// 0 when none does.
int WindowsErrorCode(int hostErrno);

// The system text of a host errno, as a Brazilian Windows words the code that
// stands for it (Windows-1252). An errno that no code stands for gives
// "Erro do sistema (<the host's description>)."; never empty.
std::string SystemErrorMessageForErrno(int hostErrno);

}  // namespace vanta
