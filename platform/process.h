#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vanta {

// Starts `program` with `args` (Windows-1252 texts, passed as separate
// arguments: no shell, no command line parsed) and does not wait for it; the
// child is not left as a zombie. False when the program could not be started.
bool StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Asks the desktop's opener (xdg-open) to open a web address; failures ignored.
void OpenUrl(const std::string& url);

}  // namespace vanta
