#include "update/signed_fetch.h"

#include <algorithm>

#include "ftp/byte_stream.h"
#include "ftp/network_errors.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// Raised by the bounded stream once it holds more than a signature can be;
// it ends the transfer early.
class SignatureTooLong {};

// Keeps at most `limit` bytes, then stops the transfer.
class BoundedStringOutputStream : public OutputStream {
 public:
  explicit BoundedStringOutputStream(std::size_t limit) : limit_(limit) {}
  void Write(const char* data, std::size_t size) override {
    const std::size_t room = limit_ - data_.size();
    data_.append(data, std::min(size, room));
    if (size > room) throw SignatureTooLong();
  }
  std::int64_t Position() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  void Truncate() override {}
  const std::string& Data() const { return data_; }

 private:
  std::size_t limit_;
  std::string data_;
};

}  // namespace

bool IsSignatureFileName(const std::string& name) {
  const std::string suffix = kSignatureSuffix;
  return name.size() >= suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix);
}

std::optional<std::string> FetchSignatureText(FtpClient& ftp, const std::string& remoteName) {
  BoundedStringOutputStream text(kMaxSignatureFileSize + 1);
  try {
    ftp.Get(remoteName + kSignatureSuffix, text);
  } catch (const SignatureTooLong&) {
    return text.Data();
  } catch (const ReplyError& error) {
    // A refused RETR (550 and the like): there is no signature to fetch.
    if (error.ReplyErrorCode() >= 500 && error.ReplyErrorCode() < 600) return std::nullopt;
    throw;
  }
  // A transfer the server aborted brought no trustworthy text; what did
  // come is checked anyway and cannot pass unless it is whole.
  return text.Data();
}

void RequireValidSignature(FileSystem& files, const std::string& windowsPath,
                           const std::optional<std::string>& signatureText, const MinisignPublicKey& key,
                           const std::string& remoteName) {
  SignatureCheck check;
  if (signatureText) {
    check = VerifyFileSignature(files, windowsPath, *signatureText, key);
  } else {
    check.status = SignatureStatus::kMissing;
  }
  if (!check.Valid()) throw ESignatureRejected(check.status, SignatureFailureMessage(check, remoteName));
}

}  // namespace vanta
