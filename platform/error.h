#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vanta {

// What went wrong, as decisions read it (the exit status of a run, whether a
// failed fetch names its file). The message says it to the user; the code
// says it to the program.
enum class ErrorCode {
  kConfiguration,        // a setting, a file a setting names, or the installation's own configuration
                         // (detail: the Windows system code of a registry value that cannot be read)
  kConnectionRefused,    // a server could not be reached or refused the session
  kConnectionLost,       // a connection closed or failed while in use
  kTimeLimit,            // a server did not answer, send or accept data in time
  kProtocol,             // a server's reply or listing that the program refuses
  kReplyRefused,         // a reply whose code the command does not allow (detail: the reply's code)
  kRestartRefused,       // a server that offered to continue a file refused to (detail: the reply's code)
  kListingTooManyBytes,  // a listing over its limit in bytes (detail: the limit)
  kListingTooManyLines,  // a listing over its limit in lines (detail: the limit)
  kStreamLimit,          // more bytes came than the receiver takes (detail: the limit)
  kTlsHandshake,         // the server does not speak TLS, or the negotiation failed
  kTlsUntrusted,         // the server's certificate does not chain to a trusted CA, expired, ...
  kTlsWrongHost,         // the server's certificate is for another host name or address
  kTlsTimedOut,          // the TLS negotiation did not finish by its deadline
  kTlsBroken,            // after the negotiation: a damaged record, an alert, a cut stream
  kSignature,            // a release file whose signature is missing or does not verify
  kTransfer,             // a fetched file refused: longer than announced, not the announced file, a refused name
  kTransferCut,          // a transfer that ended before the whole file came, though nothing refused it
  kFileSystem,           // a local file could not be read, written or created (detail: errno, when known)
  kDatabase,             // a database refused a request (detail: the engine's code)
  kLockConflict,         // another transaction or process holds what was needed
  kCancelled,            // the user or a signal stopped the work
  kUsage,                // the program's command line
  kOther,                // anything else
};

// Base of every error the program raises. The message is Windows-1252 text and
// is what the user sees in the default error report, exactly as given. An
// error made from a message alone has the code kOther.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : Error(ErrorCode::kOther, message) {}
  // `detail` is the errno of kFileSystem and the engine's code of kDatabase;
  // 0 when none applies.
  Error(ErrorCode code, const std::string& message, long detail = 0)
      : std::runtime_error(message), code_(code), detail_(detail) {}
  std::string Message() const { return what(); }
  ErrorCode Code() const { return code_; }
  long Detail() const { return detail_; }

 private:
  ErrorCode code_;
  long detail_;
};

// The code of any exception: its own for an Error, kOther for the rest.
ErrorCode CodeOf(const std::exception& error);
// The same for what a `catch (...)` holds (std::current_exception()): kOther
// for anything that is not a std::exception, or for none.
ErrorCode CodeOf(const std::exception_ptr& raised);

// Whether `code` is one of the TLS failures (kTlsHandshake ... kTlsBroken).
bool IsTls(ErrorCode code);

// The error that ends work the user or a signal cancelled: code kCancelled.
// It is no failure and its text is shown nowhere; every guard that goes on
// after a failed step (the next entry, the next file, another attempt) lets
// it through (IsCancelled).
Error CancelledError();
bool IsCancelled(const std::exception& error);
// The same for what a `catch (...)` holds (std::current_exception()).
bool IsCancelled(const std::exception_ptr& raised);

// A setting, or a file a setting names, that the program cannot use: the
// error (kConfiguration) that stops a run before it changes anything, with
// the configuration exit status.
Error ConfigurationError(const std::string& message);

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
