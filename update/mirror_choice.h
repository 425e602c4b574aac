#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "platform/cancel_token.h"
#include "update/release_manifest.h"
#include "update/release_signature.h"

// Which of a store's web mirrors a run takes its publication from. Every
// mirror's manifest and signature are read and judged; the highest release
// that verifies (and is not older than the store's record) is taken, from
// the mirrors that give exactly that manifest, in the order the setting
// lists them. A mirror that is down, stale, unsigned or tampered with is
// skipped and named, never fatal while another serves.
namespace vanta {

// A mirror that was not taken, and why, as the log names it (Windows-1252).
struct SkippedMirror {
  std::string url;
  std::string reason;
};

struct MirrorChoice {
  // The publication the run judges: the chosen mirrors' manifest and
  // signature; when no mirror gave one that verifies, the first readable
  // mirror's (whose refusal the run then shows).
  PublishedManifest published;
  // The base URLs that serve it, in the setting's order: the first is asked
  // for each file first.
  std::vector<std::string> mirrors;
  // In the setting's order.
  std::vector<SkippedMirror> skipped;
};

// The base URLs of the setting UpdateUrl: split at ";", blanks around each
// trimmed, empty ones and a trailing "/" dropped.
std::vector<std::string> ParseMirrorList(const std::string& setting);

// `base` + "/" + the path, each segment percent-encoded as UTF-8 (the model's
// texts are Windows-1252): `folder` may be empty (the publication's root) or
// hold segments separated by "/".
std::string MirrorFileUrl(const std::string& base, const std::string& folder, const std::string& name);

// Reads the manifest (at most kMaxManifestSize + 1 bytes kept) and its
// signature from each of `baseUrls` with `http` and judges each against
// `key`, `highestAccepted` and `now`. Raises CancelledError once `cancel` is
// set; when no mirror can be read at all, raises the first mirror's error.
// A mirror without a manifest (HTTP 404) counts as readable: its refusal is
// the publication's absence.
MirrorChoice ChooseMirrors(HttpClient& http, const std::vector<std::string>& baseUrls, const MinisignPublicKey& key,
                           std::optional<std::int64_t> highestAccepted, UtcTime now, const CancelToken& cancel);

}  // namespace vanta
