#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

// Key pairs made with the real `minisign` command (no password), in a
// temporary folder that lives as long as the object, and signatures made
// with them.
namespace vanta::test {

class MinisignKeys {
 public:
  MinisignKeys() = default;

  // Makes the pair `name` (`name`.pub and `name`.key); fails the test when
  // minisign fails.
  void Make(const std::string& name);
  // The base64 key line of the public key `name` (UpdatePublicKey's value).
  std::string KeyLine(const std::string& name) const;
  // Signs `file` with the key `name` (the prehashed form, or the legacy one)
  // with `trustedComment`, writing `file`.minisig beside it; that file's text.
  std::string Sign(const std::filesystem::path& file, const std::string& name, bool legacy = false,
                   const std::string& trustedComment = "Tecelo 2026.05") const;
  std::filesystem::path SecretKeyFile(const std::string& name) const;
  std::filesystem::path PublicKeyFile(const std::string& name) const;

 private:
  TempDir dir_;
};

// Two pairs, "publisher" and "stranger", made once for the whole test
// program and removed when it ends.
const MinisignKeys& SharedMinisignKeys();

}  // namespace vanta::test
