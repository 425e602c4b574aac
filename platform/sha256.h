#pragma once

#include <sodium.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

// SHA-256 digests (libsodium) as 64 lower-case hex digits: of bytes in
// memory, and of a file read through the file-system interface.
namespace vanta {

// SHA-256 of `bytes`.
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of bytes given piece by piece (a file read in blocks).
class Sha256Digest {
 public:
  Sha256Digest();
  void Add(const char* data, std::size_t size);
  // The digest of everything added; the object is spent afterwards.
  std::string Hex();

 private:
  crypto_hash_sha256_state state_;
};

// SHA-256 of a file, or the errno of the failure to open or read it (the
// digest is then empty).
struct FileHash {
  std::string sha256;
  int error = 0;
  bool Ok() const { return error == 0; }
};

// Reads the file at `windowsPath` through `files` once, in fixed-size blocks.
// Never raises for a file that cannot be read: the result says why.
FileHash Sha256OfFile(FileSystem& files, const std::string& windowsPath);

}  // namespace vanta
