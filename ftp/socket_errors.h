#pragma once

#include <string>

// The host's socket errors reported the Windows Sockets way: a number of the
// 10000 series (11001 for an unknown host) and its fixed text. This is the one
// place where errno values are translated.
namespace vanta {

inline constexpr int kWsaHostNotFound = 11001;

// The Windows Sockets number for an errno value; an errno with no counterpart
// is returned unchanged.
int SocketErrorNumber(int hostErrno);

// The text of a Windows Sockets number; empty for a number not in the table.
std::string SocketErrorText(int number);

// "Socket Error # <number>\r\n<text>".
std::string SocketErrorMessage(int number);

// Raises SocketError for an errno value.
[[noreturn]] void RaiseSocketError(int hostErrno);
// Raises SocketError for a Windows Sockets number.
[[noreturn]] void RaiseSocketErrorNumber(int number);

}  // namespace vanta
