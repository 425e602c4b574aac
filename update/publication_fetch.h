#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/file_system.h"
#include "update/publication_source.h"
#include "update/release_manifest.h"

// The store's side of a signed publication: the manifest and its signature
// fetched into memory, the highest release this installation accepted, and
// the check of a fetched file against its manifest line.
namespace vanta {

// The state file, in the working folder, that holds the highest release this
// installation accepted: its number and a line end.
inline constexpr const char* kReleaseStateFile = "VantaUpdate.publicacao";

// Keeps at most `limit` bytes of a text, then stops the transfer with
// StreamLimitError: a longer text is judged by what it kept.
class BoundedStringOutputStream : public OutputStream {
 public:
  explicit BoundedStringOutputStream(std::size_t limit) : limit_(limit) {}
  void Write(const char* data, std::size_t size) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Size() const override { return Position(); }
  void Truncate() override {}
  const std::string& Data() const { return data_; }
  std::string Take() { return std::move(data_); }

 private:
  std::size_t limit_;
  std::string data_;
};

// Fetches the text of `remoteName` from the source's entered folder into
// memory, keeping at most `limit` bytes (a longer file is cut there and the
// transfer ended). None when the server refuses it (no such file). Raises
// the source's session errors and whatever the FTP client's KeepAlive
// raises.
std::optional<std::string> FetchCappedText(PublicationSource& source, const std::string& remoteName,
                                           std::size_t limit);

// The manifest and its signature of the publication's root folder.
PublishedManifest FetchPublishedManifest(PublicationSource& source);

// The highest release accepted so far; none when the state file does not
// exist. Raises vanta::Error naming the file when it cannot be read or does
// not hold a number.
std::optional<std::int64_t> ReadHighestRelease(FileSystem& files);

// Records `release` as the highest accepted: the file is written under a
// temporary name, synced and renamed over the state file. Raises
// vanta::Error naming the file when that fails.
void WriteHighestRelease(FileSystem& files, std::int64_t release);

// Raises vanta::Error (kSignature) unless the file at `windowsPath` has the size
// and the SHA-256 of `listed`. `release` names the publication in the
// message: "Arquivo Tecelo.rar não confere com a publicação 42.".
void RequireListedContent(FileSystem& files, const std::string& windowsPath, const ManifestFile& listed,
                          std::int64_t release);

// The messages of the entries that do not fit the publication.
std::string NotPublishedMessage(const std::string& folder, const std::string& name, std::int64_t release);
std::string MissingOnServerMessage(const std::string& folder, const std::string& name, std::int64_t release);

}  // namespace vanta
