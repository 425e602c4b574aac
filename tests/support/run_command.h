#pragma once

#include <string>
#include <vector>

namespace vanta::test {

// Runs `args` (args[0] looked up on PATH, no shell), standard input from
// /dev/null and standard output and error into `output` when given, and
// returns the exit status (-1 when it could not start or was killed).
int RunCommand(const std::vector<std::string>& args, std::string* output = nullptr);

}  // namespace vanta::test
