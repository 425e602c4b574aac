#pragma once

#include <span>
#include <string>

#include "platform/error.h"

// The exit statuses of a run from the command line: what each one means (the
// lines --help prints) and which status an error's code ends a run with.
namespace vanta {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRetry = 1;          // "... feche os aplicativos e tente denovo."
inline constexpr int kExitContact = 2;        // a script failed: "... contactar Velmora Sistemas."
inline constexpr int kExitBlocked = 3;        // a saved failed script blocks every run
inline constexpr int kExitConfiguration = 4;  // bad usage or configuration

// One exit status and its line of --help (Windows-1252).
struct ExitStatusMeaning {
  int status;
  const char* help;
};

// Every exit status, in increasing order.
std::span<const ExitStatusMeaning> ExitStatusMeanings();

// The status a run ends with when an error of `code` stops it: settings,
// configuration and usage 4; outages and refusals of the FTP server, the
// catalogue and the databases, and everything else, 1.
int ExitStatusFor(ErrorCode code);

// "Códigos de saída:" and one line per status, "  <status>  <help>", each
// ending with a line break.
std::string ExitStatusHelp();

}  // namespace vanta
