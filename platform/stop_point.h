#pragma once

// Named points of the steps that change installed files, where the crash
// tests cut the power. When the environment variable VANTAUPDATE_STOP_AT
// names the point (or a list of points separated by commas, to stop at each),
// the process stops itself there (SIGSTOP), so that a test can kill it, with
// everything it started, at exactly that step, or time the work between two
// points. Without the variable it does nothing (one look at the environment,
// made once).
namespace vanta {

void StopPoint(const char* name);

}  // namespace vanta
