#include "ftp/ftp_client.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "ftp/int_text.h"
#include "ftp/network_errors.h"
#include "platform/file_system.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"

namespace vanta {

PassiveAddress ParsePassiveReply(const std::string& firstLine) {
  std::string s = Trim(firstLine);
  const auto open = s.find('(');
  const auto close = s.find(')');
  if (open != std::string::npos && close != std::string::npos) {
    s = close > open ? s.substr(open + 1, close - open - 1) : std::string();
  } else {
    const auto blank = s.rfind(' ');
    if (blank != std::string::npos) s = s.substr(blank + 1);
  }
  std::string fields[6];
  for (auto& field : fields) {
    const auto comma = s.find(',');
    field = s.substr(0, comma);
    s = comma == std::string::npos ? std::string() : s.substr(comma + 1);
  }
  PassiveAddress result;
  for (int i = 0; i < 4; ++i) {
    StrToInt(fields[i]);
    result.Host += (i > 0 ? "." : "") + fields[i];
  }
  // Computed wide: a server may send any numbers, and their product must not
  // overflow. Numbers that give no TCP port leave -1, which the data
  // connection refuses with 10049 rather than folding it into the range.
  const std::int64_t port = std::int64_t{StrToInt(fields[4])} * 256 + StrToInt(fields[5]);
  result.Port = port >= 0 && port <= 0xFFFF ? static_cast<int>(port) : -1;
  return result;
}

std::vector<std::string> SplitTextLines(const std::string& text, std::size_t maxLines) {
  // Counted first: a text of too many lines makes none, and the list is
  // made at its final size instead of growing by copies.
  const std::size_t n = text.size();
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t count = breaks + (n > 0 && text.back() != '\n' ? 1 : 0);
  if (count > maxLines) throw ListingTooLongError(static_cast<std::int64_t>(maxLines), ListingUnit::kLines);
  std::vector<std::string> lines;
  lines.reserve(count);
  std::size_t start = 0;
  while (start < n) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? n : lf;
    const std::size_t keep = lf != std::string::npos && end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text, start, keep - start);
    start = end + 1;
  }
  return lines;
}

FtpClient::FtpClient(SocketApi& api) : TcpClient(api) { Port = 21; }

FtpClient::~FtpClient() = default;

void FtpClient::Connect(bool autoLogin, std::chrono::milliseconds timeout) {
  canResume_.reset();
  try {
    TcpClient::Connect(timeout);
    GetResponse({220});
    MutableGreeting() = LastCmdResult();
    if (Tls) SecureControlConnection();
    if (autoLogin) {
      Login();
      loginMsg_ = LastCmdResult();
      SendTransferType();
      const int code = SendCmd("SYST", {200, 215, 500});
      systemDesc_ = code == 500 ? "Unknown" : LastCmdResult().Text.front();
      DoStatus(ftpReady, "Connection established");
    }
  } catch (...) {
    Disconnect();
    throw;
  }
}

void FtpClient::SecureControlConnection() {
  if (SendCmd("AUTH TLS", {}) != 234) {
    throw Error(ErrorCode::kTlsHandshake, "O servidor " + Host + " não aceita FTP sobre TLS (AUTH TLS: "_cp1252 +
                                              std::to_string(LastCmdResult().NumericCode) + " " +
                                              Trim(LastCmdResult().TextWithLineBreaks()) + ").");
  }
  SecureConnection(*Tls, Host);
  SendCmd("PBSZ 0", {200});
  SendCmd("PROT P", {200});
}

void FtpClient::Login() {
  if (SendCmd("USER " + Username, {230, 331}) == 331) SendCmd("PASS " + Password, {230});
}

void FtpClient::SendTransferType() { SendCmd(transferType_ == ftBinary ? "TYPE I" : "TYPE A", {200}); }

void FtpClient::SetTransferType(FtpTransferType type) {
  if (type == transferType_ || transferring_) return;
  transferType_ = type;
  if (Connected()) SendTransferType();
}

void FtpClient::ChangeDir(const std::string& dirName) { SendCmd("CWD " + dirName, {200, 250}); }

void FtpClient::ChangeDirUp() { SendCmd("CDUP", {200, 250}); }

std::int32_t FtpClient::Size(const std::string& fileName) {
  if (SendCmd("SIZE " + fileName, {}) != 213) return -1;
  std::string text = Trim(LastCmdResult().TextWithLineBreaks());
  const auto blank = text.find(' ');
  if (blank != std::string::npos) text = text.substr(blank + 1);
  return StrToIntDef(text, -1);
}

PassiveAddress FtpClient::SendPassive() {
  SendCmd("PASV", {227});
  return ParsePassiveReply(Trim(LastCmdResult().Text.front()));
}

bool FtpClient::CanResume() {
  if (!canResume_) {
    bool listed = false;
    if (SendCmd("FEAT", {}) == 211) {
      for (const std::string& line : LastCmdResult().Lines) listed = listed || SameText(line, "REST STREAM");
    }
    canResume_ = listed;
  }
  return *canResume_;
}

void FtpClient::SendRestart(std::int64_t offset) {
  try {
    SendCmd("REST " + std::to_string(offset), {350});
  } catch (const Error& error) {
    const int reply = RefusedReplyCode(error);
    if (reply < 500 || reply >= 600) throw;
    canResume_ = false;
    throw RestartRefusedError(reply, error.Message());
  }
}

void FtpClient::InternalGet(const std::string& command, OutputStream& dest, std::int64_t offset) {
  DoStatus(ftpTransfer);
  transferring_ = true;
  lastTransferAborted_ = false;
  try {
    if (!Passive) throw FtpUnsupportedError("Active mode transfers are not supported.");
    const PassiveAddress passive = SendPassive();
    dataChannel_ = std::make_unique<TcpClient>(Api());
    TcpClient& data = *dataChannel_;
    data.RecvBufferSize = RecvBufferSize;
    data.SendBufferSize = SendBufferSize;
    data.ReadTimeout = ReadTimeout;
    data.MinRateBytesPerSecond = MinRateBytesPerSecond;
    data.ConnectTimeout = ConnectTimeout;
    data.KeepAlive = KeepAlive;
    data.OnWorkBegin = OnWorkBegin;
    data.OnWork = OnWork;
    if (offset > 0 && OnWork) {
      data.OnWork = [offset, onWork = OnWork](WorkMode mode, std::int64_t count) { onWork(mode, offset + count); };
    }
    data.OnWorkEnd = OnWorkEnd;
    // The data connection goes to the server this session is connected to,
    // whatever address the PASV reply names: a server cannot send the client
    // to another host.
    data.Host = FormatIpv4(PeerAddress());
    data.Port = passive.Port;
    bool commandAccepted = false;
    try {
      data.Connect();
      if (offset > 0) SendRestart(offset);
      SendTransferCommand(command, data, commandAccepted);
      data.ReadStream(dest);
    } catch (...) {
      data.Disconnect();
      if (CodeOf(std::current_exception()) == ErrorCode::kTimeLimit) {
        // A server that stopped sending data will not send its final reply
        // in time either: the session is dropped rather than left a reply
        // behind.
        if (commandAccepted) CloseQuietly();
      } else if (commandAccepted) {
        // The server still ends an accepted transfer with a reply of its
        // own (226, 426, ...). Read it now, so that the next command does
        // not take it for its own reply and every later reply is one behind.
        DiscardFinalReply();
      }
      throw;
    }
    data.Disconnect();
    dataChannel_.reset();
  } catch (...) {
    dataChannel_.reset();
    transferring_ = false;
    DoStatus(ftpReady);
    throw;
  }
  transferring_ = false;
  DoStatus(ftpReady);
  const int code = GetResponse({225, 226, 250, 426, 450});
  if (code == 426 || code == 450) {
    lastTransferAborted_ = true;
    abortReply_ = LastCmdResult();
    ReadAbortFollowUp();
    DoStatus(ftpAborted);
  }
}

void FtpClient::SendTransferCommand(const std::string& command, TcpClient& data, bool& accepted) {
  if (!Tls) {
    SendCmd(command, {125, 150, 154});
    accepted = true;
    return;
  }
  WriteLn(command);
  try {
    data.SecureConnection(*Tls, Host, this);
  } catch (const Error& error) {
    if (!IsTls(error.Code())) throw;
    // A server that refuses the command (550 for a missing file) closes or
    // ignores the data connection: its reply is the error to report.
    if (ReplyPending(kAbortFollowUp)) {
      GetResponse({125, 150, 154});
      accepted = true;
    } else {
      // A reply still to come would be taken for the next command's.
      CloseQuietly();
    }
    throw;
  }
  GetResponse({125, 150, 154});
  accepted = true;
}

void FtpClient::ReadAbortFollowUp() {
  const std::chrono::milliseconds grace =
      ReadTimeout > std::chrono::milliseconds::zero() && ReadTimeout < kAbortFollowUp ? ReadTimeout : kAbortFollowUp;
  if (ReplyPending(grace)) {
    GetResponse({226, 225});
    return;
  }
  // Some servers end an aborted transfer with one reply, others with two.
  // NOOP's own reply tells where the replies of this transfer end.
  WriteLn("NOOP");
  for (int replies = 0; replies < 3; ++replies) {
    const int code = GetResponse({});
    if (code == 225 || code == 226) continue;
    if (code == 200) return;
    break;
  }
  CloseQuietly();
  throw ReplyError(LastCmdResult().NumericCode, LastCmdResult().TextWithLineBreaks());
}

void FtpClient::DiscardFinalReply() noexcept {
  try {
    if (!Connected()) return;
    // A transfer broken off by this side ends, on some servers, with 426
    // and a second reply: ReadAbortFollowUp finds where the replies end.
    const int code = GetResponse({});
    if (code == 426 || code == 450) ReadAbortFollowUp();
  } catch (...) {
    // The transfer's own error is the one to report. Without its final reply
    // the session would be one reply behind: drop it.
    CloseQuietly();
  }
}

void FtpClient::CloseQuietly() noexcept {
  try {
    if (Connected()) Disconnect();
  } catch (...) {
    // Closing a socket cannot fail; a status handler's error is not ours.
  }
}

void FtpClient::List(std::vector<std::string>* dest, const std::string& specifier, bool details) {
  StringOutputStream text;
  LimitedOutputStream bounded(text, ListingMaxBytes);
  try {
    InternalGet(Trim(std::string(details ? "LIST " : "NLST ") + specifier), bounded);
  } catch (const Error& error) {
    if (error.Code() != ErrorCode::kStreamLimit) throw;
    throw ListingTooLongError(ListingMaxBytes, ListingUnit::kBytes);
  }
  std::vector<std::string> lines = SplitTextLines(text.Data(), ListingMaxLines);
  directoryListing_.reset();
  listResult_ = std::move(lines);
  if (dest != nullptr) *dest = listResult_;
}

ListingItems& FtpClient::DirectoryListing() {
  if (!directoryListing_) {
    directoryListing_ = std::make_unique<ListingItems>();
    directoryListing_->Clock = ListClock;
    if (!listResult_.empty()) {
      directoryListing_->ListFormat = ListingItems::CheckListFormat(listResult_.front());
      directoryListing_->LoadList(listResult_);
    }
  }
  return *directoryListing_;
}

void FtpClient::Get(const std::string& sourceFile, OutputStream& dest) { InternalGet("RETR " + sourceFile, dest); }

void FtpClient::Get(const std::string& sourceFile, OutputStream& dest, std::int64_t offset) {
  InternalGet("RETR " + sourceFile, dest, offset);
}

}  // namespace vanta
