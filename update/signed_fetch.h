#pragma once

#include <optional>
#include <string>

#include "ftp/ftp_client.h"
#include "platform/error.h"
#include "update/release_signature.h"

// The signed side of a fetch: the detached signature `<name>.minisig` that
// the publisher put beside each release file, and the check that accepts a
// fetched file only with a valid signature by the publisher's key.
namespace vanta {

// A fetched file whose signature is missing or does not verify. The message
// names the file and the reason ("Assinatura inválida: Tecelo.rar (...)").
class ESignatureRejected : public Error {
 public:
  ESignatureRejected(SignatureStatus status, const std::string& message)
      : Error(ErrorCode::kSignature, message), status_(status) {}
  SignatureStatus Status() const { return status_; }

 private:
  SignatureStatus status_;
};

// Whether `name`, an entry of a server listing, is a detached signature
// (ends with ".minisig", in any case): it travels with its file and is no
// entry of its own.
bool IsSignatureFileName(const std::string& name);

// Fetches the text of `remoteName`'s signature from the current server
// folder into memory. None when the server refuses it (no such file). At
// most kMaxSignatureFileSize + 1 bytes are kept: a longer file is cut there
// (and will not parse). Raises the FTP client's connection errors and
// whatever its KeepAlive raises.
std::optional<std::string> FetchSignatureText(FtpClient& ftp, const std::string& remoteName);

// Checks the complete file at `windowsPath`, read through `files`, against
// `signatureText` (none: the signature is missing) and `key`. Raises ESignatureRejected naming
// `remoteName` unless the signature is valid.
void RequireValidSignature(FileSystem& files, const std::string& windowsPath,
                           const std::optional<std::string>& signatureText, const MinisignPublicKey& key,
                           const std::string& remoteName);

}  // namespace vanta
