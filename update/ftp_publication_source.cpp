#include "update/ftp_publication_source.h"

#include <utility>

#include "ftp/network_errors.h"
#include "ftp/tls_channel.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "update/run_messages.h"

namespace vanta {
namespace {

std::string AbortedReason(const FtpReply& reply) {
  std::string text = Trim(reply.TextWithLineBreaks());
  return "o servidor interrompeu a transferência ("_cp1252 + std::to_string(reply.NumericCode) +
         (text.empty() ? std::string() : " " + text) + ").";
}

// The entries of the client's parsed listing. Unix and DOS listings give
// each file's size (a folder has none); other formats give none, and a
// fetched file's size is asked with SIZE.
std::vector<SourceEntry> Entries(ListingItems& listing) {
  const bool sizesListed = listing.ListFormat == flfUnix || listing.ListFormat == flfDos;
  std::vector<SourceEntry> entries;
  for (int i = 0; i < listing.Count(); ++i) {
    const ListingItem& item = listing.Items(i);
    const std::int64_t size = sizesListed && item.ItemType == ditFile ? item.Size : -1;
    entries.push_back({item.FileName, item.Data, item.ModifiedDate, size, sizesListed});
  }
  return entries;
}

}  // namespace

void ConfigureUpdateClient(FtpClient& ftp, const Settings& settings) {
  ftp.Tls.reset();
  if (settings.ftpTls == FtpTlsMode::kRequired) ftp.Tls = TlsClientContext::FromSetting(settings.ftpCaFile);
  ftp.Host = settings.updateServer.value_or("");
  ftp.Port = settings.updateServerPort;
  ftp.Username = settings.ftpUser;
  // No wait on the server is without a limit.
  ftp.ConnectTimeout = settings.ftpConnectTimeout;
  ftp.ReadTimeout = settings.ftpReadTimeout;
  ftp.MinRateBytesPerSecond = settings.ftpMinRateBytesPerSecond;
  ftp.ListingMaxBytes = settings.ftpListingMaxBytes;
  ftp.ListingMaxLines = settings.ftpListingMaxLines;
}

FtpPublicationSource::FtpPublicationSource(FtpClient& ftp, std::function<void()> loggedIn)
    : ftp_(ftp), loggedIn_(std::move(loggedIn)) {}

void FtpPublicationSource::Open() {
  Login();
  ftp_.ChangeDir(kPublicationRoot);
  entered_.clear();
}

void FtpPublicationSource::Login() {
  ftp_.Passive = true;
  ftp_.Connect(true);
  if (loggedIn_) loggedIn_();
  ftp_.SetTransferType(ftBinary);
}

// A listing the server broke off ends the run: the entries missing from it
// would count as current. One over a limit, or with a line that is no
// entry, is no picture of the folder either, but only the folder fails.
SourceFolder FtpPublicationSource::List(const std::string& folder) {
  EnterRoot();
  try {
    ftp_.List(nullptr, folder, true);
  } catch (const Error& error) {
    if (!IsListingTooLong(error.Code())) throw;
    // The client has put the session back in step or closed it.
    if (!ftp_.Connected()) Reopen();
    return {{}, ListingTooLongMessage(folder, error)};
  }
  if (ftp_.LastTransferAborted()) throw Error(ListingAbortedMessage(folder, ftp_.AbortReply().NumericCode));
  ListingItems& listing = ftp_.DirectoryListing();
  if (const std::optional<std::string>& line = listing.FirstUnreadableLine())
    return {{}, UnreadableListingMessage(folder, *line)};
  return {Entries(listing), {}};
}

void FtpPublicationSource::EnterRoot() {
  if (entered_.empty()) return;
  ftp_.ChangeDirUp();
  entered_.clear();
}

void FtpPublicationSource::EnterFolder(const std::string& folder) {
  if (entered_ == folder) return;
  EnterRoot();
  if (folder.empty()) return;
  ftp_.ChangeDir(folder);
  entered_ = folder;
}

// A control character has no place in a command line (a CR could end it
// early): such a name gets no size.
std::int64_t FtpPublicationSource::Size(const std::string& name) {
  if (HasControlCharacter(name)) return -1;
  return ftp_.Size(name);
}

std::optional<std::string> FtpPublicationSource::Fetch(const std::string& name, OutputStream& sink,
                                                       std::int64_t offset) {
  if (offset > 0) {
    ftp_.Get(name, sink, offset);
  } else {
    ftp_.Get(name, sink);
  }
  if (ftp_.LastTransferAborted()) return AbortedReason(ftp_.AbortReply());
  return std::nullopt;
}

bool FtpPublicationSource::CanContinue() { return ftp_.CanResume(); }

bool FtpPublicationSource::Usable() const { return ftp_.Connected(); }

// A server that stalled or sent an endless reply is not trusted to stay in
// step: a new session, in the same folder.
void FtpPublicationSource::Reopen() {
  Login();
  ftp_.ChangeDir(kPublicationRoot);
  if (!entered_.empty()) ftp_.ChangeDir(entered_);
}

void FtpPublicationSource::Close() { ftp_.Disconnect(); }

}  // namespace vanta
