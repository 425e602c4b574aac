// The FTP client against servers that misbehave: stalls, aborted and refused
// transfers, endless replies. Every wait must end within its limit and the
// control connection must be either in step or closed afterwards.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ftp/byte_stream.h"
#include "ftp/ftp_client.h"
#include "ftp/network_errors.h"
#include "platform/windows_1252_literal.h"
#include "tests/ftp/event_log.h"
#include "tests/ftp/fake_socket_api.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/expect_error.h"

namespace vanta {
namespace {

using test::ScriptedPeer;
using Session = ScriptedPeer::Session;
using Clock = std::chrono::steady_clock;

constexpr int kLimitMs = 300;
// What a wait may take beyond its limit on a busy machine.
constexpr auto kSlack = std::chrono::milliseconds(1500);

// Starts a RETR of `name` and sends `bytes` of data.
test::PeerSocket StartRetr(Session& s, const std::string& name, const std::string& bytes) {
  test::PeerSocket data = s.OpenPassiveData();
  s.Expect("RETR " + name);
  s.Reply("150 Opening");
  data.Send(bytes);
  return data;
}

void Prepare(FtpClient& ftp, const ScriptedPeer& peer, int readTimeoutMs = kLimitMs) {
  ftp.Host = "127.0.0.1";
  ftp.Port = peer.Port();
  ftp.Username = "u";
  ftp.Password = "p";
  ftp.Passive = true;
  ftp.ReadTimeout = std::chrono::milliseconds(readTimeoutMs);
}

Clock::duration Since(Clock::time_point start) { return Clock::now() - start; }

// A stall at each place a client waits: the greeting, the middle of a reply,
// the middle of the data. The wait ends with the limit's message within the
// limit, and the session is closed rather than left out of step.
struct StallCase {
  const char* name;
  bool loginFirst;
  std::function<void(Session&)> stall;
  std::function<void(FtpClient&, StringOutputStream&)> call;
  // Bytes in the destination afterwards: the whole blocks that arrived.
  std::size_t bytesKept;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class FtpStallTest : public testing::TestWithParam<StallCase> {};

TEST_P(FtpStallTest, EndsWithinTheLimitAndClosesTheSession) {
  const StallCase& c = GetParam();
  ScriptedPeer peer([&c](Session& s) {
    c.stall(s);
    s.control.ReadLine();  // until the client gives up and closes
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  if (c.loginFirst) ftp.Connect(true);
  StringOutputStream dest;
  const Clock::time_point start = Clock::now();
  const Error e = test::ExpectError<Error>(ErrorCode::kTimeLimit, [&] { c.call(ftp, dest); });
  EXPECT_STREQ(e.what(), "O servidor FTP não respondeu em 1 segundo."_cp1252);
  EXPECT_GE(Since(start), std::chrono::milliseconds(kLimitMs - 50));
  EXPECT_LT(Since(start), std::chrono::milliseconds(kLimitMs) + kSlack);
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(dest.Data().size(), c.bytesKept);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FtpStallTest,
    testing::Values(StallCase{"Greeting", false, [](Session&) {},
                              [](FtpClient& ftp, StringOutputStream&) { ftp.Connect(true); }, 0},
                    StallCase{"MiddleOfAReply", true,
                              [](Session& s) {
                                s.GreetAndLogIn();
                                s.Expect("CWD lumo");
                                s.Reply("250-First line of a reply that never ends");
                              },
                              [](FtpClient& ftp, StringOutputStream&) { ftp.ChangeDir("lumo"); }, 0},
                    StallCase{"MiddleOfTheData", true,
                              [](Session& s) {
                                s.GreetAndLogIn();
                                test::PeerSocket data = StartRetr(s, "a.rar", std::string(50000, 'h'));
                                s.control.ReadLine();  // the data connection stays open, silent
                              },
                              [](FtpClient& ftp, StringOutputStream& dest) { ftp.Get("a.rar", dest); }, 32768}),
    [](const auto& info) { return std::string(info.param.name); });

// After a transfer the next command reads its own reply, however the
// transfer ended: 226 (complete), 426 then 226 (aborted, two replies), 426
// alone (aborted; NOOP finds the end), 451 (refused).
struct TransferEndCase {
  const char* name;
  std::vector<const char*> finalReplies;
  bool answerNoop;
  bool raises;
  bool aborted;
};

void PrintTo(const TransferEndCase& c, std::ostream* os) { *os << c.name; }

class FtpTransferEndTest : public testing::TestWithParam<TransferEndCase> {};

TEST_P(FtpTransferEndTest, NextCommandGetsItsOwnReply) {
  const TransferEndCase& c = GetParam();
  const std::string data(40000, 'x');
  ScriptedPeer peer([&c, &data](Session& s) {
    s.GreetAndLogIn();
    { test::PeerSocket dataConnection = StartRetr(s, "a.rar", data); }
    for (const char* reply : c.finalReplies) s.Reply(reply);
    if (c.answerNoop) {
      s.Expect("NOOP");
      s.Reply("200 NOOP ok");
    }
    s.Expect("SIZE b.rar");
    s.Reply("213 77");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer, 5000);
  StringOutputStream dest;
  ftp.Connect(true);
  if (c.raises) {
    test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.Get("a.rar", dest); });
  } else {
    ftp.Get("a.rar", dest);
    EXPECT_EQ(ftp.LastTransferAborted(), c.aborted);
    if (c.aborted) {
      EXPECT_EQ(ftp.AbortReply().NumericCode, 426);
    }
  }
  EXPECT_EQ(dest.Data(), data);
  EXPECT_EQ(ftp.Size("b.rar"), 77);
  EXPECT_TRUE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FtpTransferEndTest,
    testing::Values(TransferEndCase{"Complete", {"226 Done"}, false, false, false},
                    TransferEndCase{"AbortedThenClosing", {"426 Transfer aborted.", "226 Closing"}, false, false, true},
                    TransferEndCase{"AbortedAlone", {"426 Transfer aborted."}, true, false, true},
                    TransferEndCase{"Refused", {"451 Local error in processing."}, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply that does not end is cut off: over 10,000 lines, or over 1 MiB in
// lines each of an allowed length. The connection is closed.
struct EndlessCase {
  const char* name;
  std::size_t lineLength;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class FtpEndlessReplyTest : public testing::TestWithParam<EndlessCase> {};

TEST_P(FtpEndlessReplyTest, FailsAsAProtocolErrorAndCloses) {
  const std::size_t lineLength = GetParam().lineLength;
  ScriptedPeer peer([lineLength](Session& s) {
    s.GreetAndLogIn();
    s.Expect("CWD lumo");
    const std::string line = "250-" + std::string(lineLength, 'y') + "\r\n";
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += line;
    // Far more than any limit, unless the client hangs up first.
    for (int i = 0; i < 2000; ++i) s.control.Send(chunk);
  });
  FtpClient ftp;
  Prepare(ftp, peer, 5000);
  ftp.Connect(true);
  const Error e = test::ExpectError<Error>(ErrorCode::kProtocol, [&] { ftp.ChangeDir("lumo"); });
  EXPECT_STREQ(e.what(), "Resposta do servidor FTP longa demais (mais de 1 MiB ou 10.000 linhas).");
  EXPECT_FALSE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(Shapes, FtpEndlessReplyTest,
                         testing::Values(EndlessCase{"ManyShortLines", 10}, EndlessCase{"FewLongLines", 16000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A connection that is never made: the connect's own limit.
class UnansweredConnectApi : public test::FakeSocketApi {
 public:
  int StartConnect(int, Ipv4Address, std::uint16_t) override { return -EINPROGRESS; }
  int Wait(int, bool, int timeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return 0;
  }
};

TEST(FtpTimeLimits, ConnectionNotMadeWithinTheLimit) {
  UnansweredConnectApi api;
  FtpClient ftp(api);
  ftp.Host = "10.1.2.3";
  ftp.ConnectTimeout = std::chrono::milliseconds(1500);  // shown rounded up to whole seconds
  const Clock::time_point start = Clock::now();
  const Error e = test::ExpectError<Error>(ErrorCode::kTimeLimit, [&] { ftp.Connect(true); });
  EXPECT_STREQ(e.what(), "Não foi possível conectar ao servidor FTP em 2 segundos."_cp1252);
  EXPECT_GE(Since(start), std::chrono::milliseconds(1450));
  EXPECT_LT(Since(start), std::chrono::milliseconds(1500) + kSlack);
  EXPECT_EQ(api.openSockets, 0);
  EXPECT_FALSE(ftp.Connected());
}

// The keep-alive runs while the client waits, also without a time limit, and
// what it raises (the user leaving) ends the wait at once; the session is
// closed.
struct Leave {};

TEST(FtpKeepAlive, RunsDuringAStallAndItsErrorEndsTheWait) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = StartRetr(s, "a.rar", "part");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer, 0);
  ftp.Connect(true);
  int calls = 0;
  const Clock::time_point start = Clock::now();
  ftp.KeepAlive = [&] {
    ++calls;
    if (Since(start) > std::chrono::milliseconds(200)) throw Leave();
  };
  StringOutputStream dest;
  EXPECT_THROW(ftp.Get("a.rar", dest), Leave);
  EXPECT_LT(Since(start), std::chrono::milliseconds(200) + kSlack);
  EXPECT_GE(calls, 3);
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(dest.Data(), "");  // no whole block arrived
}

// A stream is received in large pieces and every whole block of a piece is
// written in one call; the work events still come once per block.
class CountingStream : public StringOutputStream {
 public:
  void Write(const char* data, std::size_t size) override {
    writes.push_back(size);
    StringOutputStream::Write(data, size);
  }
  std::vector<std::size_t> writes;
};

TEST(ReadStreamPieces, WholeBlocksGoOutInOneWrite) {
  test::FakeSocketApi api;
  api.Feed(std::string(3 * 32768 + 100, 's'));
  api.FeedClose();
  TcpClient client(api);
  client.Host = "127.0.0.1";
  client.Connect();
  test::EventLog log;
  log.Attach(client, false, true);
  CountingStream dest;
  client.ReadStream(dest);
  EXPECT_EQ(dest.writes, (std::vector<std::size_t>{3 * 32768, 100}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin 0", "work 32768", "work 65536", "work 98304", "end"}));
  EXPECT_EQ(dest.Data().size(), 3u * 32768 + 100);
}

}  // namespace
}  // namespace vanta
