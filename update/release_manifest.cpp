/*
 * Parses, writes and judges the release manifest. ParseReleaseManifest checks the size and the
 * format line, then hands each later line, split at tabs, to ManifestReader, which fills a
 * ReleaseManifest record by record and stops at the first refusal. Finish then demands release,
 * issued and expires. FormatReleaseManifest writes a model back in the same format.
 * JudgeReleaseManifest applies its checks in a fixed order (presence, size, signature, parse,
 * release number, expiry) and reports the first that fails.
 */
#include "update/release_manifest.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

#include "platform/error.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr std::size_t kSha256HexLength = 64;

using Fields = std::vector<std::string_view>;

// Only lower-case hex is taken, so a digest written in upper case makes the whole record
// malformed.
bool IsSha256Hex(std::string_view text) {
  return text.size() == kSha256HexLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Decimal digits only, no sign, within 18 digits (no overflow).
std::optional<std::int64_t> ParseCount(std::string_view text) {
  // Eighteen decimal digits stay below the int64 maximum (about 9.2e18), so the unchecked
  // from_chars below cannot overflow; an empty text or any sign, blank or other non-digit is
  // refused.
  if (text.empty() || text.size() > 18) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// A field: not empty, no control character, valid UTF-8 of characters that
// Windows-1252 holds. Its Windows-1252 text, or none.
std::optional<std::string> FieldText(std::string_view utf8) {
  // An empty field is refused here, so two tabs in a row or a trailing tab make a record
  // malformed.
  if (utf8.empty()) return std::nullopt;
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127;
      }))
    return std::nullopt;
  // The round trip back to UTF-8 must give the very same bytes, so any input the conversion would
  // alter or drop (broken UTF-8, a character Windows-1252 lacks) is refused.
  std::string cp1252 = Cp1252FromUtf8(utf8);
  if (Utf8FromCp1252(cp1252) != utf8) return std::nullopt;
  return cp1252;
}

bool IsManifestFileName(std::string_view name) {
  // Refuses anything that could step into another folder or name a drive; the check after it
  // refuses "", "." and "..", since a name of dots only has no other character.
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  return name.find_first_not_of('.') != std::string_view::npos;
}

// Always yields at least one field (a line without a tab gives itself), so callers may read
// fields[0]; "a\tb\t" gives "a", "b" and an empty third field. The views point into the manifest's
// bytes.
Fields SplitFields(std::string_view line) {
  Fields fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::string LineReason(std::size_t lineNumber, const char* what) {
  return "linha " + std::to_string(lineNumber) + ": " + what;
}

constexpr const char* kMalformedRecord = "registro malformado";
constexpr const char* kRepeatedRecord = "registro repetido";

// Reads the records after the format line into a manifest; the reason of
// the first refusal otherwise.
class ManifestReader {
 public:
  // An empty reason when the record was taken.
  std::string Take(std::size_t lineNumber, const Fields& fields) {
    // An exact duplicate line is caught first by its fields; the per-kind checks below catch the
    // same key given with other values. The set holds views into the manifest's bytes, which
    // outlive the reader inside ParseReleaseManifest.
    if (!seenLines_.insert(fields).second) return LineReason(lineNumber, kRepeatedRecord);
    const std::string_view kind = fields[0];
    bool ok = true;
    bool repeated = false;
    if (kind == "release") {
      ok = TakeRelease(fields, repeated);
    } else if (kind == "issued") {
      ok = TakeTime(fields, hasIssued_, manifest_.issued, repeated);
    } else if (kind == "expires") {
      ok = TakeTime(fields, hasExpires_, manifest_.expires, repeated);
    } else if (kind == "file") {
      ok = TakeFile(fields, repeated);
    } else if (kind == "script") {
      ok = TakeScript(fields, repeated);
    } else if (kind == "patch") {
      ok = TakePatch(fields, repeated);
    } else if (kind == "rollout") {
      ok = TakeRollout(fields, repeated);
    } else if (kind == "canary") {
      ok = TakeCanary(fields);
    } else {
      ok = TakeOther(fields);
    }
    // A Take function sets `repeated` only after its record has parsed, so a repeated record is
    // reported as repeated, never as malformed.
    if (repeated) return LineReason(lineNumber, kRepeatedRecord);
    return ok ? std::string() : LineReason(lineNumber, kMalformedRecord);
  }

  // The manifest once every line was taken; the missing record otherwise.
  ManifestParse Finish() {
    ManifestParse parse;
    // Checked in this order, so a manifest lacking both release and expires is reported as lacking
    // release.
    if (!hasRelease_) {
      parse.reason = "falta o registro release";
    } else if (!hasIssued_) {
      parse.reason = "falta o registro issued";
    } else if (!hasExpires_) {
      parse.reason = "falta o registro expires";
    } else {
      parse.manifest = std::move(manifest_);
    }
    return parse;
  }

 private:
  bool TakeRelease(const Fields& fields, bool& repeated) {
    if (fields.size() != 2) return false;
    const std::optional<std::int64_t> release = ParseCount(fields[1]);
    if (!release) return false;
    // The value is still stored when repeated; that does no harm because the repeat refuses the
    // whole manifest.
    repeated = hasRelease_;
    hasRelease_ = true;
    manifest_.release = *release;
    return true;
  }

  // Static and given the flag and target by reference so that issued and expires share one routine
  // with their own bookkeeping.
  static bool TakeTime(const Fields& fields, bool& seen, UtcTime& into, bool& repeated) {
    if (fields.size() != 2) return false;
    const std::optional<UtcTime> time = ParseUtcTime(fields[1]);
    if (!time) return false;
    repeated = seen;
    seen = true;
    into = *time;
    return true;
  }

  bool TakeFile(const Fields& fields, bool& repeated) {
    if (fields.size() != 4) return false;
    ManifestFile file;
    // The path's folder and name are converted to Windows-1252 by TakeFilePath; the size must be
    // plain digits and the digest lower-case hex.
    if (!TakeFilePath(fields[1], file.folder, file.name)) return false;
    const std::optional<std::int64_t> size = ParseCount(fields[2]);
    if (!size || !IsSha256Hex(fields[3])) return false;
    file.size = *size;
    file.sha256 = fields[3];
    // Same folder and name counts as repeated even when size or digest differ, so a file is listed
    // at most once.
    repeated = manifest_.FindFile(file.folder, file.name) != nullptr;
    manifest_.files.push_back(std::move(file));
    return true;
  }

  // patch <TAB> folder/name <TAB> base <TAB> patch name <TAB> size <TAB> sha256
  bool TakePatch(const Fields& fields, bool& repeated) {
    if (fields.size() != 6) return false;
    ManifestPatch patch;
    if (!TakeFilePath(fields[1], patch.folder, patch.name)) return false;
    // The patch's name must be a plain file name, as a listed file's name is, and lies in the same
    // folder as the patched file.
    const std::optional<std::string> patchName = FieldText(fields[3]);
    const std::optional<std::int64_t> size = ParseCount(fields[4]);
    if (!patchName || !IsManifestFileName(*patchName) || !size) return false;
    if (!IsSha256Hex(fields[2]) || !IsSha256Hex(fields[5])) return false;
    patch.baseSha256 = fields[2];
    patch.patchName = *patchName;
    patch.size = *size;
    patch.sha256 = fields[5];
    // Two patches may not share a base for one file, and no two patches in a folder may share a
    // patch name, so each patch file stands for exactly one base.
    repeated = manifest_.FindPatch(patch.folder, patch.name, patch.baseSha256) != nullptr ||
               manifest_.IsPatchName(patch.folder, patch.patchName);
    manifest_.patches.push_back(std::move(patch));
    return true;
  }

  // "<folder>/<name>": one of the five folders and a plain file name.
  static bool TakeFilePath(std::string_view field, std::string& folder, std::string& name) {
    const std::optional<std::string> path = FieldText(field);
    if (!path) return false;
    // Split at the first slash: "filiais/Tecelo.rar" gives folder "filiais" and name "Tecelo.rar";
    // a second slash stays in the name, which IsManifestFileName then refuses.
    const std::size_t slash = path->find('/');
    if (slash == std::string::npos) return false;
    folder = path->substr(0, slash);
    name = path->substr(slash + 1);
    const auto& folders = ManifestFolders();
    return std::find(folders.begin(), folders.end(), folder) != folders.end() && IsManifestFileName(name);
  }

  // Programa and versao are converted texts compared exactly by FindScript; the digest is kept as
  // lower-case hex.
  bool TakeScript(const Fields& fields, bool& repeated) {
    if (fields.size() != 4) return false;
    const std::optional<std::string> programa = FieldText(fields[1]);
    const std::optional<std::string> versao = FieldText(fields[2]);
    if (!programa || !versao || !IsSha256Hex(fields[3])) return false;
    repeated = manifest_.FindScript(*programa, *versao) != nullptr;
    manifest_.scripts.push_back({*programa, *versao, std::string(fields[3])});
    return true;
  }

  bool TakeRollout(const Fields& fields, bool& repeated) {
    if (fields.size() != 2) return false;
    const std::optional<std::int64_t> percent = ParseCount(fields[1]);
    // ParseCount already refuses a sign, so the accepted range is 0 to 100 and the narrowing cast
    // cannot lose a value.
    if (!percent || *percent > 100) return false;
    repeated = manifest_.rolloutPercent.has_value();
    manifest_.rolloutPercent = static_cast<int>(*percent);
    return true;
  }

  // The same canary twice is a repeated line.
  bool TakeCanary(const Fields& fields) {
    if (fields.size() != 2) return false;
    std::optional<std::string> store = FieldText(fields[1]);
    if (!store) return false;
    manifest_.canaries.push_back(std::move(*store));
    return true;
  }

  // A record of another kind: a kind in lower-case letters, digits and
  // "-", fields without control characters.
  bool TakeOther(const Fields& fields) {
    // Unknown kinds, including the "time" records, land here; any number of further fields is
    // taken, even none, but each must pass FieldText.
    const std::string_view kind = fields[0];
    if (kind.empty() || !std::all_of(kind.begin(), kind.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        }))
      return false;
    ManifestOtherRecord record{std::string(kind), {}};
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (!FieldText(fields[i])) return false;
      // Stored as the original UTF-8 bytes, not converted, so FormatReleaseManifest can write them
      // back unchanged.
      record.fields.emplace_back(fields[i]);
    }
    manifest_.other.push_back(std::move(record));
    return true;
  }

  ReleaseManifest manifest_;
  bool hasRelease_ = false;
  bool hasIssued_ = false;
  bool hasExpires_ = false;
  std::set<Fields> seenLines_;
};

ManifestParse Refused(std::string reason) {
  ManifestParse parse;
  parse.reason = std::move(reason);
  return parse;
}

// A UTC time's calendar fields.
struct UtcFields {
  int year, month, day, hour, minute, second;
};

UtcFields FieldsOf(UtcTime time) {
  // Flooring to days keeps the time of day in [0, 24h) even for times before 1970, which plain
  // truncation would not.
  const auto days = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(days);
  const std::chrono::hh_mm_ss clock(time - days);
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

std::string FormatUtcForPeople(UtcTime time) {
  const UtcFields f = FieldsOf(time);
  char text[48];
  // Day first, for the user: 2026-12-27T10:00:00Z reads "27/12/2026 10:00:00 UTC".
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d UTC", f.day, f.month, f.year, f.hour, f.minute,
                f.second);
  return text;
}

ManifestVerdict Refuse(ManifestRefusal refusal, std::string message) {
  ManifestVerdict verdict;
  verdict.refusal = refusal;
  verdict.message = std::move(message);
  return verdict;
}

}  // namespace

std::string FormatUtcTime(UtcTime time) {
  const UtcFields f = FieldsOf(time);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", f.year, f.month, f.day, f.hour, f.minute,
                f.second);
  return text;
}

std::optional<UtcTime> ParseUtcTime(std::string_view text) {
  // 2026-12-13T10:00:00Z
  constexpr std::string_view kPicture = "dddd-dd-ddTdd:dd:ddZ";
  // The picture fixes every character: "d" needs a digit, anything else must match exactly, so a
  // lower-case "t" or "z", an offset such as "+00:00" or fractional seconds are refused.
  if (text.size() != kPicture.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPicture[i] == 'd' ? !digit : text[i] != kPicture[i]) return std::nullopt;
  }
  const auto number = [text](std::size_t at, std::size_t length) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                         std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                         std::chrono::day(static_cast<unsigned>(number(8, 2)))};
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // date.ok() refuses impossible days such as 2026-02-30 or month 13; second 60 is refused as
  // well.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

// Floored to whole seconds so it compares directly with the manifest's second-precision times.
UtcTime UtcNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

const ManifestFile* ReleaseManifest::FindFile(std::string_view folder, std::string_view name) const {
  for (const ManifestFile& file : files) {
    // Linear search with exact, case-sensitive comparison; the first match is returned, and the
    // reader keeps keys unique.
    if (file.folder == folder && file.name == name) return &file;
  }
  return nullptr;
}

const ManifestScript* ReleaseManifest::FindScript(std::string_view programa, std::string_view versao) const {
  for (const ManifestScript& script : scripts) {
    if (script.programa == programa && script.versao == versao) return &script;
  }
  return nullptr;
}

const ManifestPatch* ReleaseManifest::FindPatch(std::string_view folder, std::string_view name,
                                                std::string_view baseSha256) const {
  for (const ManifestPatch& patch : patches) {
    if (patch.folder == folder && patch.name == name && patch.baseSha256 == baseSha256) return &patch;
  }
  return nullptr;
}

// Case-sensitive: "X.ZPATCH" is not taken as a patch.
bool IsPatchFileName(std::string_view name) { return name.ends_with(kPatchSuffix); }

bool ReleaseManifest::IsPatchName(std::string_view folder, std::string_view name) const {
  return std::any_of(patches.begin(), patches.end(),
                     [&](const ManifestPatch& patch) { return patch.folder == folder && patch.patchName == name; });
}

const std::vector<std::string>& ManifestFolders() {
  // Built once on first use; the order here is the run's folder order.
  static const std::vector<std::string> folders = {"grupex", "matriz", "filiais", "fabrica", "folha"};
  return folders;
}

ManifestParse ParseReleaseManifest(std::string_view bytes) {
  // Checked before splitting, so an oversize text is never scanned line by line.
  if (bytes.size() > kMaxManifestSize) return Refused("maior que 1 MiB");
  const std::vector<std::string_view> lines = SplitLfLines(bytes);
  if (lines.empty()) return Refused("vazio");
  const Fields format = SplitFields(lines[0]);
  if (format.size() != 2 || format[0] != kManifestFormatName) {
    // The format line must be exactly two fields; any other first line is refused as not a
    // manifest at all.
    return Refused(LineReason(1, "não é um manifesto de publicação"_cp1252));
  }
  // Compared as text, so "01" or "1 " is refused although it reads as version 1.
  if (format[1] != std::to_string(kManifestFormatVersion)) {
    return Refused(LineReason(1, "versão do formato não suportada"_cp1252));
  }
  ManifestReader reader;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string reason = reader.Take(i + 1, SplitFields(lines[i]));
    if (!reason.empty()) return Refused(reason);
  }
  return reader.Finish();
}

std::string FormatReleaseManifest(const ReleaseManifest& manifest) {
  // Joins fields with one tab and ends the line with LF, matching what SplitFields and the line
  // splitter read back.
  const auto line = [](std::initializer_list<std::string> fields) {
    std::string text;
    for (const std::string& field : fields) {
      if (!text.empty()) text += '\t';
      text += field;
    }
    return text + '\n';
  };
  std::string text = line({kManifestFormatName, std::to_string(kManifestFormatVersion)});
  text += line({"release", std::to_string(manifest.release)});
  text += line({"issued", FormatUtcTime(manifest.issued)});
  text += line({"expires", FormatUtcTime(manifest.expires)});
  for (const ManifestFile& file : manifest.files) {
    // Model texts are Windows-1252 and converted to UTF-8 here; sizes, digests and numbers are
    // ASCII and written as they are.
    text += line({"file", Utf8FromCp1252(file.folder + "/" + file.name), std::to_string(file.size), file.sha256});
  }
  for (const ManifestScript& script : manifest.scripts) {
    text += line({"script", Utf8FromCp1252(script.programa), Utf8FromCp1252(script.versao), script.sha256});
  }
  for (const ManifestPatch& patch : manifest.patches) {
    text += line({"patch", Utf8FromCp1252(patch.folder + "/" + patch.name), patch.baseSha256,
                  Utf8FromCp1252(patch.patchName), std::to_string(patch.size), patch.sha256});
  }
  if (manifest.rolloutPercent) text += line({"rollout", std::to_string(*manifest.rolloutPercent)});
  for (const std::string& store : manifest.canaries) text += line({"canary", Utf8FromCp1252(store)});
  for (const ManifestOtherRecord& record : manifest.other) {
    // Other records already hold UTF-8, so they are written without conversion; a record with no
    // fields gives just its kind.
    std::string other = record.kind;
    for (const std::string& field : record.fields) other += '\t' + field;
    text += other + '\n';
  }
  return text;
}

ManifestVerdict JudgeReleaseManifest(const PublishedManifest& published, const MinisignPublicKey& key,
                                     std::optional<std::int64_t> highestAccepted, UtcTime now) {
  const std::string name = std::string(kManifestFolder) + "/" + kManifestName;
  // The size check comes before the signature, so oversize bytes are never verified.
  if (!published.bytes) {
    return Refuse(ManifestRefusal::kMissing, "Publicação ausente: falta "_cp1252 + name + " no servidor.");
  }
  if (published.bytes->size() > kMaxManifestSize) {
    return Refuse(ManifestRefusal::kTooLarge, "Publicação recusada: "_cp1252 + name + " maior que 1 MiB.");
  }
  SignatureCheck check;
  // With no signature text the check stays default apart from its status, which makes the failure
  // message say the signature is missing.
  if (published.signature) {
    check = VerifyBytesSignature(*published.bytes, *published.signature, key);
  } else {
    check.status = SignatureStatus::kMissing;
  }
  if (!check.Valid()) return Refuse(ManifestRefusal::kSignature, SignatureFailureMessage(check, kManifestName));

  ManifestParse parse = ParseReleaseManifest(*published.bytes);
  if (!parse.manifest) {
    ManifestVerdict verdict = Refuse(ManifestRefusal::kMalformed,
                                     "Publicação recusada: "_cp1252 + name + " malformado (" + parse.reason + ").");
    // The signature was valid at this point, so its trusted comment is passed on even though the
    // content is refused.
    verdict.trustedComment = check.trustedComment;
    return verdict;
  }
  ManifestVerdict verdict;
  verdict.trustedComment = check.trustedComment;
  const ReleaseManifest& manifest = *parse.manifest;
  // Only a lower number is refused: releasing 42 again when 42 is the highest accepted passes. An
  // older release is reported ahead of expiry when both hold.
  if (highestAccepted && manifest.release < *highestAccepted) {
    verdict.refusal = ManifestRefusal::kOlderRelease;
    verdict.message = OlderReleaseMessage(manifest.release, *highestAccepted);
  } else if (manifest.expires < now) {
    verdict.refusal = ManifestRefusal::kExpired;
    verdict.message = ExpiredReleaseMessage(manifest.release, manifest.expires);
  }
  // The manifest is returned also when refused for release or expiry, so the caller can still read
  // it.
  verdict.manifest = std::move(parse.manifest);
  return verdict;
}

std::string OlderReleaseMessage(std::int64_t release, std::int64_t highestAccepted) {
  // For 41 against 42 this gives "Publicação 41 mais antiga que a instalada (42)."
  return "Publicação "_cp1252 + std::to_string(release) + " mais antiga que a instalada (" +
         std::to_string(highestAccepted) + ").";
}

std::string ExpiredReleaseMessage(std::int64_t release, UtcTime expires) {
  return "Publicação "_cp1252 + std::to_string(release) + " expirou em " + FormatUtcForPeople(expires) + ".";
}

}  // namespace vanta
