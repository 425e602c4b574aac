#pragma once

#include <ostream>

#include "platform/file_system.h"
#include "tools/archiver_command.h"

// Unpacks a RAR archive (version 4 or 5) with libarchive, as WinRAR's "e" and
// "x" commands do.
namespace vanta {

// The exit statuses, those of WinRAR.
enum ArchiverStatus {
  kArchiverOk = 0,
  kArchiverWarning = 1,     // some entries were refused; the others are written
  kArchiverFatal = 2,       // the archive cannot be opened or is damaged
  kArchiverWriteError = 5,  // a file could not be written
  kArchiverUsage = 7,       // the command line is not accepted
  kArchiverNoFiles = 10,    // nothing in the archive matched
};

// Extracts into the destination (created when missing), overwriting or
// keeping existing files as the invocation says; an existing file or folder is
// matched without regard to case, as on Windows. The invocation's paths are
// mapped with HostPath and everything is read and written through `files`,
// which names host paths (HostFileSystem() in the archiver). Entries that are absolute, climb out of the
// destination or are links pointing out are refused and reported on
// `errors`. Each file is written to a temporary name beside its target and
// renamed over it only when complete: all its declared bytes, and for stored
// RAR 4 entries the CRC of its header (libarchive checks the others). A
// damaged archive (bad CRC, cut short, broken header, an entry shorter than
// declared) stops the extraction with kArchiverFatal; a file that cannot be
// written (a full disk) gives kArchiverWriteError. In both cases the file in
// work is left as it was and files completed before stay. Returns one of the
// statuses above.
int ExtractArchive(FileSystem& files, const ArchiverInvocation& invocation, std::ostream& errors);

}  // namespace vanta
