#pragma once

#include <filesystem>
#include <string>

// Signing a publication with the `minisign` command (found on PATH). The
// command runs in the foreground of this terminal with its standard input,
// output and error, so that it asks the secret key's password itself, once.
namespace vanta {

// Runs `minisign -S -s <secretKey> -m <file> -x <signature> -t <trustedComment>`
// and waits for it. `hiddenVariable` names an environment variable (the
// catalogue's password) that the command does not get. Raises vanta::Error
// when the command cannot be started or does not end with status 0 (a wrong
// password, an unreadable key).
void SignWithMinisign(const std::filesystem::path& secretKey, const std::filesystem::path& file,
                      const std::filesystem::path& signature, const std::string& trustedComment,
                      const std::string& hiddenVariable);

}  // namespace vanta
