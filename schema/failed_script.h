#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/windows_1252_literal.h"

// The saved failed script: a schema script that failed, kept in the working
// folder with the error at its top, so that nobody updates the installation
// again before somebody has looked at it. Free of window code.
namespace vanta {

class FileSystem;

// The caption that names a saved failed script, followed by its name.
inline constexpr const char* kSavedScriptCaption = "SCRIPT EM EXECUÇÃO SALVO: "_cp1252;

// The mask that finds saved failed scripts in the working folder.
inline constexpr const char* kFailedScriptMask = "SCRIPT_ERRO*.*";

// Walks `text` and puts `replacement` in place of every character that equals
// the one-character text `find` (exact comparison); other characters are
// kept. A `find` of any other length matches nothing.
std::string ReplaceChar(std::string_view text, std::string_view find, std::string_view replacement);

// Adds to `names` the name of every entry of the current folder that matches
// the wildcard `mask` (files and folders alike, except names beginning with
// "."), then sorts the whole list without regard to case.
void ListFiles(FileSystem& files, const std::string& mask, std::vector<std::string>& names);

// "SCRIPT_ERRO_DT_" + date + "_HR_" + time + " " + entry + ".TXT": the date
// dd/mm/yyyy with "-" for "/", the time hh:mm:ss with "-" for ":", both of
// the moment `now`. `entry` is the prefixed database entry ("M-LOJA1").
std::string FailedScriptFileName(DateTime now, std::string_view entry);

// Puts the error header at the top of the script's lines, so that they read
// "/* ERRO: ", " ", message, " ", ".....  */", " ", then the script. Line
// breaks inside `message` are kept as they are.
void InsertErrorHeader(std::vector<std::string>& lines, const std::string& message);

// What a saved failed script says about where it ran: the prefixed entry of
// its database ("M-LOJA1") and the script's version; "" for a version the
// file does not give (the history then tells it).
struct FailedScriptOrigin {
  std::string entry;
  std::string version;
};

// The origin of a saved failed script from its lines. A file is the error
// header and the script's lines, so its name gives the entry (the text
// between the first blank and ".TXT" of "SCRIPT_ERRO_DT_... M-LOJA1.TXT",
// "" when the name has no blank) and no version. Files saved by earlier
// updaters may hold an origin line among their lines, a comment
// "/* BANCO M-LOJA1 SCRIPT 0002 */": the first such line gives both.
FailedScriptOrigin FindFailedScriptOrigin(const std::vector<std::string>& lines, const std::string& fileName);

// The file's bytes: every line followed by CR LF (lines are Windows-1252).
std::string FailedScriptBytes(const std::vector<std::string>& lines);

// Writes `lines` (FailedScriptBytes, with every secret the program knows and
// every password-like value hidden: platform/secret_scrubber.h) through
// `files` to `fileName` in the current folder, whole or not at all
// (FileSystem::WriteFileAtomically), replacing a file of that name. Raises
// vanta::Error naming the file when it cannot be created or written.
void SaveLinesToFile(FileSystem& files, const std::string& fileName, const std::vector<std::string>& lines);

// Saves a failed script: puts the header of `message` at the top of `lines`
// (InsertErrorHeader), writes them (SaveLinesToFile) under the name
// FailedScriptFileName gives for `now` and `entry`, and returns that name.
// Raises as SaveLinesToFile does.
std::string WriteFailedScript(FileSystem& files, std::vector<std::string>& lines, const std::string& message,
                              std::string_view entry, DateTime now);

}  // namespace vanta
