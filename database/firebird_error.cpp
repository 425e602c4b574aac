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

bool FirebirdError::HasErrorCode(long code) const {
  for (long c : codes_) {
    if (c == code) return true;
  }
  return false;
}

bool IsLockError(const FirebirdError& error) {
  for (long code : {isc_lock_conflict, isc_lock_timeout, isc_deadlock, isc_update_conflict, isc_obj_in_use}) {
    if (error.HasErrorCode(code)) return true;
  }
  return false;
}

bool IsConnectionLost(const FirebirdError& error) {
  for (long code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_att_shutdown,
                    isc_shutdown, isc_bad_db_handle}) {
    if (error.HasErrorCode(code)) return true;
  }
  return false;
}

namespace {

// The codes (isc_arg_gds) of a status vector, up to its end, and the text
// argument of an "object ... is in use" among them. A row conflict names no
// table (only a transaction number), so that is the only object told.
void ReadStatusDetails(const ISC_STATUS* status, std::vector<long>& codes, std::string& objectInUse) {
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    const bool afterInUse = !codes.empty() && codes.back() == isc_obj_in_use;
    switch (kind) {
      case isc_arg_gds:
        codes.push_back(static_cast<long>(*p++));
        break;
      case isc_arg_string:
        if (afterInUse && objectInUse.empty()) objectInUse = reinterpret_cast<const char*>(*p);
        ++p;
        break;
      case isc_arg_cstring: {
        const auto length = static_cast<std::size_t>(*p++);
        if (afterInUse && objectInUse.empty()) objectInUse.assign(reinterpret_cast<const char*>(*p), length);
        ++p;
        break;
      }
      default:
        ++p;  // a number, an interpreted text or an SQLSTATE: one item each
        break;
    }
  }
}

}  // namespace

void CheckStatus(const ISC_STATUS* status) {
  if (status[0] != 1 || status[1] == 0) return;
  const FirebirdClient& fb = LoadFbClient();
  FirebirdError error(StatusText(status), static_cast<long>(fb.sqlcode(status)), static_cast<long>(status[1]));
  std::vector<long> codes;
  std::string objectInUse;
  ReadStatusDetails(status, codes, objectInUse);
  error.SetStatusDetails(std::move(codes), std::move(objectInUse));
  throw error;
}

}  // namespace vanta
