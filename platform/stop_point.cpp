#include "platform/stop_point.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vanta {

void StopPoint(const char* name) {
  static const char* const wanted = std::getenv("VANTAUPDATE_STOP_AT");
  if (wanted != nullptr && std::strcmp(wanted, name) == 0) std::raise(SIGSTOP);
}

}  // namespace vanta
