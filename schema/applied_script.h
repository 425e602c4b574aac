#pragma once

#include <chrono>
#include <string>

// What the schema engine reports after each script it ran on a company
// database. Texts are Windows-1252. Holds no credential: the error is the
// database server's or the script splitter's message.
namespace vanta {

struct AppliedScript {
  // The database's prefixed entry ("F-LOJA1") and its alias ("LOJA1").
  std::string entry;
  std::string alias;
  // The script's version as the catalogue holds it.
  std::string version;
  // From the script's first statement to its end (commit excluded).
  std::chrono::milliseconds duration{0};
  // False when the script failed; `error` then says why.
  bool ok = true;
  std::string error;
};

}  // namespace vanta
