#pragma once

#include "ftp/byte_channel.h"

// Waiting on a socket with a time limit, for the channels of
// ftp/byte_channel.h. The socket is put into non-blocking mode once, then each
// read or write that would block waits here.
namespace vanta {

enum class SocketDirection { kRead, kWrite };

// Puts an open socket into non-blocking mode: 0, or a Windows Sockets number.
int MakeNonBlocking(int fd);

// Waits until `fd` is ready in `direction` (an error or a close by the peer
// count as ready: the next call reports them) or `deadline` passes. 0 when
// ready, kWsaTimedOut after the deadline, another Windows Sockets number when
// the wait itself fails. Interrupted waits are resumed.
int WaitForSocket(int fd, SocketDirection direction, Deadline deadline);

}  // namespace vanta
