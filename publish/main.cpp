#include <iostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "publish/publish_command.h"

// Runs the publish command on the arguments after the program name and returns its exit code.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vanta::RunPublishCommand(vanta::HostFileSystem(), args, std::cout, std::cerr);
}
