#include "update/run_events.h"

namespace vanta {

// One function-local static shared by every caller, built on first use.
RunEvents& NoRunEvents() {
  static RunEvents none;
  return none;
}

}  // namespace vanta
