#pragma once

#include <string>
#include <vector>

#include "app/exit_status.h"

// The program's command line: the options, what they mean for the start, and
// the usage and version texts. Texts are Windows-1252, as
// the program holds them; whoever prints them converts. Nothing here needs a
// window or a display.
namespace vanta {

// The options given. Each has an English and a Portuguese spelling.
struct CommandLine {
  bool help = false;        // --help, --ajuda, -h
  bool version = false;     // --version, --versao
  bool unattended = false;  // --unattended, --sem-janela
  bool confirmed = false;   // --yes, --confirmo: the confirmation window's two boxes
  bool dryRun = false;      // --dry-run, --previa
};

struct ParsedCommandLine {
  CommandLine options;
  // Empty when the arguments are valid; otherwise why not (an unknown
  // option, a stray argument, an option given a value), with a hint to
  // --help.
  std::string error;
};

// Parses the arguments after the program's name. Never raises.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// What the program does with a command line, decided before anything else
// runs. The exit statuses are those of app/exit_status.h.
enum class StartMode {
  kPrintHelp,     // print UsageText() to standard output, exit kExitSuccess
  kPrintVersion,  // print VersionText() to standard output, exit kExitSuccess
  kBadUsage,      // print the error to standard error, exit kExitConfiguration
  kRefuse,        // unattended without confirmation: RefusalText(), exit kExitConfiguration
  kUnattended,    // the run without a window
  kWindow,        // the window, as without arguments
};

// Help wins over everything but a bad argument, version over the rest. An
// unattended run needs the confirmation unless it is a preview (which
// changes nothing); the confirmation is only for unattended runs (the window
// asks for it itself).
StartMode ChooseStartMode(const ParsedCommandLine& parsed);

// The usage: what the program does, its options, exit statuses and the
// environment variable of the prefix.
std::string UsageText();
// "VantaUpdate <version>".
std::string VersionText();
// The version the program was built as (the project's version).
const char* ProgramVersion();
// Why an unattended run without --yes does not start.
std::string RefusalText();
// The message when --yes is given without --unattended.
std::string ConfirmationWithoutUnattendedText();

// The one line said when the window cannot open for want of a display.
std::string NoDisplayText();
// Whether the environment names a place for the window: a display server
// (DISPLAY, WAYLAND_DISPLAY) for the platform QT_QPA_PLATFORM names or, when
// unset, for either; a platform that needs none (offscreen) always is one.
// Whether that server answers is found out when the window toolkit starts.
bool DisplayConfigured();

}  // namespace vanta
