/*
 * Fetches size-capped text from the publication source, keeps the highest release seen in a state
 * file, and checks fetched files against their manifest lines. BoundedStringOutputStream is the
 * sink FetchCappedText hands to the source. FetchPublishedManifest asks for one byte past each
 * maximum, so an oversized manifest or signature comes back longer than the maximum.
 */
#include "update/publication_fetch.h"

#include <algorithm>
#include <cerrno>

#include "ftp/byte_stream.h"
#include "ftp/network_errors.h"
#include "platform/sha256.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

std::string StateFileError(const std::string& what) {
  return std::string("O arquivo ") + kReleaseStateFile + " " + what + ".";
}

}  // namespace

void BoundedStringOutputStream::Write(const char* data, std::size_t size) {
  // data_ never grows past limit_, so room cannot wrap. For example, with limit 10, 8 bytes held
  // and a 5-byte write, 2 bytes are kept and then the error is thrown.
  const std::size_t room = limit_ - data_.size();
  data_.append(data, std::min(size, room));
  if (size > room) throw StreamLimitError(static_cast<std::int64_t>(limit_));
}

std::optional<std::string> FetchCappedText(PublicationSource& source, const std::string& remoteName,
                                           std::size_t limit) {
  BoundedStringOutputStream text(limit);
  try {
    source.Fetch(remoteName, text, 0);
  } catch (const Error& error) {
    // When the cap stopped the transfer, the first `limit` bytes received are returned, not an
    // error.
    if (error.Code() == ErrorCode::kStreamLimit) return text.Data();
    // A refused RETR (550 and the like): there is no such file.
    const int reply = RefusedReplyCode(error);
    // Only a refused reply in the 5xx range counts as absent; any other error propagates.
    if (reply >= 500 && reply < 600) return std::nullopt;
    throw;
  }
  // A transfer the server aborted brought no trustworthy text; what did
  // come is checked anyway and cannot pass its signature unless it is whole.
  return text.Data();
}

PublishedManifest FetchPublishedManifest(PublicationSource& source) {
  source.EnterFolder("");
  PublishedManifest published;
  // A manifest of exactly kMaxManifestSize bytes fits, while a larger one returns kMaxManifestSize
  // + 1 bytes, which shows it is too big.
  published.bytes = FetchCappedText(source, kManifestName, kMaxManifestSize + 1);
  published.signature = FetchCappedText(source, kManifestSignatureName, kMaxSignatureFileSize + 1);
  return published;
}

std::optional<std::int64_t> ReadHighestRelease(FileSystem& files) {
  std::string text;
  const int error = files.ReadFile(kReleaseStateFile, text, 64);
  if (error == ENOENT) return std::nullopt;
  if (error != 0) throw Error(StateFileError("não pôde ser lido"_cp1252));
  // One trailing newline is dropped, matching what WriteHighestRelease writes.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // At most 18 digits keeps stoll within int64: 999,999,999,999,999,999 is below
  // 9,223,372,036,854,775,807. An empty text or any other character is reported as damaged.
  const bool number = !text.empty() && text.size() <= 18 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) throw Error(StateFileError("está danificado"_cp1252));
  return std::stoll(text);
}

void WriteHighestRelease(FileSystem& files, std::int64_t release) {
  if (files.WriteFileAtomically(kReleaseStateFile, std::to_string(release) + "\n") != 0) {
    throw Error(StateFileError("não pôde ser gravado"_cp1252));
  }
}

void RequireListedContent(FileSystem& files, const std::string& windowsPath, const ManifestFile& listed,
                          std::int64_t release) {
  const std::optional<std::int64_t> size = files.FileSize(windowsPath);
  // A missing file or a wrong size fails before any hashing, and the SHA-256 is computed only when
  // the size matches.
  if (size && *size == listed.size && Sha256OfFile(files, windowsPath).sha256 == listed.sha256) return;
  throw Error(ErrorCode::kSignature,
              "Arquivo " + listed.name + " não confere com a publicação "_cp1252 + std::to_string(release) + ".");
}

std::string NotPublishedMessage(const std::string& folder, const std::string& name, std::int64_t release) {
  return "Arquivo " + folder + "/" + name + " do servidor fora da publicação "_cp1252 + std::to_string(release) +
         ": não foi baixado."_cp1252;
}

std::string MissingOnServerMessage(const std::string& folder, const std::string& name, std::int64_t release) {
  return "Arquivo " + folder + "/" + name + " da publicação "_cp1252 + std::to_string(release) +
         " ausente no servidor.";
}

}  // namespace vanta
