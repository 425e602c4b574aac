#pragma once

#include <string>
#include <string_view>
#include <vector>

// Keeps secrets out of any text the program writes to a log: the values it is
// given (the settings' passwords, the FTP password once read) wherever they
// appear, and the value of anything that looks like a password assignment
// ("PASSWORD=...", "senha: ...", "CataloguePassword"="...", SQL's
// PASSWORD '...', the FTP command "PASS ...") even when its value is unknown.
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

 private:
  std::vector<std::string> secrets_;  // longest first
};

}  // namespace vanta
