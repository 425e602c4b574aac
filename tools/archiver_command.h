#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"

// The command line of the stand-in archiver, which accepts WinRAR's
// extraction commands:
//   e [-o+|-o-] ARCHIVE [MASK...] [DEST]   every matching file, without its folders
//   x [-o+|-o-] ARCHIVE [MASK...] [DEST]   every matching file, with its folders
// Paths are Windows paths (".\", "C:\Lumo\") or host paths; both are mapped
// like every other path of the program.
namespace vanta {

struct ArchiverInvocation {
  bool keepFolders = false;  // "x"; "e" extracts flat
  bool overwrite = true;     // "-o+" (the default: the stand-in never asks)
  std::string archive;
  std::vector<std::string> masks;  // empty: every file
  std::string destination;         // empty: the current folder
};

// Reads the arguments after the program name (Windows-1252 texts). The last
// argument after the archive is the destination when it ends with "\", "/" or
// ":", or when `isFolder` says it names an existing folder; the others are
// masks. A command line the stand-in does not accept raises vanta::Error
// (kUsage) saying why.
ArchiverInvocation ParseArchiverArguments(const std::vector<std::string>& args,
                                          const std::function<bool(const std::string&)>& isFolder);

}  // namespace vanta
