#pragma once

#include <functional>
#include <string>

#include "platform/date_time.h"
#include "platform/file_system.h"

// Which entries of the update server a run fetches. The fetched files in the
// working folder, stamped with the server's times, are the only record of what
// was fetched: an entry is fetched when its time, to the minute, differs from
// its local copy's.
namespace vanta {

// Gives a date-time when asked (the listing entry's time, today's date).
using DateTimeSource = std::function<DateTime()>;

// True when the remote entry `name` must be fetched. Never true for the entry
// "Arquivos_dlls" (exact case), whose time is then not even asked for.
// The local copy is the file `name` in the current folder (a folder of that
// name is no copy); its time at two-second resolution, or `today` (today at
// 00:00) when there is none, is compared with `remoteModified` as
// "dd/mm/yyyy HH:mm" texts. Raises whatever `remoteModified` raises (the
// listing's index error).
bool RemoteFileChanged(const std::string& name, const DateTimeSource& remoteModified,
                       FileSystem& files, const DateTimeSource& today = Today);

// The same with the entry's time already at hand.
bool RemoteFileChanged(const std::string& name, DateTime remoteModified, FileSystem& files,
                       const DateTimeSource& today = Today);

}  // namespace vanta
