/*
 * Wraps the minisign command for tests. Make writes a password-less key pair as name.pub and
 * name.key into the object's temporary folder. KeyLine reads a public key back, and Sign signs a
 * file with a named secret key and returns the signature's text. A pair must be made before
 * KeyLine or Sign can use it.
 */
#include "tests/support/minisign_keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/support/run_command.h"

namespace vanta::test {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

std::filesystem::path MinisignKeys::SecretKeyFile(const std::string& name) const {
  return dir_.path() / (name + ".key");
}

std::filesystem::path MinisignKeys::PublicKeyFile(const std::string& name) const {
  return dir_.path() / (name + ".pub");
}

void MinisignKeys::Make(const std::string& name) {
  std::string out;
  // ASSERT_EQ returns from Make at once on failure, with minisign's combined output as the
  // message.
  ASSERT_EQ(RunCommand({"minisign", "-G", "-W", "-p", PublicKeyFile(name).string(), "-s", SecretKeyFile(name).string()},
                       &out),
            0)
      << out;
}

std::string MinisignKeys::KeyLine(const std::string& name) const {
  std::istringstream in(ReadAll(PublicKeyFile(name)));
  std::string line;
  std::getline(in, line);
  // The first line of a minisign public key file is its untrusted comment, so the second getline
  // keeps the key line.
  std::getline(in, line);
  return line;
}

std::string MinisignKeys::Sign(const std::filesystem::path& file, const std::string& name, bool legacy,
                               const std::string& trustedComment) const {
  std::vector<std::string> args = {"minisign", "-S",           "-s", SecretKeyFile(name).string(),
                                   "-t",       trustedComment, "-m", file.string()};
  // Goes right after -S, giving minisign -S -l -s key ...
  if (legacy) args.insert(args.begin() + 2, "-l");
  std::string out;
  EXPECT_EQ(RunCommand(args, &out), 0) << out;
  return ReadAll(file.string() + ".minisig");
}

const MinisignKeys& SharedMinisignKeys() {
  // Removed with its folder when the program ends.
  static const std::unique_ptr<MinisignKeys> keys = [] {
    auto made = std::make_unique<MinisignKeys>();
    made->Make("publisher");
    made->Make("stranger");
    return made;
  }();
  return *keys;
}

}  // namespace vanta::test
