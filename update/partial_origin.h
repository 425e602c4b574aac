#pragma once

#include <cstdint>
#include <string>

#include "platform/date_time.h"
#include "platform/file_system.h"

// The record kept beside a partial file (`<name>.baixando`) of what the
// server's file was when the partial file's bytes were fetched: its size and
// its time. A later fetch continues the partial file only while the server's
// file still has both. Paths are Windows paths.
namespace vanta {

// `partial` + ".origem".
std::string PartialOriginName(const std::string& partial);

// The record's text for a server file of `size` bytes stamped `modified`.
std::string OriginRecord(std::int64_t size, DateTime modified);

// Writes `record` beside `partial`, synced (before the partial file gets its
// first byte). False when it cannot be written; nothing is left then.
bool WriteOrigin(FileSystem& files, const std::string& partial, const std::string& record);

// True when the record beside `partial` holds exactly `record`.
bool OriginMatches(FileSystem& files, const std::string& partial, const std::string& record);

// Removes the partial file and its record, whichever exists.
void RemovePartial(FileSystem& files, const std::string& partial);

}  // namespace vanta
