/*
 * Translates host errno values into Windows Sockets numbers, and those numbers into fixed texts,
 * through two tables searched in order. RaiseSocketError chains both steps. It maps errno to a
 * number, builds the message "Socket Error # n" with the text, and throws SocketError carrying the
 * number and the message.
 */
#include "ftp/socket_errors.h"

#include <cerrno>

#include "ftp/network_errors.h"

namespace vanta {
namespace {

// One errno-to-number pair. Several errno values may share a number, as EACCES and EPERM do.
struct ErrnoNumber {
  int hostErrno;
  int number;
};

// errno -> Windows Sockets number. EWOULDBLOCK equals EAGAIN on this host and
// EPIPE (send after the connection was shut) reads as "cannot send after
// socket is closed".
constexpr ErrnoNumber kErrnoNumbers[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},
    {EAGAIN, 10035},          {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {ENOBUFS, 10055},         {ENOMEM, 10055},          {EISCONN, 10056},       {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},       {EPIPE, 10058},           {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
};

struct NumberText {
  int number;
  const char* text;
};

// Texts keyed by the numbers of kErrnoNumbers, plus kWsaHostNotFound, which no errno maps to.
constexpr NumberText kNumberTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
};

}  // namespace

int SocketErrorNumber(int hostErrno) {
  for (const auto& e : kErrnoNumbers) {
    // The first matching entry wins.
    if (e.hostErrno == hostErrno) return e.number;
  }
  // An unmapped errno passes through as its own value; unless it happens to equal a table number,
  // it then has no text.
  return hostErrno;
}

std::string SocketErrorText(int number) {
  for (const auto& e : kNumberTexts) {
    if (e.number == number) return e.text;
  }
  // The empty text leaves the message with only its number line.
  return {};
}

std::string SocketErrorMessage(int number) {
  // For example, 10061 gives "Socket Error # 10061", then CR LF, then "Connection refused.".
  return "Socket Error # " + std::to_string(number) + "\r\n" + SocketErrorText(number);
}

void RaiseSocketErrorNumber(int number) { throw SocketError(number, SocketErrorMessage(number)); }

// For example, ECONNREFUSED becomes a SocketError numbered 10061.
void RaiseSocketError(int hostErrno) { RaiseSocketErrorNumber(SocketErrorNumber(hostErrno)); }

}  // namespace vanta
