#pragma once

#include <span>
#include <string>

#include "installation/run_end.h"

// What each exit status of a run means: the lines --help prints. Which
// status a run ends with is chosen by EndOf (installation/run_end.h).
namespace vanta {

// One exit status and its line of --help (Windows-1252).
struct ExitStatusMeaning {
  int status;
  const char* help;
};

// Every exit status, in increasing order.
std::span<const ExitStatusMeaning> ExitStatusMeanings();

// "Códigos de saída:" and one line per status, "  <status>  <help>", each
// ending with a line break.
std::string ExitStatusHelp();

}  // namespace vanta
