/*
 * Checks detached minisign signatures of release bytes with libsodium. The signature text is
 * parsed into key id, signature, trusted comment and global signature. VerifySignature then
 * refuses a different key id and verifies the content through a ByteSource, which is a file or
 * bytes in memory. The content is either hashed block by block or held whole. Only after that does
 * it check the global signature over the signature plus the trusted comment. Every outcome is a
 * SignatureCheck status, which SignatureFailureMessage turns into the text shown to the user.
 */
#include "update/release_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/error.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Reads use 1 MiB blocks (1 << 20 = 1,048,576 bytes), so hashing a large file needs only one fixed
// buffer.
constexpr std::size_t kReadBlock = 1 << 20;

void InitSodium() {
  // The static runs sodium_init once per process. A failed result stays stored, so every later
  // call throws again instead of going on with an uninitialized library.
  static const int rc = sodium_init();
  if (rc < 0)
    throw Error(
        "libsodium n\xE3o p\xF4"
        "de ser iniciada.");
}

std::string_view TrimBlanks(std::string_view s) {
  // Only space, tab, CR and LF count as blanks, and only at the two ends; blanks inside the text
  // are kept.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Decodes standard base64 (with padding) into exactly `size` bytes.
bool DecodeBase64(std::string_view text, unsigned char* out, std::size_t size) {
  InitSodium();
  // Decoded base64 is always shorter than its text, so a buffer of text.size() bytes can hold any
  // result.
  std::vector<unsigned char> buffer(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // Refuses text the decoder stopped short of, and any decoded length other than the exact size
  // asked for. A 42-byte key field therefore accepts neither 41 nor 43 bytes.
  if (end != text.data() + text.size() || length != size) return false;
  std::memcpy(out, buffer.data(), size);
  return true;
}

// The text's lines, without their LF or CR LF; trailing empty lines dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = SplitLfLines(text);
  while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();
  return lines;
}

// A source of the bytes to check, read block by block: a file through a file
// system (keeping the errno of a failure for the message) or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read into `buffer` (0 at the end), or -1 when reading failed.
  virtual long Read(unsigned char* buffer, std::size_t size) = 0;
  // The system's reason for the last failed Read.
  virtual std::string Error() const { return {}; }
};

class FileReader : public ByteSource {
 public:
  // error_ is declared before file_, so it is already zero when OpenFile receives it by reference.
  // When no file is opened, Read returns -1 and Error reports error_.
  FileReader(FileSystem& files, const std::string& windowsPath) : file_(files.OpenFile(windowsPath, error_)) {}

  long Read(unsigned char* buffer, std::size_t size) override {
    if (!file_) return -1;
    return file_->Read(reinterpret_cast<char*>(buffer), size, error_);
  }
  std::string Error() const override { return SystemErrorMessageForErrno(error_); }

 private:
  int error_ = 0;
  std::unique_ptr<ReadableFile> file_;
};

class MemoryReader : public ByteSource {
 public:
  explicit MemoryReader(std::string_view bytes) : rest_(bytes) {}

  // Copies up to size bytes of what is left and returns 0 once the view is used up. It never
  // returns -1, so Error keeps the base class's empty text.
  long Read(unsigned char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view rest_;
};

SignatureCheck Unreadable(const ByteSource& reader) {
  SignatureCheck check;
  check.status = SignatureStatus::kUnreadableFile;
  check.detail = reader.Error();
  return check;
}

SignatureCheck WithStatus(SignatureStatus status) {
  SignatureCheck check;
  check.status = status;
  return check;
}

// Ed25519 over BLAKE2b-512 of the bytes, read block by block.
SignatureCheck VerifyPrehashed(ByteSource& reader, const MinisignSignature& sig, const MinisignPublicKey& key) {
  // The hash is BLAKE2b at its 64-byte maximum length, and those 64 bytes, not the file, are what
  // the Ed25519 signature covers.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const long n = reader.Read(block.data(), block.size());
    // A read failure ends the check as unreadable before any verification, with the reader's
    // reason as the detail.
    if (n < 0) return Unreadable(reader);
    if (n == 0) break;
    crypto_generichash_update(&state, block.data(), static_cast<unsigned long long>(n));
  }
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, digest, sizeof digest);
  const bool ok = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data()) == 0;
  return WithStatus(ok ? SignatureStatus::kValid : SignatureStatus::kBadSignature);
}

// Ed25519 over the whole content, which is therefore held in memory.
SignatureCheck VerifyLegacy(ByteSource& reader, const MinisignSignature& sig, const MinisignPublicKey& key) {
  std::vector<unsigned char> content;
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const long n = reader.Read(block.data(), block.size());
    if (n < 0) return Unreadable(reader);
    if (n == 0) break;
    // The limit is tested before each append, so content never grows past it. With 64 MiB, a file
    // of exactly 64 MiB passes (sum equals the limit), while one more byte makes the next read
    // exceed it and yields kLegacyTooLarge.
    if (static_cast<std::int64_t>(content.size()) + n > kMaxLegacySignedFileSize) {
      return WithStatus(SignatureStatus::kLegacyTooLarge);
    }
    content.insert(content.end(), block.data(), block.data() + n);
  }
  const bool ok =
      crypto_sign_verify_detached(sig.signature.data(), content.data(), content.size(), key.key.data()) == 0;
  return WithStatus(ok ? SignatureStatus::kValid : SignatureStatus::kBadSignature);
}

bool GlobalSignatureHolds(const MinisignSignature& sig, const MinisignPublicKey& key) {
  // The global signature covers the 64 signature bytes followed directly by the trusted comment
  // text, with no separator between them.
  std::vector<unsigned char> signedPart(sig.signature.begin(), sig.signature.end());
  signedPart.insert(signedPart.end(), sig.trustedComment.begin(), sig.trustedComment.end());
  return crypto_sign_verify_detached(sig.globalSignature.data(), signedPart.data(), signedPart.size(),
                                     key.key.data()) == 0;
}

}  // namespace

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view base64Line) {
  // A key decodes to 42 bytes: the two algorithm bytes, the 8-byte key id and the 32-byte Ed25519
  // key.
  unsigned char raw[2 + 8 + 32];
  if (!DecodeBase64(TrimBlanks(base64Line), raw, sizeof raw)) return std::nullopt;
  // Only the "Ed" pair is accepted for a key; a key line carrying any other pair is refused.
  if (raw[0] != 'E' || raw[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::memcpy(key.keyId.data(), raw + 2, key.keyId.size());
  std::memcpy(key.key.data(), raw + 10, key.key.size());
  return key;
}

MinisignPublicKey PublicKeyFromSetting(std::string_view settingText) {
  std::optional<MinisignPublicKey> key = ParseMinisignPublicKey(settingText);
  if (!key) {
    throw ConfigurationError(
        "Configura\xE7\xE3o HKEY_LOCAL_MACHINE\\Software\\Velmora\\VantaUpdate\\UpdatePublicKey deve ser "
        "uma chave p\xFA"
        "blica do minisign (a linha base64 de minisign.pub).");
  }
  return *key;
}

std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text) {
  // The size cap is checked first, so an oversized text is refused without being split or decoded.
  if (text.size() > kMaxSignatureFileSize) return std::nullopt;
  const std::vector<std::string_view> lines = Lines(text);
  // Exactly four lines must remain after trailing blank lines are dropped; any other count makes
  // the text malformed.
  if (lines.size() != 4) return std::nullopt;
  if (lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) return std::nullopt;
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) return std::nullopt;

  // The signature line decodes to 74 bytes: two algorithm bytes, the 8-byte key id and the 64-byte
  // signature.
  unsigned char raw[2 + 8 + 64];
  if (!DecodeBase64(TrimBlanks(lines[1]), raw, sizeof raw)) return std::nullopt;
  MinisignSignature sig;
  // "ED" marks a signature over the BLAKE2b hash and "Ed" one over the raw content; any other pair
  // is refused.
  if (raw[0] == 'E' && raw[1] == 'D') {
    sig.prehashed = true;
  } else if (raw[0] == 'E' && raw[1] == 'd') {
    sig.prehashed = false;
  } else {
    return std::nullopt;
  }
  std::memcpy(sig.keyId.data(), raw + 2, sig.keyId.size());
  std::memcpy(sig.signature.data(), raw + 10, sig.signature.size());
  // The trusted comment is kept exactly as written after its prefix, without trimming, because the
  // global signature covers those exact bytes.
  sig.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  // The global signature line decodes straight into its 64-byte array; a failure here empties the
  // whole parse.
  if (!DecodeBase64(TrimBlanks(lines[3]), sig.globalSignature.data(), sig.globalSignature.size())) return std::nullopt;
  return sig;
}

namespace {

SignatureCheck VerifySignature(ByteSource& reader, std::string_view signatureText, const MinisignPublicKey& key) {
  InitSodium();
  std::optional<MinisignSignature> sig = ParseMinisignSignature(signatureText);
  if (!sig) return WithStatus(SignatureStatus::kMalformed);
  // Checks run cheapest first: parsing, then the key id, then reading the content. A different key
  // id stops the check before any byte is read.
  if (sig->keyId != key.keyId) return WithStatus(SignatureStatus::kOtherKey);

  SignatureCheck check = sig->prehashed ? VerifyPrehashed(reader, *sig, key) : VerifyLegacy(reader, *sig, key);
  // The trusted comment is checked only after the content verifies, so kBadTrustedComment means
  // the bytes themselves matched. trustedComment is copied into the result only on full success.
  if (!check.Valid()) return check;
  if (!GlobalSignatureHolds(*sig, key)) return WithStatus(SignatureStatus::kBadTrustedComment);
  check.trustedComment = sig->trustedComment;
  return check;
}

}  // namespace

SignatureCheck VerifyFileSignature(FileSystem& files, const std::string& windowsPath, std::string_view signatureText,
                                   const MinisignPublicKey& key) {
  FileReader reader(files, windowsPath);
  return VerifySignature(reader, signatureText, key);
}

SignatureCheck VerifyBytesSignature(std::string_view bytes, std::string_view signatureText,
                                    const MinisignPublicKey& key) {
  MemoryReader reader(bytes);
  return VerifySignature(reader, signatureText, key);
}

std::string SignatureFailureMessage(const SignatureCheck& check, const std::string& fileName) {
  switch (check.status) {
    case SignatureStatus::kValid:
      return "Assinatura v\xE1lida: " + fileName;
    case SignatureStatus::kMissing:
      return "Assinatura ausente: " + fileName + " (falta " + fileName + kSignatureSuffix + " no servidor)";
    case SignatureStatus::kMalformed:
      return "Assinatura inv\xE1lida: " + fileName + " (arquivo de assinatura malformado)";
    case SignatureStatus::kOtherKey:
      return "Assinatura inv\xE1lida: " + fileName + " (assinado com outra chave)";
    case SignatureStatus::kBadSignature:
      return "Assinatura inv\xE1lida: " + fileName + " (o arquivo foi alterado ou est\xE1 incompleto)";
    case SignatureStatus::kBadTrustedComment:
      return "Assinatura inv\xE1lida: " + fileName + " (coment\xE1rio confi\xE1vel alterado)";
    case SignatureStatus::kLegacyTooLarge:
      return "Assinatura inv\xE1lida: " + fileName +
             " (formato antigo de assinatura n\xE3o aceito para arquivos acima de 64 MiB)";
    case SignatureStatus::kUnreadableFile:
      return "Assinatura n\xE3o verificada: " + fileName + " (" + check.detail + ")";
  }
  // Reached only for a status value outside the named enumerators, since every named case returns.
  return "Assinatura inv\xE1lida: " + fileName;
}

}  // namespace vanta
