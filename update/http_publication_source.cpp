/*
 * Serves a publication from web mirrors, with the chosen manifest standing in for a folder
 * listing. The constructor parses the published manifest once, and List turns its files and
 * patches for a folder into entries. Fetch hands back the manifest and its signature from memory
 * at the root and asks the mirror in use for anything else. EnterFolder only records the folder
 * that URLs are built from. Each URL's last validator is kept so that a resumed fetch asks for the
 * same file.
 */
#include "update/http_publication_source.h"

#include <utility>

#include "ftp/network_errors.h"
#include "platform/date_time.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// Finds the first time record with exactly two fields whose first field is the folder/name path in
// UTF-8, the form the manifest holds it in, and returns what ParseUtcTime gives for its second
// field.
std::optional<UtcTime> ListedTime(const ReleaseManifest& manifest, const std::string& folder, const std::string& name) {
  const std::string path = Utf8FromCp1252(folder + "/" + name);
  for (const ManifestOtherRecord& record : manifest.other) {
    if (record.kind == kFileTimeRecord && record.fields.size() == 2 && record.fields[0] == path)
      return ParseUtcTime(record.fields[1]);
  }
  return std::nullopt;
}

SourceEntry Entry(const std::string& name, std::int64_t size, UtcTime time) {
  SourceEntry entry;
  entry.name = name;
  entry.size = size;
  entry.modified = FromUnixTime(static_cast<std::time_t>(time.time_since_epoch().count()));
  // The listing line reads day/month/year hours:minutes, then the size and the name, separated by
  // spaces.
  entry.line = FormatDateTime("dd/mm/yyyy hh:nn", entry.modified) + " " + std::to_string(size) + " " + name;
  return entry;
}

}  // namespace

HttpPublicationSource::HttpPublicationSource(HttpClient& http, MirrorChoice choice, const CancelToken& cancel)
    : http_(http), cancel_(cancel), published_(std::move(choice.published)), mirrors_(std::move(choice.mirrors)) {
  // Without published bytes, manifest_ stays empty and List returns an empty folder.
  if (published_.bytes) manifest_ = ParseReleaseManifest(*published_.bytes).manifest;
}

SourceFolder HttpPublicationSource::List(const std::string& folder) {
  SourceFolder listed;
  if (!manifest_) return listed;
  for (const ManifestFile& file : manifest_->files) {
    if (file.folder != folder) continue;
    listed.entries.push_back(Entry(file.name, file.size, ListedTime(*manifest_, folder, file.name).value_or(manifest_->issued)));
  }
  for (const ManifestPatch& patch : manifest_->patches) {
    if (patch.folder != folder) continue;
    listed.entries.push_back(Entry(patch.patchName, patch.size, manifest_->issued));
  }
  return listed;
}

void HttpPublicationSource::EnterFolder(const std::string& folder) { entered_ = folder; }

std::int64_t HttpPublicationSource::Size(const std::string&) { return -1; }

void HttpPublicationSource::UseMirror(std::size_t index) {
  // An index past the last mirror is ignored, and the mirror in use stays the same.
  if (index < mirrors_.size()) mirror_ = index;
}

void HttpPublicationSource::FetchChosen(const std::optional<std::string>& text, const std::string& name,
                                        OutputStream& sink) {
  if (!text) throw ReplyError(550, name + ": não publicado."_cp1252);
  sink.Write(text->data(), text->size());
}

std::optional<std::string> HttpPublicationSource::Fetch(const std::string& name, OutputStream& sink,
                                                        std::int64_t offset) {
  // These names come from memory only at the root and from offset zero; inside a program folder
  // the same names go to the mirror.
  if (entered_.empty() && offset == 0 && name == kManifestName) {
    FetchChosen(published_.bytes, name, sink);
    return std::nullopt;
  }
  if (entered_.empty() && offset == 0 && name == kManifestSignatureName) {
    FetchChosen(published_.signature, name, sink);
    return std::nullopt;
  }
  const std::string url = MirrorFileUrl(MirrorInUse(), entered_, name);
  HttpRequest request{.url = url, .offset = offset};
  // When no validator is recorded for the URL, operator[] inserts an empty one and that is sent.
  if (offset > 0) request.validator = validators_[url];
  HttpResponse response;
  try {
    response = http_.Fetch(request, sink, cancel_);
  } catch (const Error& error) {
    // What a cut file continues from is the file this reply began to send.
    if (!http_.LastValidator().empty()) validators_[url] = http_.LastValidator();
    if (error.Code() != ErrorCode::kProtocol || error.Detail() < 400) throw;
    // For example, 404 or 410 becomes 550 and 503 becomes 450. A non-protocol error, or a detail
    // below 400, was rethrown unchanged above.
    throw ReplyError(error.Detail() == 404 || error.Detail() == 410 ? 550 : 450, error.Message());
  }
  validators_[url] = response.validator;
  if (!response.continued) {
    canContinue_ = false;
    throw RestartRefusedError(550, DisplayUrl(url) + ": o servidor não continua o arquivo."_cp1252);
  }
  return std::nullopt;
}

}  // namespace vanta
