#include "database/firebird_error.h"

#include "database/firebird_client.h"

namespace vanta {

std::string StatusText(const ISC_STATUS* status) {
  const FirebirdClient& fb = LoadFbClient();
  std::string text;
  const ISC_STATUS* cursor = status;
  char line[1024];
  while (fb.interpret(line, sizeof line, &cursor) > 0) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

void CheckStatus(const ISC_STATUS* status) {
  if (status[0] != 1 || status[1] == 0) return;
  const FirebirdClient& fb = LoadFbClient();
  throw FirebirdServerError(StatusText(status), static_cast<long>(fb.sqlcode(status)),
                          static_cast<long>(status[1]));
}

}  // namespace vanta
