#pragma once

#include "platform/cancel_token.h"

// How an update run stops when the user leaves ("&Sair", the close box) or
// a signal asks it to.
namespace vanta {

// Raised between the steps of a run whose token was cancelled, and by the
// window's keep-alive (the FTP client's KeepAlive) while data move. It is
// no error and derives from no error class, so no handler of the run takes
// it for a failed fetch: the run unwinds at once, removing the file being
// fetched.
class RunCancelled {};

// Raises RunCancelled once `cancel` is cancelled.
inline void ThrowIfCancelled(const CancelToken& cancel) {
  if (cancel.Cancelled()) throw RunCancelled();
}

}  // namespace vanta
