#include "update/remote_selection.h"

#include <optional>

#include "platform/strings.h"

namespace vanta {

namespace {

// The form in which both times are compared: seconds never count.
std::string ToTheMinute(DateTime t) { return FormatDateTime("dd/mm/yyyy HH:mm", t); }

}  // namespace

// Decides whether a server entry is fetched by comparing its time with the local copy's time, both
// formatted to the minute.
bool RemoteFileChanged(const std::string& name, const DateTimeSource& remoteModified, FileSystem& files,
                       const DateTimeSource& today) {
  // Returning here first means remoteModified is never called for this entry.
  if (name == "Arquivos_dlls") return false;
  std::optional<DateTime> age = files.FileAge(name);
  // With no local copy, the time from today stands in, so the comparison still takes place.
  DateTime local = age ? *age : today();
  // For example, 10:15:02 and 10:15:59 format the same and count as unchanged.
  return ToTheMinute(local) != ToTheMinute(remoteModified());
}

bool RemoteFileChanged(const std::string& name, DateTime remoteModified, FileSystem& files,
                       const DateTimeSource& today) {
  return RemoteFileChanged(
      name, [remoteModified] { return remoteModified; }, files, today);
}

}  // namespace vanta
