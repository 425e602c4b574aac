/*
 * Turns a Firebird status vector into exceptions: StatusText joins the client's messages with CR
 * LF, and CheckStatus raises EIBInterBaseError.
 */
#include "schema/ib_error.h"

#include "schema/fb_client.h"

namespace vanta {

std::string StatusText(const ISC_STATUS* status) {
  const FbClient& fb = LoadFbClient();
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
  // Only an error vector raises.
  if (status[0] != 1 || status[1] == 0) return;
  const FbClient& fb = LoadFbClient();
  throw EIBInterBaseError(StatusText(status), static_cast<long>(fb.sqlcode(status)),
                          static_cast<long>(status[1]));
}

}  // namespace vanta
