#pragma once

// Named points of the steps that change installed files, where the crash
// tests cut the power. When the environment variable VANTAUPDATE_STOP_AT
// names the point, the process stops itself there (SIGSTOP), so that a test
// can kill it, with everything it started, at exactly that step. Without the
// variable it does nothing (one look at the environment, made once).
namespace vanta {

void StopPoint(const char* name);

}  // namespace vanta
