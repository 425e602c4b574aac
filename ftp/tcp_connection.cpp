/*
 * Carries a line-based FTP conversation and raw data streams over one SocketHandle. Received bytes
 * collect in inBuffer_ between inHead_ and inTail_: ReadFromStack appends at the tail, and ReadLn,
 * ReadStream and Consume take from the head. PrepareSocket empties the buffer for each new
 * connection. closedGracefully_ records that the peer ended the stream or the connection was
 * dropped, and the Check methods, Connected and ReplyPending read it. GetResponse assembles
 * single- and multi-line replies into lastCmdResult_ and checks the code against the allowed list.
 */
#include "ftp/tcp_connection.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ftp/int_text.h"
#include "ftp/minimum_rate.h"
#include "ftp/network_errors.h"
#include "ftp/socket_errors.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// Consumed bytes are moved out of the input buffer once this many gathered.
constexpr std::size_t kCompactThreshold = 32768;

// The function-local static mutex is built on first use, whatever the order of static
// initialization.
std::mutex& LiveCountLock() {
  static std::mutex lock;
  return lock;
}
// Guarded by LiveCountLock, and changed only by the constructor and destructor.
int liveCount = 0;

// Windows Sockets numbers after which a connection is known to be gone.
bool IsConnectionGone(int number) { return number == 10053 || number == 10054 || number == 10058; }

}  // namespace

TcpConnection::TcpConnection(SocketApi& api) : api_(api) {
  std::lock_guard<std::mutex> guard(LiveCountLock());
  ++liveCount;
}

TcpConnection::~TcpConnection() {
  std::lock_guard<std::mutex> guard(LiveCountLock());
  --liveCount;
}

int TcpConnection::LiveConnectionCount() {
  std::lock_guard<std::mutex> guard(LiveCountLock());
  return liveCount;
}

SocketHandle& TcpConnection::PrepareSocket() {
  // A socket that Connected still reports open refuses a second connect; a closed one is reused.
  if (socket_ && Connected()) throw AlreadyConnectedError();
  if (!socket_) {
    socket_ = std::make_unique<SocketHandle>(
        api_, [this](ConnectionStatus status, const std::string& text) { DoStatus(status, text); });
    // Looks up KeepAlive at call time, so the owner may set or change it after the socket exists.
    socket_->KeepAlive = [this] {
      if (KeepAlive) KeepAlive();
    };
  }
  // Bytes from a former connection must not be read as this one's.
  inHead_ = inTail_ = 0;
  closedGracefully_ = false;
  return *socket_;
}

void TcpConnection::Consume(std::size_t n) {
  inHead_ += n;
  // A fully consumed buffer simply restarts at offset 0.
  if (inHead_ == inTail_) {
    inHead_ = inTail_ = 0;
  } else if (inHead_ >= kCompactThreshold) {
    std::memmove(inBuffer_.data(), inBuffer_.data() + inHead_, Buffered());
    inTail_ -= inHead_;
    inHead_ = 0;
  }
}

void TcpConnection::CheckReadable() {
  if (!socket_) throw NotConnectedError();
  if (closedGracefully_) throw ConnectionClosedError();
  if (!socket_->IsOpen()) throw NotConnectedError();
}

bool TcpConnection::ReadFromStack(std::size_t max) {
  CheckReadable();
  // The buffer only grows, keeping room for max bytes after the tail.
  if (inBuffer_.size() < inTail_ + max) inBuffer_.resize(inTail_ + max);
  const long n = socket_->Receive(inBuffer_.data() + inTail_, max, ReadTimeout);
  if (n > 0) {
    inTail_ += static_cast<std::size_t>(n);
    return true;
  }
  if (n == 0) {
    // A receive of 0 is the peer's orderly close; bytes already buffered stay readable.
    closedGracefully_ = true;
    return false;
  }
  const int number = static_cast<int>(-n);
  if (number == kWsaTimedOut) throw ReadTimeoutError(static_cast<int>(ReadTimeout.count()));
  // 10053 and 10058 are the numbers the table gives for ECONNABORTED and for ESHUTDOWN or EPIPE.
  if ((number == 10053 || number == 10058) && Buffered() > 0) {
    // The connection went away with data still unread: deliver what came.
    socket_->Close();
    closedGracefully_ = true;
    return false;
  }
  RaiseSocketErrorNumber(number);
}

std::string TcpConnection::ReadLn() {
  std::size_t scanned = 0;  // bytes after inHead_ known to hold no LF
  for (;;) {
    const char* head = inBuffer_.data() + inHead_;
    // Only bytes not yet searched are scanned, so a long line arriving in pieces is not rescanned
    // from its start.
    const void* lf = Buffered() > scanned ? std::memchr(head + scanned, '\n', Buffered() - scanned) : nullptr;
    if (lf != nullptr) {
      const std::size_t length = static_cast<const char*>(lf) - head;
      // With MaxLineLength 10, a line of 15 characters before its LF returns its first 10; the
      // rest, LF included, becomes the start of the next line.
      if (length > MaxLineLength) {
        if (maxLineAction == maException) throw LineTooLongError();
        std::string line(head, MaxLineLength);
        Consume(MaxLineLength);
        return line;
      }
      std::size_t keep = length;
      // A CR just before the LF is dropped; a bare LF also ends a line.
      if (keep > 0 && head[keep - 1] == '\r') --keep;
      std::string line(head, keep);
      // The LF is consumed with the line.
      Consume(length + 1);
      return line;
    }
    scanned = Buffered();
    // With no LF yet and more than the limit buffered, the same cut or error applies without
    // waiting for the LF.
    if (Buffered() > MaxLineLength) {
      if (maxLineAction == maException) throw LineTooLongError();
      std::string line(head, MaxLineLength);
      Consume(MaxLineLength);
      return line;
    }
    // A close before any LF throws, leaving the partial line in the buffer.
    if (!ReadFromStack(RecvBufferSize)) throw ConnectionClosedError();
  }
}

std::string TcpConnection::ReadReplyLine(ReplyBudget& budget) {
  std::string line;
  try {
    line = ReadLn();
  } catch (const Error& error) {
    // A reply that stopped half-way may still come: the connection cannot
    // be trusted to be in step any more.
    if (error.Code() == ErrorCode::kTimeLimit) Disconnect();
    throw;
  }
  // The +1 counts the line's LF.
  budget.bytes += line.size() + 1;
  if (++budget.lines > kMaxReplyLines || budget.bytes > kMaxReplyBytes) {
    // What follows cannot be trusted to be in step: drop the connection.
    Disconnect();
    throw ReplyTooLongError();
  }
  return Trim(line);
}

int TcpConnection::GetResponse(std::initializer_list<int> allowed) {
  std::vector<std::string> lines;
  ReplyBudget budget;
  std::string first;
  do {
    first = ReadReplyLine(budget);
  } while (first.empty());
  lines.push_back(first);
  // A first line such as "230-..." opens a multi-line reply that ends at a line starting "230 ". A
  // line shorter than four characters also ends it.
  if (first.size() > 3 && first[3] == '-') {
    const std::string endMarker = first.substr(0, 3) + " ";
    for (;;) {
      std::string line = ReadReplyLine(budget);
      if (line.empty()) continue;
      lines.push_back(line);
      if (line.size() < 4 || SameText(line.substr(0, 4), endMarker)) break;
    }
  }

  FtpReply reply;
  // The first four characters, trimmed and without a trailing '-', give the code: "230-Welcome"
  // yields "230".
  reply.TextCode = Trim(first.substr(0, 4));
  if (!reply.TextCode.empty() && reply.TextCode.back() == '-') reply.TextCode.pop_back();
  // A code that is not a number becomes 0.
  reply.NumericCode = StrToIntDef(reply.TextCode, 0);
  // Each line's text is what follows its first four characters; shorter lines give empty text.
  for (const auto& line : lines) reply.Text.push_back(line.size() > 4 ? line.substr(4) : std::string());
  reply.Lines = std::move(lines);
  lastCmdResult_ = std::move(reply);

  // An empty allowed list accepts any code.
  if (allowed.size() > 0 && std::find(allowed.begin(), allowed.end(), lastCmdResult_.NumericCode) == allowed.end()) {
    throw ReplyError(lastCmdResult_.NumericCode, lastCmdResult_.TextWithLineBreaks());
  }
  return lastCmdResult_.NumericCode;
}

int TcpConnection::SendCmd(const std::string& command, std::initializer_list<int> allowed) {
  WriteLn(command);
  return GetResponse(allowed);
}

void TcpConnection::CheckWritable() {
  if (!socket_) throw NotConnectedError();
  if (closedGracefully_) throw ConnectionClosedError();
  if (!socket_->IsOpen()) throw NotConnectedError();
}

void TcpConnection::WriteLn(const std::string& text) {
  CheckWritable();
  const std::string line = text + "\r\n";
  // Sends are also bounded by ReadTimeout, and a time-out raises the same ReadTimeoutError a read
  // would.
  const int number = socket_->SendAll(line.data(), line.size(), ReadTimeout);
  if (number == kWsaTimedOut) throw ReadTimeoutError(static_cast<int>(ReadTimeout.count()));
  if (number != 0) {
    // After an abort, reset or shutdown the socket is closed, so Connected then reports false.
    if (IsConnectionGone(number)) socket_->Close();
    RaiseSocketErrorNumber(number);
  }
}

void TcpConnection::ReadStream(OutputStream& dest) {
  // A block of at least 1 keeps the division below from dividing by zero.
  const std::size_t block = std::max<std::size_t>(RecvBufferSize, 1);
  BeginWork(wmRead, 0);
  try {
    const std::size_t receiveSize = std::max(kStreamReceiveSize, block);
    MinimumRate minimumRate(MinRateBytesPerSecond, ReadTimeout);
    bool open = true;
    while (open) {
      const std::size_t before = Buffered();
      // Each read only tops the buffer up to receiveSize, and always asks for at least 1 byte:
      // with a receiveSize of 65536 and 1000 bytes buffered, it asks for at most 64536.
      open = ReadFromStack(receiveSize - std::min(Buffered(), receiveSize - 1));
      // The final read that reports the close adds nothing to the rate.
      if (open) minimumRate.Received(Buffered() - before);
      // Every whole block goes out in one write; a part block waits for the
      // rest (or the close), so progress still comes once per block.
      const std::size_t whole = Buffered() / block * block;
      if (whole > 0) {
        dest.Write(inBuffer_.data() + inHead_, whole);
        Consume(whole);
        // One progress event per block: three blocks of 4096 give three DoWork calls of 4096.
        for (std::size_t done = 0; done < whole; done += block) DoWork(wmRead, static_cast<std::int64_t>(block));
      }
    }
    // After the close, any partial block left over is written without a progress event.
    if (Buffered() > 0) {
      dest.Write(inBuffer_.data() + inHead_, Buffered());
      Consume(Buffered());
    }
  } catch (...) {
    EndWork(wmRead);
    throw;
  }
  EndWork(wmRead);
  // A destination that held more bytes than were written is cut at its current position.
  if (dest.Size() > dest.Position()) dest.Truncate();
}

void TcpConnection::SecureConnection(const TlsClientContext& context, const std::string& hostName,
                                     const TcpConnection* resumeFrom) {
  CheckReadable();
  // Bytes already buffered arrived unencrypted before the handshake; the connection is dropped
  // rather than mixing them with TLS data.
  if (Buffered() > 0) {
    Disconnect();
    throw Error(ErrorCode::kTlsBroken,
                "O servidor " + hostName + " enviou dados sem criptografia antes da negociação TLS."_cp1252);
  }
  try {
    socket_->StartTls(context, hostName, ReadTimeout, resumeFrom ? resumeFrom->socket_.get() : nullptr);
  } catch (...) {
    // A failed handshake leaves the socket open, so it is closed here.
    Disconnect();
    throw;
  }
}

bool TcpConnection::ReplyPending(std::chrono::milliseconds timeout) {
  // Anything that makes the next read return at once counts as pending: buffered bytes, a peer
  // close, or a missing or closed socket.
  if (Buffered() > 0 || !socket_ || !socket_->IsOpen() || closedGracefully_) return true;
  return socket_->WaitReadable(timeout);
}

void TcpConnection::Disconnect() {
  DoStatus(hsDisconnecting);
  // Marks the connection as ended for Connected and ReplyPending; with socket_ reset, later reads
  // and writes raise NotConnectedError.
  closedGracefully_ = true;
  if (socket_) socket_->Close();
  socket_.reset();
  if (OnDisconnected) OnDisconnected();
  DoStatus(hsDisconnected);
}

bool TcpConnection::Connected() {
  // A peer close seen by a read becomes a real close the first time Connected is asked. That close
  // reports hsDisconnected before calling OnDisconnected, the reverse of Disconnect's order.
  if (socket_ && closedGracefully_ && socket_->IsOpen()) {
    socket_->Close();
    DoStatus(hsDisconnected);
    if (OnDisconnected) OnDisconnected();
  }
  return socket_ && socket_->IsOpen();
}

}  // namespace vanta
