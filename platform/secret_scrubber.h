#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Keeps secrets out of any text the program writes to a log: the values it is
// given (the settings' passwords, the FTP password once read) wherever they
// appear, and the value of anything that looks like a password assignment
// ("PASSWORD=...", "senha: ...", "CataloguePassword"="...", SQL's
// PASSWORD '...', the FTP command "PASS ...") even when its value is unknown.
// Safe to use from several threads at once.
namespace vanta {

inline constexpr const char* kScrubbedSecret = "***";

class SecretScrubber {
 public:
  // Every later Scrub() hides `value`. An empty value is ignored; any other is
  // hidden whatever its length (a short password costs readability, never
  // secrecy).
  void AddSecret(std::string_view value);

  // `text` (Windows-1252) with every known secret and every password-like
  // value replaced by kScrubbedSecret.
  std::string Scrub(std::string_view text) const;

  // `text` with every known secret replaced, and nothing else: for a text
  // whose password-like words may be its own (a script).
  std::string ScrubKnown(std::string_view text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> secrets_;  // longest first, guarded by mutex_
};

// The program's one scrubber: every password the program knows, taught to it
// the moment it is read (the settings' passwords as stored and unscrambled,
// the FTP password from the catalogue in both forms). Every text the program
// shows or writes passes through it: the run log's records, the lines of a
// run without a window, the window's message boxes, the saved failed script;
// so does any text that came from a server or a database.
SecretScrubber& ProgramSecrets();

// `text` with every secret ProgramSecrets() knows and every password-like
// value hidden.
std::string WithoutSecrets(std::string_view text);

// `text` with every secret ProgramSecrets() knows hidden, and nothing else.
std::string WithoutKnownSecrets(std::string_view text);

}  // namespace vanta
