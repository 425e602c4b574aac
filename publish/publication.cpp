/*
 * Writes a publication so that no half-written file ever appears under its final name. Each file
 * is written and synced under a temporary suffix, then renamed over the final name. TemporaryFiles
 * deletes the temporary names when the writing scope ends. ComposeManifest builds the manifest
 * from the listed files and catalogue scripts, and WriteScriptFiles writes the script files.
 * WriteSignedManifest writes, signs and renames the manifest and its signature. PresentManifest
 * reads the manifest already published.
 */
#include "publish/publication.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "update/run_plan.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"
#include "publish/minisign_signer.h"

namespace vanta {
namespace {

constexpr const char* kTemporarySuffix = ".gravando";

void SyncFile(FileSystem& files, const std::filesystem::path& path) {
  // errno is cleared first because SyncFile reports only a bool. If no errno was set, EIO is
  // reported instead.
  errno = 0;
  if (!files.SyncFile(path.string())) WriteFailed(path, errno != 0 ? errno : EIO);
}

void RenameInto(FileSystem& files, const std::filesystem::path& from, const std::filesystem::path& to) {
  if (const int error = files.ReplaceFile(from.string(), to.string()); error != 0) WriteFailed(to, error);
}

// Removes the temporary files unless they were renamed into place.
class TemporaryFiles {
 public:
  TemporaryFiles(FileSystem& files, std::vector<std::filesystem::path> paths)
      : files_(files), paths_(std::move(paths)) {}
  // The destructor deletes every path, including ones already renamed away. For those the delete
  // finds nothing and its result is ignored, so a file renamed into place is left alone.
  ~TemporaryFiles() {
    for (const auto& path : paths_) files_.DeleteFile(path.string());
  }
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

 private:
  FileSystem& files_;
  std::vector<std::filesystem::path> paths_;
};

}  // namespace

[[noreturn]] void WriteFailed(const std::filesystem::path& path, int error) {
  throw Error(ErrorCode::kFileSystem,
              "Não foi possível gravar "_cp1252 + ProgramName(path) + ": " + std::strerror(error) + ".", error);
}

void WriteSynced(FileSystem& files, const std::filesystem::path& path, const std::string& bytes) {
  int error = 0;
  const std::unique_ptr<WritableFile> file = files.CreateFile(path.string(), error);
  if (!file) WriteFailed(path, error);
  if ((error = file->Write(bytes.data(), bytes.size())) != 0) WriteFailed(path, error);
  // A successful Write is not enough: the result of Finish is checked too.
  if ((error = file->Finish()) != 0) WriteFailed(path, error);
}

std::optional<ReleaseManifest> PresentManifest(FileSystem& files, const std::filesystem::path& lumo) {
  const std::filesystem::path path = lumo / kManifestName;
  // Reading one byte past the limit means an oversized manifest reaches the parser longer than
  // kMaxManifestSize, rather than cut down to that size.
  const std::optional<std::string> bytes = ReadHostFile(files, path, kMaxManifestSize + 1);
  if (!bytes) return std::nullopt;
  const ManifestParse parse = ParseReleaseManifest(*bytes);
  if (!parse.manifest)
    throw Error("O " + ProgramName(path) + " atual não pôde ser lido ("_cp1252 + parse.reason +
                "): conserte-o ou apague-o sabendo o número da última publicação."_cp1252);
  return parse.manifest;
}

ReleaseManifest ComposeManifest(FileSystem& disk, std::int64_t release, UtcTime issued, int validDays,
                                const std::vector<LumoFile>& files, const std::vector<ReleasedScript>& scripts) {
  ReleaseManifest manifest;
  manifest.release = release;
  manifest.issued = issued;
  // Expiry is issued plus whole days. For example, issued at 12:00 with 30 valid days expires 30
  // days later at 12:00.
  manifest.expires = issued + std::chrono::days(validDays);
  for (const LumoFile& file : files) {
    manifest.files.push_back(
        {file.folder, ProgramName(file.name), static_cast<std::int64_t>(file.size), Sha256OfHostFile(disk, file.path)});
    // The file's disk time is turned into a UTC time through Unix seconds.
    const UtcTime time{std::chrono::seconds(ToUnixTime(file.modified))};
    manifest.other.push_back({kFileTimeRecord, {file.folder + "/" + file.name, FormatUtcTime(time)}});
  }
  for (const ReleasedScript& script : scripts) {
    manifest.scripts.push_back({script.programa, script.versao, Sha256Hex(script.text)});
  }
  return manifest;
}

std::string ScriptFilePath(const std::string& programa, const std::string& versao) {
  return std::string(kScriptFolder) + "/" + programa + "/" + versao + ".sql";
}

void WriteScriptFiles(FileSystem& files, const std::filesystem::path& lumo, const std::vector<ReleasedScript>& scripts) {
  for (const ReleasedScript& script : scripts) {
    if (!IsPlainFileName(script.programa) || !IsPlainFileName(script.versao))
      throw Error(ErrorCode::kConfiguration, "O script "_cp1252 + script.programa + " " + script.versao +
                                                 " não pode ser publicado como arquivo: a chave ou a versão não é um nome de arquivo."_cp1252);
    // The relative path is built in Windows-1252, as the model keeps it, and converted to UTF-8
    // for the host.
    const std::filesystem::path path = lumo / Utf8FromCp1252(ScriptFilePath(script.programa, script.versao));
    std::string present;
    // A file that already holds exactly the script's bytes is skipped. Reading one byte past the
    // text's size makes a longer file compare unequal, instead of matching only a prefix.
    if (files.ReadFile(path.string(), present, script.text.size() + 1) == 0 && present == script.text) continue;
    errno = 0;
    if (!files.CreateFolders(path.parent_path().string())) WriteFailed(path.parent_path(), errno != 0 ? errno : EIO);
    const std::filesystem::path temporary = path.string() + kTemporarySuffix;
    // If writing or renaming throws, the guard deletes the temporary file and the final name keeps
    // its earlier content.
    TemporaryFiles temporaries(files, {temporary});
    WriteSynced(files, temporary, script.text);
    RenameInto(files, temporary, path);
  }
}

std::string ReleaseComment(const ReleaseManifest& manifest) {
  // For example, release 42 yields "vanta-release 42 issued <issued> expires <expires>", with both
  // times in FormatUtcTime's form.
  return "vanta-release " + std::to_string(manifest.release) + " issued " + FormatUtcTime(manifest.issued) +
         " expires " + FormatUtcTime(manifest.expires);
}

void WriteSignedManifest(FileSystem& files, const PublishRequest& request, const ReleaseManifest& manifest) {
  const std::filesystem::path manifestPath = request.lumo / kManifestName;
  const std::filesystem::path signaturePath = request.lumo / kManifestSignatureName;
  const std::filesystem::path manifestTemporary = manifestPath.string() + kTemporarySuffix;
  const std::filesystem::path signatureTemporary = signaturePath.string() + kTemporarySuffix;
  // The guard exists before anything is written, so a failure at any later step, signing included,
  // leaves no temporary file behind.
  TemporaryFiles temporaries(files, {manifestTemporary, signatureTemporary});

  WriteSynced(files, manifestTemporary, FormatReleaseManifest(manifest));
  // minisign signs the synced temporary file, so the signature covers exactly the bytes that are
  // later renamed into place.
  SignWithMinisign(request.secretKey, manifestTemporary, signatureTemporary, ReleaseComment(manifest),
                   request.hiddenVariable);
  // The signature is written by minisign rather than WriteSynced, so it needs a separate sync
  // before its rename.
  SyncFile(files, signatureTemporary);
  // Each rename is on the disk (its folder synced) before the next step.
  RenameInto(files, signatureTemporary, signaturePath);
  // Until this rename the old manifest is still the published one. This rename is the step that
  // makes the new release visible.
  RenameInto(files, manifestTemporary, manifestPath);
}

}  // namespace vanta
