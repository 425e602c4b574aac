#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/sha256.h"  // Sha256Hex, Sha256OfFile: the manifest's digests
#include "update/release_signature.h"

// The release manifest: one file, `lumo/release.manifest`, that describes a
// whole publication (its number, its validity, every program file of the
// five folders and every catalogue script by size and SHA-256), signed as a
// whole with minisign (`lumo/release.manifest.minisig`). The publisher's
// tool writes it with FormatReleaseManifest; the updater reads it with
// ParseReleaseManifest and judges it with JudgeReleaseManifest. Free of
// window and network code, so both programs link it.
//
// Format: UTF-8, one record a line (LF; a CR before it is taken away), the
// fields of a record separated by one tab (a field may hold blanks, never a
// tab or a control character):
//   vanta-release <TAB> 1                     (first line, the format)
//   release <TAB> <integer>                   (grows with every publication)
//   issued <TAB> 2026-12-13T10:00:00Z         (UTC)
//   expires <TAB> 2026-12-27T10:00:00Z        (UTC)
//   file <TAB> <folder>/<name> <TAB> <size> <TAB> <sha256, lower-case hex>
//   script <TAB> <programa> <TAB> <versao> <TAB> <sha256 of the script's text>
//   patch <TAB> <folder>/<name> <TAB> <base sha256> <TAB> <patch name> <TAB> <patch size> <TAB> <patch sha256>
// A patch record offers, for a store whose copy of <folder>/<name> has the
// base's SHA-256, the file <patch name> of the same folder: a zstd frame
// that turns that copy into the file its `file` record lists. A file may
// have patches from several bases.
//   rollout <TAB> <percent, 0 to 100>          (at most once; none: 100)
//   time <TAB> <folder>/<name> <TAB> 2026-12-01T08:30:00Z
//                                             (a file's time, UTC: web mirrors
//                                             give no listing; kept among the
//                                             other records)
//   canary <TAB> <store id>                   (any number)
// Records of other kinds are kept as they are and otherwise ignored (later
// publications may add some). A malformed line, a record given twice, a
// missing release/issued/expires, or more than kMaxManifestSize bytes refuse
// the manifest. Texts of the model are Windows-1252, as everywhere in the
// program; the file holds them as UTF-8.
namespace vanta {

// Where the manifest and its signature lie on the server: in the folder
// kManifestFolder of the FTP account, beside the five program folders.
inline constexpr const char* kManifestFolder = "lumo";
inline constexpr const char* kManifestName = "release.manifest";
inline constexpr const char* kManifestSignatureName = "release.manifest.minisig";
// A manifest over this many bytes is refused (and not fetched further).
inline constexpr std::size_t kMaxManifestSize = 1 << 20;
// The first record: the format's name and version.
inline constexpr const char* kManifestFormatName = "vanta-release";
inline constexpr int kManifestFormatVersion = 1;
// The ending of a patch's file name in the program folders:
// "<name>.<first 16 hex digits of the base's SHA-256>.zpatch". Such a file is
// never a program file: the publisher refuses to publish one as a file, and a
// store fetches one only as a patch that its publication lists.
inline constexpr const char* kPatchSuffix = ".zpatch";

// The kind of the record that gives a file's time.
inline constexpr const char* kFileTimeRecord = "time";

// Whether a file of a program folder is a patch (by its name's ending).
bool IsPatchFileName(std::string_view name);

// A UTC time to the second.
using UtcTime = std::chrono::sys_seconds;

// "2026-12-13T10:00:00Z"
std::string FormatUtcTime(UtcTime time);
// The exact form above (a real date and time); empty otherwise.
std::optional<UtcTime> ParseUtcTime(std::string_view text);
// The current UTC time, to the second.
UtcTime UtcNow();

// A program file of a publication.
struct ManifestFile {
  std::string folder;  // one of the five remote folders ("filiais")
  std::string name;    // the file's name in it ("Tecelo.rar")
  std::int64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

// A catalogue script of a publication, by its text's hash.
struct ManifestScript {
  std::string programa;  // catalogue key ("LUMOFILIAIS")
  std::string versao;    // the script's version ("0105")
  std::string sha256;    // of the bytes the catalogue gives as `texto`
  friend bool operator==(const ManifestScript&, const ManifestScript&) = default;
};

// A patch of a publication's file: from the copy whose SHA-256 is `baseSha256`
// to the file listed for `folder`/`name`.
struct ManifestPatch {
  std::string folder;      // one of the five remote folders
  std::string name;        // the patched file's name in it
  std::string baseSha256;  // of the copy the patch applies to
  std::string patchName;   // the patch's file name in the same folder
  std::int64_t size = 0;   // of the patch
  std::string sha256;      // of the patch
  friend bool operator==(const ManifestPatch&, const ManifestPatch&) = default;
};

// A record of a kind this program does not know: its kind and its other
// fields, as UTF-8 text exactly as they stood in the file.
struct ManifestOtherRecord {
  std::string kind;
  std::vector<std::string> fields;
  friend bool operator==(const ManifestOtherRecord&, const ManifestOtherRecord&) = default;
};

struct ReleaseManifest {
  std::int64_t release = 0;
  UtcTime issued{};
  UtcTime expires{};
  std::vector<ManifestFile> files;      // in the file's order
  std::vector<ManifestScript> scripts;  // in the file's order
  std::vector<ManifestPatch> patches;   // in the file's order
  // The share of stores, in percent, the publication is released to
  // (release_wave.h); none: every store.
  std::optional<int> rolloutPercent;
  // The stores it is released to whatever the share (Windows-1252), in the
  // file's order.
  std::vector<std::string> canaries;
  std::vector<ManifestOtherRecord> other;  // in the file's order

  // The file `name` of `folder` (exact names); null when not listed.
  const ManifestFile* FindFile(std::string_view folder, std::string_view name) const;
  // The script (`programa`, `versao`) (exact texts); null when not listed.
  const ManifestScript* FindScript(std::string_view programa, std::string_view versao) const;
  // The patch of `folder`/`name` from the copy `baseSha256`; null when none.
  const ManifestPatch* FindPatch(std::string_view folder, std::string_view name, std::string_view baseSha256) const;
  // Whether `name` is the file name of a patch in `folder`.
  bool IsPatchName(std::string_view folder, std::string_view name) const;
  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// The five folders a `file` record may name, in the run's order.
const std::vector<std::string>& ManifestFolders();

// A parsed manifest, or why it was refused (Windows-1252, e.g. "linha 3:
// registro repetido"); exactly one of the two is set.
struct ManifestParse {
  std::optional<ReleaseManifest> manifest;
  std::string reason;
};

// Parses the manifest's bytes strictly (format above). Never raises.
ManifestParse ParseReleaseManifest(std::string_view bytes);

// The manifest's bytes in the exact format: the format line, release,
// issued, expires, then the files, the scripts, the patches, the rollout
// (when set), the canaries and the other records, each in the model's
// order, every line ended by LF. ParseReleaseManifest gives
// the same model back for every model whose texts are valid fields (no tab,
// no control character, a known folder, file and patch names without "/"
// or "\", 64 lower-case hex digits for every SHA-256).
std::string FormatReleaseManifest(const ReleaseManifest& manifest);

// Why a store refuses a publication, in the order they are checked.
enum class ManifestRefusal {
  kNone,
  kMissing,       // no manifest on the server
  kTooLarge,      // over kMaxManifestSize
  kSignature,     // signature missing, malformed, by another key, or not over these bytes
  kMalformed,     // not in the format
  kOlderRelease,  // lower than the highest release this installation accepted
  kExpired,       // its `expires` has passed
};

struct ManifestVerdict {
  ManifestRefusal refusal = ManifestRefusal::kNone;
  // The message a store shows and logs when it refuses (Windows-1252);
  // empty when accepted.
  std::string message;
  std::string trustedComment;               // of a valid signature
  std::optional<ReleaseManifest> manifest;  // set when parsed (also when refused for release or expiry)
  bool Accepted() const { return refusal == ManifestRefusal::kNone; }
};

// What the server gave: the manifest's bytes (none when it has none; at most
// kMaxManifestSize + 1 bytes kept, so a longer file is seen as too large) and
// its signature's text (none when it has none).
struct PublishedManifest {
  std::optional<std::string> bytes;
  std::optional<std::string> signature;
};

// How a store judges a publication: present, not too large, signed by `key`
// over exactly these bytes, well formed, `release` not lower than
// `highestAccepted` (none: nothing accepted yet), `expires` not before `now`.
// The first check that fails decides the refusal and its message. Never
// raises.
ManifestVerdict JudgeReleaseManifest(const PublishedManifest& published, const MinisignPublicKey& key,
                                     std::optional<std::int64_t> highestAccepted, UtcTime now);

// The messages of the refusals (Windows-1252), e.g. "Publicação 41 mais
// antiga que a instalada (42)." and "Publicação 42 expirou em 27/12/2026
// 10:00:00 UTC.".
std::string OlderReleaseMessage(std::int64_t release, std::int64_t highestAccepted);
std::string ExpiredReleaseMessage(std::int64_t release, UtcTime expires);

}  // namespace vanta
