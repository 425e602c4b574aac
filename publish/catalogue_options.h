#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "publish/catalogue_scripts.h"

// The command-line pieces the publisher's and the support's tools share: the
// catalogue options and the checks of option values. Every function raises
// vanta::Error with code kUsage and a Windows-1252 message naming the
// problem.
namespace vanta {

inline constexpr const char* kPasswordVariable = "VANTA_CATALOGUE_PASSWORD";

[[noreturn]] void RefuseCommandLine(const std::string& message);

// `text` as a whole number from `low` to `high`, the value of `option`.
long OptionNumber(const std::string& option, const std::string& text, long low, long high);

// When args[at] is a catalogue option (--host, --port, --database, --user)
// takes it and its value into `address`, moves `at` onto the value and says
// true; false for any other argument. A password given as an option
// (--password, --password=...) is refused: it comes only from the environment
// variable kPasswordVariable.
bool TakeCatalogueOption(const std::vector<std::string>& args, std::size_t& at, CatalogueAddress& address);

// The value of the option at args[at], moving `at` onto it.
const std::string& OptionValue(const std::vector<std::string>& args, std::size_t& at);

// The catalogue's password from the environment; empty when not set.
std::string CataloguePasswordFromEnvironment();

// The usage lines of the catalogue options (Windows-1252).
std::string CatalogueOptionsUsage();

// Runs a tool's `body` and gives its exit status. Whatever it raises is said
// on `err` (UTF-8) and ends the tool: a vanta::Error with code kUsage with
// `usage` (Windows-1252) after it and status `usageStatus`, any other error
// with `failedStatus`. Never raises.
int RunTool(const std::function<int()>& body, const std::string& usage, std::ostream& err, int failedStatus,
            int usageStatus);

}  // namespace vanta
