/*
 * Writes and checks the short text record kept beside a partial file, naming the server file's
 * size and time, and removes the partial file and its record together. Records are compared as
 * whole texts, so a change in either size or time is a mismatch.
 */
#include "update/partial_origin.h"

namespace vanta {

std::string PartialOriginName(const std::string& partial) { return partial + ".origem"; }

std::string OriginRecord(std::int64_t size, DateTime modified) {
  // For example, size 2048 gives "tamanho 2048\n", then "hora ", the formatted time and a newline.
  return "tamanho " + std::to_string(size) + "\nhora " + FormatDateTime("yyyy-mm-dd hh:nn:ss", modified) + "\n";
}

bool WriteOrigin(FileSystem& files, const std::string& partial, const std::string& record) {
  return files.WriteFileAtomically(PartialOriginName(partial), record) == 0;
}

bool OriginMatches(FileSystem& files, const std::string& partial, const std::string& record) {
  std::string found;
  // A record is a few dozen bytes: anything much longer is no record.
  return files.ReadFile(PartialOriginName(partial), found, 4 * record.size()) == 0 && found == record;
}

void RemovePartial(FileSystem& files, const std::string& partial) {
  files.DeleteFile(partial);
  files.DeleteFile(PartialOriginName(partial));
}

}  // namespace vanta
