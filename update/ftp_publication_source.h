#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ftp/ftp_client.h"
#include "platform/settings.h"
#include "update/publication_source.h"

// The update server's publication over FTP: one session of a FtpClient in
// the publication's root folder and its program folders. Folders are listed
// from the root (CDUP, then "LIST <folder>"), entered (CWD) only to ask a
// size or fetch; sizes come from the listing when its format gives them,
// else from SIZE; a cut transfer is continued with REST where the server
// lists "REST STREAM".
namespace vanta {

// The folder of the update server that holds the publication.
inline constexpr const char* kPublicationRoot = "lumo";

// Sets on `ftp` what the settings say of the update server's session: host,
// port, user, TLS (a CA file that cannot be used raises ConfigurationError
// here, before anything is sent), the time limits, the least rate and the
// listing limits. The password is the caller's.
void ConfigureUpdateClient(FtpClient& ftp, const Settings& settings);

class FtpPublicationSource final : public PublicationSource {
 public:
  // `ftp` is configured by the caller and must outlive this object;
  // `loggedIn` is called after every login (the first and each reopening).
  FtpPublicationSource(FtpClient& ftp, std::function<void()> loggedIn);

  // Connects, logs in (passive, binary transfers) and enters the root.
  // Raises the client's errors; the client closes the connection on a
  // failed login.
  void Open();

  SourceFolder List(const std::string& folder) override;
  void EnterFolder(const std::string& folder) override;
  std::int64_t Size(const std::string& name) override;
  std::optional<std::string> Fetch(const std::string& name, OutputStream& sink, std::int64_t offset) override;
  bool CanContinue() override;
  bool Usable() const override;
  void Reopen() override;
  void Close() override;

 private:
  void Login();
  // Back to the root; nothing is sent when the session is there.
  void EnterRoot();

  FtpClient& ftp_;
  std::function<void()> loggedIn_;
  // The program folder the session is in; empty: the root.
  std::string entered_;
};

}  // namespace vanta
