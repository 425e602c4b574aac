#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

// Release signatures in minisign's format (Ed25519, libsodium). The publisher
// signs each release file with the `minisign` command; the updater accepts a
// fetched file only when its detached signature `<name>.minisig` was made by
// the key of setting UpdatePublicKey, covers the file's exact bytes and
// carries an intact trusted comment.
namespace vanta {

// The name of the detached signature of a remote file.
inline constexpr const char* kSignatureSuffix = ".minisig";
// A signature file is a few hundred bytes; anything over this is not one.
inline constexpr std::size_t kMaxSignatureFileSize = 8192;
// Files signed in the legacy form (signature over the whole content, not its
// hash) are verified in memory, so they are accepted only up to this size.
inline constexpr std::int64_t kMaxLegacySignedFileSize = 64 * 1024 * 1024;

// A public key: the base64 line of a minisign.pub file, "Ed" + key id + key.
struct MinisignPublicKey {
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 32> key{};
};

// A parsed .minisig file.
struct MinisignSignature {
  bool prehashed = true;  // "ED": over BLAKE2b-512 of the file; "Ed": over the file
  std::array<unsigned char, 8> keyId{};
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;                       // the text after "trusted comment: "
  std::array<unsigned char, 64> globalSignature{};  // over signature + trusted comment
};

// The base64 line of a public key (blanks around it are ignored); empty when
// it is not one.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view base64Line);

// The public key of setting UpdatePublicKey. Raises ConfigurationError naming
// the setting when the text is not a minisign public key.
MinisignPublicKey PublicKeyFromSetting(std::string_view settingText);

// A .minisig file's text: untrusted comment line, signature line, trusted
// comment line, global signature line (LF or CR LF line ends). Empty when the
// text has any other form.
std::optional<MinisignSignature> ParseMinisignSignature(std::string_view text);

enum class SignatureStatus {
  kValid,
  kMissing,            // no signature file on the server
  kMalformed,          // the signature file is not in minisign's format
  kOtherKey,           // signed, but with another key
  kBadSignature,       // the file's bytes do not match the signature
  kBadTrustedComment,  // the trusted comment was altered
  kLegacyTooLarge,     // legacy form on a file over kMaxLegacySignedFileSize
  kUnreadableFile,     // the file to check could not be read
};

struct SignatureCheck {
  SignatureStatus status = SignatureStatus::kMalformed;
  std::string trustedComment;  // set when the status is kValid
  std::string detail;          // the system's reason for kUnreadableFile
  bool Valid() const { return status == SignatureStatus::kValid; }
};

// Checks the file at `windowsPath`, read through `files`, against the text of
// its signature file. Reads the file once from start to end in fixed-size
// blocks (the legacy form keeps the whole file in memory, up to the limit
// above). Never raises for a bad file or signature: the outcome says why.
SignatureCheck VerifyFileSignature(FileSystem& files, const std::string& windowsPath, std::string_view signatureText,
                                   const MinisignPublicKey& key);

// Checks `bytes`, held in memory, against a signature's text, as
// VerifyFileSignature checks a file (the release manifest). Never raises.
SignatureCheck VerifyBytesSignature(std::string_view bytes, std::string_view signatureText,
                                    const MinisignPublicKey& key);

// The message that names the file and the reason, in Portuguese (Windows-1252),
// e.g. "Assinatura inválida: Tecelo.rar". `fileName` is the remote name.
std::string SignatureFailureMessage(const SignatureCheck& check, const std::string& fileName);

}  // namespace vanta
