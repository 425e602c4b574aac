#pragma once

#include <string>

// The check made at start-up, before anything is read from the prefix: the
// folder that stands in for the Windows machine must exist and hold the
// machine's registry (system.reg), or nothing the program does could work and
// the first registry read would fail with a bare "file not found".
namespace vanta {

// Empty when Prefix() is a folder holding a readable system.reg. Otherwise the
// message to show (Windows-1252, lines separated by "\n"): what is wrong,
// naming the folder or file looked for, and how to set VANTAUPDATE_PREFIX
// (said differently when the variable is set and when ~/.vantaupdate was
// taken because it is not). Never raises.
std::string PrefixProblem();

}  // namespace vanta
