#pragma once

#include <cstdint>
#include <string>

#include "ftp/network_errors.h"
#include "platform/windows_1252_literal.h"

// The messages an update run shows about the server's folders and their
// entries (Windows-1252). Each names what the user can look for.
namespace vanta {

// Raised (as ConfigurationError) before connecting when the settings name no
// update server.
inline constexpr const char* kNoUpdateServerMessage = "Servidor de atualização não configurado."_cp1252;

// The message of a refused entry name; its control characters are shown
// escaped ("\x07").
std::string RefusedNameMessage(const std::string& name);

// The message of a folder listing over a limit of the settings
// (FtpListingMaxBytes, FtpListingMaxLines).
// `tooLong` is the client's error (ListingTooLongError).
std::string ListingTooLongMessage(const std::string& folder, const Error& tooLong);

// The message of a folder listing with a line that is no entry: the first
// such line, its control characters escaped, cut after 200 characters.
std::string UnreadableListingMessage(const std::string& folder, const std::string& line);

// The message of a folder listing that the server broke off (426, 450).
std::string ListingAbortedMessage(const std::string& folder, int replyCode);

}  // namespace vanta
