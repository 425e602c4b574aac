/*
 * Checks an already published folder against its manifest and the catalogue. The result is a list
 * of texts that say what stores would do: refuse a file, skip it, or download it whole instead of
 * patching. ReadPublicKeyArgument accepts a key given inline or found in a .pub file.
 * JudgePublishedFolder reads the manifest and signature and passes them to JudgeReleaseManifest.
 * CompareFiles and CompareScripts collect every disagreement instead of stopping at the first.
 */
#include "publish/publication_check.h"

#include <set>
#include <utility>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"

namespace vanta {
namespace {

// A minisign .pub file is two short lines.
constexpr std::size_t kMaxPublicKeyFileSize = 1 << 16;

std::string FileLabel(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Whether the patch file `file` (named `name` in the manifest) has its
// record's size and SHA-256.
bool PatchMatches(FileSystem& disk, const ReleaseManifest& manifest, const LumoFile& file, const std::string& name) {
  // Only the first record with this folder and patch name decides. A file with no record never
  // matches. Size is compared before hashing, so the file is hashed only when the sizes agree.
  for (const ManifestPatch& patch : manifest.patches) {
    if (patch.folder != file.folder || patch.patchName != name) continue;
    return patch.size == static_cast<std::int64_t>(file.size) && patch.sha256 == Sha256OfHostFile(disk, file.path);
  }
  return false;
}

}  // namespace

MinisignPublicKey ReadPublicKeyArgument(FileSystem& files, const std::string& argument) {
  // The argument is tried as a key first. Only when it does not parse is it read as a file path.
  if (std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(argument)) return *key;
  std::string content;
  files.ReadFile(argument, content, kMaxPublicKeyFileSize);  // unreadable: no key line
  // Lines are split on '\n' and tried in order, and the first that parses wins. In a .pub file the
  // comment line fails and the key line after it succeeds. A last line with no newline is still
  // tried.
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    if (std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(content.substr(start, end - start))) return *key;
    start = end + 1;
  }
  throw Error(ErrorCode::kUsage, "A chave pública \""_cp1252 + Cp1252FromUtf8(argument) +
                                     "\" não é uma chave do minisign nem um arquivo .pub com uma."_cp1252);
}

ManifestVerdict JudgePublishedFolder(FileSystem& files, const std::filesystem::path& lumo, const MinisignPublicKey& key,
                                     UtcTime now) {
  PublishedManifest published;
  // Each read allows one byte past its limit, so an oversized file reaches the judgment longer
  // than allowed. A missing file arrives there as nullopt.
  published.bytes = ReadHostFile(files, lumo / kManifestName, kMaxManifestSize + 1);
  published.signature = ReadHostFile(files, lumo / kManifestSignatureName, kMaxSignatureFileSize + 1);
  return JudgeReleaseManifest(published, key, std::nullopt, now);
}

std::vector<std::string> CompareFiles(FileSystem& disk, const ReleaseManifest& manifest,
                                      const std::vector<LumoFile>& files) {
  std::vector<std::string> refusals;
  // present records every server file under its manifest-form name. It is used afterwards to find
  // listed files and patches that the server lacks.
  std::set<std::pair<std::string, std::string>> present;
  for (const LumoFile& file : files) {
    const std::string name = ProgramName(file.name);
    present.emplace(file.folder, name);
    const ManifestFile* listed = manifest.FindFile(file.folder, name);
    // The patch test comes before the listing test, so a patch file is checked against its patch
    // record and is never reported as outside the manifest.
    if (manifest.IsPatchName(file.folder, name)) {
      if (!PatchMatches(disk, manifest, file, name))
        refusals.push_back("Remendo " + FileLabel(file.folder, name) +
                           " diferente do manifesto (tamanho ou SHA-256): as lojas baixam o arquivo inteiro.");
    } else if (listed == nullptr) {
      refusals.push_back("Arquivo " + FileLabel(file.folder, name) +
                         " fora do manifesto: as lojas não o baixam."_cp1252);
    } else if (listed->size != static_cast<std::int64_t>(file.size) || listed->sha256 != Sha256OfHostFile(disk, file.path)) {
      refusals.push_back("Arquivo " + FileLabel(file.folder, name) +
                         " diferente do manifesto (tamanho ou SHA-256): as lojas o recusam.");
    }
  }
  for (const ManifestFile& listed : manifest.files) {
    // For example, a manifest that lists grupex/A while the server has no such file gives exactly
    // one refusal for it here.
    if (!present.contains({listed.folder, listed.name}))
      refusals.push_back("Arquivo " + FileLabel(listed.folder, listed.name) +
                         " do manifesto não está no servidor: as lojas não atualizam a pasta "_cp1252 + listed.folder +
                         ".");
  }
  for (const ManifestPatch& patch : manifest.patches) {
    if (!present.contains({patch.folder, patch.patchName}))
      refusals.push_back("Remendo " + FileLabel(patch.folder, patch.patchName) +
                         " do manifesto não está no servidor: as lojas baixam o arquivo inteiro."_cp1252);
  }
  return refusals;
}

std::vector<std::string> CompareScripts(const ReleaseManifest& manifest, const std::vector<ReleasedScript>& scripts) {
  std::vector<std::string> refusals;
  // This suffix names the manifest's release number in each refusal below.
  const std::string publication = " da publicação "_cp1252 + std::to_string(manifest.release);
  for (const ReleasedScript& script : scripts) {
    const std::string label = "Script " + script.programa + " " + script.versao;
    const ManifestScript* listed = manifest.FindScript(script.programa, script.versao);
    if (listed == nullptr) {
      refusals.push_back(label + " fora do manifesto" + publication + ": as lojas não o rodam."_cp1252);
    } else if (listed->sha256 != Sha256Hex(script.text)) {
      refusals.push_back(label + " alterado no catálogo depois"_cp1252 + publication +
                         ": as lojas não o rodam."_cp1252);
    }
  }
  return refusals;
}

}  // namespace vanta
