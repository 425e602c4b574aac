/*
 * Runs the fleet command with the arguments after the program name, the host file system and the
 * standard streams, returning its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "fleet/fleet_command.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vanta::RunFleetCommand(vanta::HostFileSystem(), args, std::cout, std::cerr);
}
