#include "publish/publish_command.h"

#include <cstdlib>
#include <exception>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/earlier_publications.h"
#include "publish/publication.h"
#include "publish/publication_check.h"
#include "publish/publish_options.h"

namespace vanta {
namespace {

void Say(std::ostream& stream, const std::string& cp1252) { stream << Utf8FromCp1252(cp1252) << '\n'; }

std::string Password() {
  const char* password = std::getenv(kPasswordVariable);
  return password == nullptr ? std::string() : std::string(password);
}

// The program files and the patch files of the folder tree, apart.
void SplitPatches(std::vector<LumoFile> all, std::vector<LumoFile>& files, std::vector<LumoFile>& patches) {
  for (LumoFile& file : all) (IsPatchFileName(file.name) ? patches : files).push_back(std::move(file));
}

int Publish(const PublishOptions& options, std::ostream& out) {
  const std::optional<ReleaseManifest> present = PresentManifest(options.lumoFolder);
  std::vector<LumoFile> files, patchFiles;
  SplitPatches(ListLumoFiles(options.lumoFolder), files, patchFiles);
  const std::vector<ReleasedScript> scripts = ReadReleasedScripts(options.catalogue);
  ReleaseManifest manifest =
      ComposeManifest(present ? present->release + 1 : 1, UtcNow(), options.validDays, files, scripts);
  if (!options.earlier.empty())
    manifest.patches = MakePatches(options.earlier, files, manifest, present, options.patchLevel);
  WriteSignedManifest({options.lumoFolder, options.secretKey, kPasswordVariable}, manifest);
  RemoveUnlistedPatches(patchFiles, manifest);
  if (!options.earlier.empty()) KeepPublished(options.earlier, files, manifest, options.earlierKeep);
  Say(out, "Publicação "_cp1252 + std::to_string(manifest.release) + " gravada em " +
               ProgramName(options.lumoFolder / kManifestName) + ": " + std::to_string(manifest.files.size()) +
               " arquivos, " + std::to_string(manifest.scripts.size()) + " scripts, " +
               std::to_string(manifest.patches.size()) + " remendos, válida até "_cp1252 +
               FormatUtcTime(manifest.expires) + ".");
  return kPublishOk;
}

int Check(const PublishOptions& options, std::ostream& out) {
  const MinisignPublicKey key = ReadPublicKeyArgument(options.publicKey);
  const ManifestVerdict verdict = JudgePublishedFolder(options.lumoFolder, key, UtcNow());
  if (!verdict.Accepted()) {
    Say(out, verdict.message);
    return kPublishRefused;
  }
  const ReleaseManifest& manifest = *verdict.manifest;
  std::vector<std::string> refusals = CompareFiles(manifest, ListLumoFiles(options.lumoFolder));
  for (std::string& refusal : CompareScripts(manifest, ReadReleasedScripts(options.catalogue)))
    refusals.push_back(std::move(refusal));
  for (const std::string& refusal : refusals) Say(out, refusal);
  if (!refusals.empty()) return kPublishRefused;
  Say(out, "Publicação "_cp1252 + std::to_string(manifest.release) + " conferida (" + verdict.trustedComment + "): " +
               std::to_string(manifest.files.size()) + " arquivos e " + std::to_string(manifest.scripts.size()) +
               " scripts como as lojas os aceitam, válida até "_cp1252 + FormatUtcTime(manifest.expires) + ".");
  return kPublishOk;
}

}  // namespace

int RunPublishCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    PublishOptions options = ParsePublishOptions(args);
    if (options.mode == PublishOptions::Mode::kHelp) {
      out << Utf8FromCp1252(PublishUsage());
      return kPublishOk;
    }
    options.catalogue.password = Password();
    return options.mode == PublishOptions::Mode::kCheck ? Check(options, out) : Publish(options, out);
  } catch (const Error& e) {
    Say(err, e.Message());
    if (e.Code() == ErrorCode::kUsage) {
      err << Utf8FromCp1252(PublishUsage());
      return kPublishUsage;
    }
    return kPublishRefused;
  } catch (const std::exception& e) {
    Say(err, e.what());
    return kPublishRefused;
  }
}

}  // namespace vanta
