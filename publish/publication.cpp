#include "publish/publication.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/windows_1252_literal.h"
#include "publish/host_files.h"
#include "publish/minisign_signer.h"

namespace vanta {
namespace {

constexpr const char* kTemporarySuffix = ".gravando";

[[noreturn]] void WriteFailed(const std::filesystem::path& path, int error) {
  throw Error(ErrorCode::kFileSystem,
              "Não foi possível gravar "_cp1252 + ProgramName(path) + ": " + std::strerror(error) + ".", error);
}

// `bytes` as the new file `path`, synced to the disk.
void WriteSynced(const std::filesystem::path& path, const std::string& bytes) {
  Descriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.ok()) WriteFailed(path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(file.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) WriteFailed(path, errno);
    done += static_cast<std::size_t>(wrote);
  }
  if (fsync(file.get()) != 0 || !file.Close()) WriteFailed(path, errno);
}

void SyncFile(const std::filesystem::path& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok() || fsync(file.get()) != 0) WriteFailed(path, errno);
}

void SyncFolder(const std::filesystem::path& folder) {
  Descriptor handle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.ok()) fsync(handle.get());
}

void RenameInto(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) WriteFailed(to, errno);
}

// Removes the temporary files unless they were renamed into place.
class TemporaryFiles {
 public:
  explicit TemporaryFiles(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {}
  ~TemporaryFiles() {
    std::error_code ignored;
    for (const auto& path : paths_) std::filesystem::remove(path, ignored);
  }
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

 private:
  std::vector<std::filesystem::path> paths_;
};

}  // namespace

std::optional<std::int64_t> PresentRelease(const std::filesystem::path& lumo) {
  const std::optional<ReleaseManifest> manifest = PresentManifest(lumo);
  if (!manifest) return std::nullopt;
  return manifest->release;
}

std::optional<ReleaseManifest> PresentManifest(const std::filesystem::path& lumo) {
  const std::filesystem::path path = lumo / kManifestName;
  const std::optional<std::string> bytes = ReadHostFile(path, kMaxManifestSize + 1);
  if (!bytes) return std::nullopt;
  const ManifestParse parse = ParseReleaseManifest(*bytes);
  if (!parse.manifest)
    throw Error("O " + ProgramName(path) + " atual não pôde ser lido ("_cp1252 + parse.reason +
                "): conserte-o ou apague-o sabendo o número da última publicação."_cp1252);
  return parse.manifest;
}

ReleaseManifest ComposeManifest(std::int64_t release, UtcTime issued, int validDays, const std::vector<LumoFile>& files,
                                const std::vector<ReleasedScript>& scripts) {
  ReleaseManifest manifest;
  manifest.release = release;
  manifest.issued = issued;
  manifest.expires = issued + std::chrono::days(validDays);
  for (const LumoFile& file : files) {
    manifest.files.push_back(
        {file.folder, ProgramName(file.name), static_cast<std::int64_t>(file.size), Sha256OfHostFile(file.path)});
  }
  for (const ReleasedScript& script : scripts) {
    manifest.scripts.push_back({script.programa, script.versao, Sha256Hex(script.text)});
  }
  return manifest;
}

std::string ReleaseComment(const ReleaseManifest& manifest) {
  return "vanta-release " + std::to_string(manifest.release) + " issued " + FormatUtcTime(manifest.issued) +
         " expires " + FormatUtcTime(manifest.expires);
}

void WriteSignedManifest(const PublishRequest& request, const ReleaseManifest& manifest) {
  const std::filesystem::path manifestPath = request.lumo / kManifestName;
  const std::filesystem::path signaturePath = request.lumo / kManifestSignatureName;
  const std::filesystem::path manifestTemporary = manifestPath.string() + kTemporarySuffix;
  const std::filesystem::path signatureTemporary = signaturePath.string() + kTemporarySuffix;
  TemporaryFiles temporaries({manifestTemporary, signatureTemporary});

  WriteSynced(manifestTemporary, FormatReleaseManifest(manifest));
  SignWithMinisign(request.secretKey, manifestTemporary, signatureTemporary, ReleaseComment(manifest),
                   request.hiddenVariable);
  SyncFile(signatureTemporary);
  RenameInto(signatureTemporary, signaturePath);
  RenameInto(manifestTemporary, manifestPath);
  SyncFolder(request.lumo);
}

}  // namespace vanta
