/*
 * Stops the process with SIGSTOP when its point's name is one of the comma-separated names in
 * VANTAUPDATE_STOP_AT.
 */
#include "platform/stop_point.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

namespace vanta {

void StopPoint(const char* name) {
  // Static, so the environment is read on the first call only; later changes to it are ignored.
  static const char* const wanted = std::getenv("VANTAUPDATE_STOP_AT");
  if (wanted == nullptr) return;
  std::string_view names(wanted);
  for (;;) {
    const std::size_t comma = names.find(',');
    // Names match whole: with "ab,c" the point "a" does not stop.
    if (names.substr(0, comma) == name) {
      std::raise(SIGSTOP);
      return;
    }
    if (comma == std::string_view::npos) return;
    names.remove_prefix(comma + 1);
  }
}

}  // namespace vanta
