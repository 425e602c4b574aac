#include "platform/error.h"

namespace vanta {

std::string SystemErrorMessage(int code) {
  switch (code) {
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 1012: return "The configuration registry key could not be read.";
    default: return "System Error.  Code: " + std::to_string(code) + ".";
  }
}

}  // namespace vanta
