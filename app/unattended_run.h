#pragma once

#include <ostream>
#include <string>

#include "app/exit_status.h"

// A whole update without any window (the command line's unattended run):
// the same run gate (update/run_gate.h), discovery, update run and schema
// stage as the window, with the same rules, order, texts and files.
// Messages go to `err` as lines, progress and the outcome to `out`; the run
// is recorded in VantaUpdate.log in the working folder. Never
// creates a Qt application, so it needs no display.
namespace vanta {

struct UnattendedOptions {
  // Writes a live progress bar (the output is a terminal).
  bool liveBar = false;
  // The program's version, for the run log.
  std::string programVersion;
  // A preview: everything is read and nothing is written; what the run would
  // do is printed to the output stream (exit status 0 when it could tell).
  bool preview = false;
};

// Runs the update in the working folder and returns the exit status. The
// caller has confirmed that every program is closed. Without a usable prefix
// its problem is written to `err` and nothing is recorded. Errors never escape:
// each is written to `err` and mapped to a status.
int RunUnattended(const UnattendedOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vanta
