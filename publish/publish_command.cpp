/*
 * Carries out the modes of vanta-publish after parsing: Publish composes the next release's
 * manifest from the lumo tree and the catalogue's released scripts, then writes the scripts, signs
 * the manifest and tidies patches and kept versions; Check judges the signed manifest with a
 * public key and compares files and scripts with it; Rollout signs the present manifest again with
 * a wider percent when its wave's reports allow. RunPublishCommand picks the mode and runs it
 * through RunTool. Messages are built in Windows-1252 and printed as UTF-8 by Say.
 */
#include "publish/publish_command.h"

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "publish/earlier_publications.h"
#include "publish/publication.h"
#include "publish/publication_check.h"
#include "publish/publish_options.h"
#include "publish/wave_reports.h"

namespace vanta {
namespace {

void Say(std::ostream& stream, const std::string& cp1252) { stream << Utf8FromCp1252(cp1252) << '\n'; }

// The program files and the patch files of the folder tree, apart.
void SplitPatches(std::vector<LumoFile> all, std::vector<LumoFile>& files, std::vector<LumoFile>& patches) {
  // Entries are moved out of the by-value listing and appended, so both outputs keep listing
  // order; IsPatchFileName decides by name alone.
  for (LumoFile& file : all) (IsPatchFileName(file.name) ? patches : files).push_back(std::move(file));
}

// The release is one more than the present manifest's, or 1 when the folder has none: a present
// release 41 gives 42.
int Publish(FileSystem& disk, const PublishOptions& options, std::ostream& out) {
  const std::optional<ReleaseManifest> present = PresentManifest(disk, options.lumoFolder);
  std::vector<LumoFile> files, patchFiles;
  SplitPatches(ListLumoFiles(disk, options.lumoFolder), files, patchFiles);
  const std::vector<ReleasedScript> scripts = ReadReleasedScripts(options.catalogue);
  ReleaseManifest manifest =
      ComposeManifest(disk, present ? present->release + 1 : 1, UtcNow(), options.validDays, files, scripts);
  manifest.rolloutPercent = options.percent;
  manifest.canaries = options.canaries;
  if (!options.earlier.empty())
    manifest.patches = MakePatches(disk, options.earlier, files, manifest, present, options.patchLevel);
  // The scripts' files are in place before the manifest that lists them.
  WriteScriptFiles(disk, options.lumoFolder, scripts);
  WriteSignedManifest(disk, {options.lumoFolder, options.secretKey, kPasswordVariable}, manifest);
  // patchFiles was listed before the new manifest was written, so patches it no longer names are
  // removed only once it is signed and in place.
  RemoveUnlistedPatches(disk, patchFiles, manifest);
  if (!options.earlier.empty()) KeepPublished(disk, options.earlier, files, manifest, options.earlierKeep);
  Say(out, "Publicação "_cp1252 + std::to_string(manifest.release) + " gravada em " +
               ProgramName(options.lumoFolder / kManifestName) + ": " + std::to_string(manifest.files.size()) +
               " arquivos, " + std::to_string(manifest.scripts.size()) + " scripts, " +
               std::to_string(manifest.patches.size()) + " remendos, válida até "_cp1252 +
               FormatUtcTime(manifest.expires) + ".");
  return kPublishOk;
}

// An unaccepted verdict ends with its message alone; otherwise file refusals and then script
// refusals are all printed before the status is chosen, so one run shows every mismatch.
int Check(FileSystem& disk, const PublishOptions& options, std::ostream& out) {
  const MinisignPublicKey key = ReadPublicKeyArgument(disk, options.publicKey);
  const ManifestVerdict verdict = JudgePublishedFolder(disk, options.lumoFolder, key, UtcNow());
  if (!verdict.Accepted()) {
    Say(out, verdict.message);
    return kPublishRefused;
  }
  const ReleaseManifest& manifest = *verdict.manifest;
  std::vector<std::string> refusals = CompareFiles(disk, manifest, ListLumoFiles(disk, options.lumoFolder));
  for (std::string& refusal : CompareScripts(manifest, ReadReleasedScripts(options.catalogue)))
    refusals.push_back(std::move(refusal));
  for (const std::string& refusal : refusals) Say(out, refusal);
  if (!refusals.empty()) return kPublishRefused;
  Say(out, "Publicação "_cp1252 + std::to_string(manifest.release) + " conferida (" + verdict.trustedComment + "): " +
               std::to_string(manifest.files.size()) + " arquivos e " + std::to_string(manifest.scripts.size()) +
               " scripts como as lojas os aceitam, válida até "_cp1252 + FormatUtcTime(manifest.expires) + ".");
  return kPublishOk;
}

std::string Percent(int percent) { return std::to_string(percent) + "%"; }

std::string StoreList(const std::vector<std::string>& stores) {
  std::string list;
  for (const std::string& store : stores) list += (list.empty() ? "" : ", ") + store;
  return list;
}

// Why the wave of `release` may not grow; empty when it may.
std::string WaveRefusal(std::int64_t release, const WaveReports& wave) {
  if (WaveMayGrow(wave)) return "";
  const std::string head = "Publicação "_cp1252 + std::to_string(release) + " não ampliada: "_cp1252;
  if (wave.reporting == 0) return head + "nenhuma loja da onda a informou ainda.";
  return head + std::to_string(wave.failed.size()) + " de " + std::to_string(wave.reporting) +
         " lojas da onda falharam (o limite é menos de 2% e menos de 3 lojas): "_cp1252 + StoreList(wave.failed) + ".";
}

// Widens the present publication's wave to `options.percent`: never
// narrows it, and only while its failures stay under the limit; the manifest
// is signed again with the same release number.
int Rollout(FileSystem& disk, const PublishOptions& options, std::ostream& out) {
  std::optional<ReleaseManifest> manifest = PresentManifest(disk, options.lumoFolder);
  if (!manifest)
    throw Error("Não há publicação em "_cp1252 + ProgramName(options.lumoFolder / kManifestName) + " a ampliar.");
  const std::string release = std::to_string(manifest->release);
  // A manifest without a percent reaches every store, so it counts as 100: a lower --percent is
  // refused as narrowing and 100 is reported as already done.
  const int present = manifest->rolloutPercent.value_or(100);
  // The percent is always set here, since RequireComplete demands it for rollout.
  if (*options.percent < present)
    throw Error("A publicação "_cp1252 + release + " já está liberada para "_cp1252 + Percent(present) +
                " das lojas: uma onda não diminui (--percent "_cp1252 + std::to_string(*options.percent) +
                "). Para recuar, publique de novo.");
  if (*options.percent == present) {
    Say(out, "A publicação "_cp1252 + release + " já está liberada para "_cp1252 + Percent(present) + " das lojas.");
    return kPublishOk;
  }
  const WaveReports wave = ReadWaveReports(options.catalogue, manifest->release);
  // A wave of no store (0% and no canary) has nobody to report on it.
  const bool emptyWave = present == 0 && manifest->canaries.empty();
  // A wave at 0% with no canaries has nobody to report, so it may widen without reports; any other
  // refusal stops before anything is written.
  if (const std::string refusal = emptyWave ? "" : WaveRefusal(manifest->release, wave); !refusal.empty()) {
    Say(out, refusal);
    return kPublishRefused;
  }
  // Only the percent of the manifest as read changes; it is signed again under the same release
  // number.
  manifest->rolloutPercent = *options.percent;
  WriteSignedManifest(disk, {options.lumoFolder, options.secretKey, kPasswordVariable}, *manifest);
  Say(out, "Publicação "_cp1252 + release + " liberada para " + Percent(*options.percent) + " das lojas (antes " +
               Percent(present) + "): " + std::to_string(wave.reporting) + " lojas da onda a informaram, " +
               std::to_string(wave.failed.size()) + " com falha.");
  return kPublishOk;
}

}  // namespace

// Help is answered before the catalogue password is read, so it needs no environment; anything
// neither rollout nor check publishes.
int RunPublishCommand(FileSystem& files, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto body = [&] {
    PublishOptions options = ParsePublishOptions(args);
    if (options.mode == PublishOptions::Mode::kHelp) {
      out << Utf8FromCp1252(PublishUsage());
      return kPublishOk;
    }
    options.catalogue.password = CataloguePasswordFromEnvironment();
    if (options.mode == PublishOptions::Mode::kRollout) return Rollout(files, options, out);
    return options.mode == PublishOptions::Mode::kCheck ? Check(files, options, out) : Publish(files, options, out);
  };
  return RunTool(body, PublishUsage(), err, kPublishRefused, kPublishUsage);
}

}  // namespace vanta
