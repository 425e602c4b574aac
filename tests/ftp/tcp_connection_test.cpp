/*
 * Tests the line and reply reader, writing, streaming and connection handling of TcpClient. Most
 * tests run on a FakeSocketApi: the fixture connects to it, and each test feeds bytes, errors or a
 * close, then reads replies, lines or streams and checks results, errors and logged events. An
 * EventLog attached to the client records status and work events as strings. The last tests use
 * real loopback sockets, against a ScriptedPeer or an unused port.
 */
#include "ftp/tcp_client.h"

#include <cerrno>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "ftp/network_errors.h"
#include "tests/ftp/event_log.h"
#include "tests/ftp/fake_socket_api.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/expect_error.h"

namespace vanta {
namespace {

using test::EventLog;
using test::FakeSocketApi;
using Strings = std::vector<std::string>;

class TcpConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    client.Host = "127.0.0.1";
    client.Port = 21;
    // Every fixture test starts connected to the fake, so fed bytes are read by the calls under
    // test.
    client.Connect();
  }
  FakeSocketApi api;
  TcpClient client{api};
};

TEST_F(TcpConnectionTest, MultiLineReplyWithBlankLines) {
  // The blank lines give no text. The expected "o" from "  hello" fits trimming leading blanks and
  // then dropping four characters, as from a code and its separator.
  api.Feed("\r\n220-Welcome\r\n\r\n  hello\r\n220 Ready\r\n");
  EXPECT_EQ(client.GetResponse({220}), 220);
  EXPECT_EQ(client.LastCmdResult().TextCode, "220");
  EXPECT_EQ(client.LastCmdResult().Text, (Strings{"Welcome", "o", "Ready"}));
}

TEST_F(TcpConnectionTest, ReplyEndsOnShortLineAndMarkerWithoutRegardToCase) {
  // "2ab " ends the "2AB-" reply even though the case differs. "ab" is shorter than a code and
  // ends the second reply, adding an empty text. Codes that are not numbers read as 0, and an
  // empty allowed list accepts any code.
  api.Feed("2AB-first\n2ab last\nXYZ-x\nab\n");
  EXPECT_EQ(client.GetResponse({}), 0);
  EXPECT_EQ(client.LastCmdResult().TextCode, "2AB");
  EXPECT_EQ(client.LastCmdResult().Text, (Strings{"first", "last"}));
  EXPECT_EQ(client.GetResponse({}), 0);
  EXPECT_EQ(client.LastCmdResult().Text, (Strings{"x", ""}));
}

TEST_F(TcpConnectionTest, ReplyNotAllowedRaisesWithItsText) {
  api.Feed("530-Login incorrect.\r\n530 Go away\r\n");
  // A code outside the allowed list throws kReplyRefused with the code in Detail and every text
  // line, each followed by CR LF, as the message.
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { client.GetResponse({230, 331}); });
  EXPECT_EQ(e.Detail(), 530);
  EXPECT_EQ(e.Message(), "Login incorrect.\r\nGo away\r\n");
  api.Feed("530 again\r\n");
  // The reply was consumed, so the next one is read normally, and with an empty allowed list even
  // 530 is returned.
  EXPECT_EQ(client.GetResponse({}), 530);
}

TEST_F(TcpConnectionTest, LineLengthLimit) {
  // Exactly 16384 bytes before the LF, the CR counted, are accepted.
  api.Feed(std::string(16383, 'a') + "\r\n" + std::string(16385, 'b') + "\n");
  EXPECT_EQ(client.ReadLn(), std::string(16383, 'a'));
  // The 16385 bytes of b before the LF exceed the limit.
  test::ExpectError<Error>(ErrorCode::kProtocol, [&] { client.ReadLn(); });
}

TEST_F(TcpConnectionTest, SplitActionCutsLongLines) {
  // With maSplit an over-long line comes back in pieces of MaxLineLength instead of raising an
  // error.
  client.MaxLineLength = 4;
  client.maxLineAction = maSplit;
  api.Feed("abcdefg\n");
  EXPECT_EQ(client.ReadLn(), "abcd");
  EXPECT_EQ(client.ReadLn(), "efg");
}

TEST_F(TcpConnectionTest, PeerCloseBeforeWholeLine) {
  api.Feed("220 partial");
  api.FeedClose();
  test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.ReadLn(); });
  // Writing now reports the close; Connected() notices it and closes.
  test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.WriteLn("NOOP"); });
  EventLog log;
  log.Attach(client);
  // Connected() notices the lost connection, reports Disconnected and closes the socket, which
  // openSockets confirms.
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(log.events, (Strings{"status 4 Disconnected."}));
  EXPECT_EQ(api.openSockets, 0);
}

TEST_F(TcpConnectionTest, InterruptedCallsAreRetriedAndShortSendsContinued) {
  // "USER ftpuser\r\n" is 14 bytes, sent in pieces of at most 3, which takes 5 calls (3, 3, 3, 3,
  // 2). The two EINTR failures add 2 retried calls, for 7.
  api.sendErrors = {EINTR, EINTR};
  api.maxSendChunk = 3;
  client.WriteLn("USER ftpuser");
  EXPECT_EQ(api.sent, "USER ftpuser\r\n");
  EXPECT_EQ(api.sendCalls, 2 + 5);
  // EINTR between the pieces of a reply is retried on the read side too.
  api.FeedError(EINTR);
  api.Feed("200 ");
  api.FeedError(EINTR);
  api.Feed("OK\r\n");
  EXPECT_EQ(client.GetResponse({200}), 200);
}

TEST_F(TcpConnectionTest, SendFailureClosesAGoneConnection) {
  api.sendErrors = {ECONNRESET};
  // The reset becomes kConnectionLost with Windows error 10054 in the message, and the connection
  // is closed, so a second write fails again.
  const Error e = test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.WriteLn("NOOP"); });
  EXPECT_EQ(e.Message(), "Socket Error # 10054\r\nConnection reset by peer.");
  EXPECT_FALSE(client.Connected());
  test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.WriteLn("NOOP"); });
}

TEST_F(TcpConnectionTest, AbortWithBufferedBytesReadsAsClose) {
  // Bytes received before the abort are still read: the complete 226 reply is returned, and only
  // the partial "220 x" line fails, as a close.
  api.Feed("226 done\r\n220 x");
  api.FeedError(ECONNABORTED);
  EXPECT_EQ(client.GetResponse({}), 226);
  test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.ReadLn(); });
  EXPECT_FALSE(client.Connected());
}

// How reading a line failed: the error's text and, for a socket's error,
// its Windows socket error code (else 0).
struct ReadFailure {
  std::string message;
  long socketError = 0;
};

// Reads a line, which must fail with an error of `kCode`.
template <ErrorCode kCode>
ReadFailure ReadFails(TcpClient& client) {
  // Detail is the Windows socket error code for a socket's error, and 0 for the other failures.
  const Error error = test::ExpectError<Error>(kCode, [&] { client.ReadLn(); });
  return {error.Message(), error.Detail()};
}

// A line that cannot be read whole: the error's code and text tell why.
struct BrokenLineCase {
  const char* name;
  std::function<void(FakeSocketApi&)> feed;
  // Holding ReadFails instantiated for the expected code lets each case check the error code
  // inside the read, before the message is compared.
  std::function<ReadFailure(TcpClient&)> readLine;  // ReadFails<the code expected>
  const char* message;
  long socketError;  // the Windows socket error code of a socket's error, else 0
};

void PrintTo(const BrokenLineCase& c, std::ostream* os) { *os << c.name; }

class BrokenLineTest : public TcpConnectionTest, public testing::WithParamInterface<BrokenLineCase> {};

TEST_P(BrokenLineTest, RaisesWithTheReason) {
  const BrokenLineCase& c = GetParam();
  c.feed(api);
  const ReadFailure failure = c.readLine(client);
  EXPECT_EQ(failure.message, c.message);
  EXPECT_EQ(failure.socketError, c.socketError);
}

// 40000 bytes with no LF pass the 16384-byte limit. An abort after part of a line reads like a
// graceful close, with no socket code, while a reset carries 10054. Test names come from each
// case's name.
INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenLineTest,
    testing::Values(BrokenLineCase{"OverLongLineWithoutLineFeed",
                                   [](FakeSocketApi& a) { a.Feed(std::string(40000, 'x')); },
                                   ReadFails<ErrorCode::kProtocol>, "Max line length exceeded.", 0},
                    BrokenLineCase{"PeerCloseBeforeWholeLine",
                                   [](FakeSocketApi& a) {
                                     a.Feed("220 partial");
                                     a.FeedClose();
                                   },
                                   ReadFails<ErrorCode::kConnectionLost>, "Connection Closed Gracefully.", 0},
                    BrokenLineCase{"AbortAfterPartOfALine",
                                   [](FakeSocketApi& a) {
                                     a.Feed("220 x");
                                     a.FeedError(ECONNABORTED);
                                   },
                                   ReadFails<ErrorCode::kConnectionLost>, "Connection Closed Gracefully.", 0},
                    BrokenLineCase{"ResetByThePeer", [](FakeSocketApi& a) { a.FeedError(ECONNRESET); },
                                   ReadFails<ErrorCode::kConnectionLost>,
                                   "Socket Error # 10054\r\nConnection reset by peer.", 10054}),
    [](const auto& info) { return std::string(info.param.name); });

struct StreamCase {
  std::size_t bytes;
  Strings work;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.bytes << " bytes"; }

class ReadStreamTest : public TcpConnectionTest, public testing::WithParamInterface<StreamCase> {};

TEST_P(ReadStreamTest, BlocksOfRecvBufferSize) {
  std::string data(GetParam().bytes, '\0');
  // The bytes vary with their position, so a block written in the wrong place or twice changes the
  // output.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  // Deliver in uneven pieces.
  for (std::size_t i = 0; i < data.size(); i += 10007) api.Feed(data.substr(i, 10007));
  api.FeedClose();
  EventLog log;
  log.Attach(client);
  StringOutputStream out;
  client.ReadStream(out);
  EXPECT_EQ(out.Data(), data);
  EXPECT_EQ(log.events, GetParam().work);
}

// A work event follows each full 32768 bytes: 70000 bytes give events at 32768 and 65536, and the
// last 4464 bytes end with "end" alone. 0 and 100 bytes give no work event.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadStreamTest,
                         testing::Values(StreamCase{0, {"begin 0", "end"}}, StreamCase{100, {"begin 0", "end"}},
                                         StreamCase{32768, {"begin 0", "work 32768", "end"}},
                                         StreamCase{70000, {"begin 0", "work 32768", "work 65536", "end"}}));

TEST_F(TcpConnectionTest, ReadStreamCutsTheDestinationAtItsPosition) {
  api.Feed("XY");
  api.FeedClose();
  StringOutputStream dest;
  dest.Write("abcdefghij", 10);
  dest.Seek(3);
  // Reading starts at the stream's position and cuts what was after it: "abc" plus "XY".
  client.ReadStream(dest);
  EXPECT_EQ(dest.Data(), "abcXY");
}

TEST_F(TcpConnectionTest, ReadStreamFailureKeepsWrittenBytesAndEndsWork) {
  // One full block of 32768 bytes plus 5 more, then a reset.
  api.Feed(std::string(32768 + 5, 'z'));
  api.FeedError(ECONNRESET);
  EventLog log;
  log.Attach(client);
  StringOutputStream out;
  EXPECT_EQ(test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.ReadStream(out); }).Detail(), 10054);
  // Only the full block reaches the output; the 5 bytes read before the reset are lost, yet "end"
  // is still logged.
  EXPECT_EQ(out.Data().size(), 32768u);
  EXPECT_EQ(log.events, (Strings{"begin 0", "work 32768", "end"}));
}

TEST_F(TcpConnectionTest, DisconnectAndWritingAfterIt) {
  EventLog log;
  log.Attach(client);
  bool disconnected = false;
  client.OnDisconnected = [&] { disconnected = true; };
  // OnDisconnected is called. A second Disconnect on a closed client still logs both statuses
  // again rather than doing nothing.
  client.Disconnect();
  EXPECT_TRUE(disconnected);
  EXPECT_FALSE(client.Connected());
  client.Disconnect();
  EXPECT_EQ(log.events, (Strings{"status 3 Disconnecting.", "status 4 Disconnected.", "status 3 Disconnecting.",
                                 "status 4 Disconnected."}));
  const Error e = test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { client.WriteLn("NOOP"); });
  // Writing after a disconnect fails with kConnectionLost and the text "Not Connected".
  EXPECT_EQ(e.Message(), "Not Connected");
  EXPECT_EQ(api.openSockets, 0);
}

struct HostCase {
  const char* host;
  Ipv4Address address;
  Strings statuses;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.host; }

class HostResolutionTest : public testing::TestWithParam<HostCase> {};

TEST_P(HostResolutionTest, ResolvesAndReports) {
  FakeSocketApi api;
  // This name is made known only to the fake's name table; 0x0A000005 is 10.0.0.5.
  api.names["ftp.example.test"] = 0x0A000005;
  TcpClient client(api);
  EventLog log;
  log.Attach(client);
  client.Host = GetParam().host;
  client.Port = 2121;
  client.Connect();
  EXPECT_EQ(api.connectedTo, GetParam().address);
  EXPECT_EQ(api.connectedPort, 2121);
  EXPECT_EQ(log.events, GetParam().statuses);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostResolutionTest,
    testing::Values(HostCase{"LocalHost",
                             0x7F000001,
                             {"status 0 Resolving hostname LocalHost.", "status 1 Connecting to 127.0.0.1.",
                              "status 2 Connected."}},
                    HostCase{"10.1.2.3", 0x0A010203, {"status 1 Connecting to 10.1.2.3.", "status 2 Connected."}},
                    HostCase{"ftp.example.test",
                             0x0A000005,
                             {"status 0 Resolving hostname ftp.example.test.", "status 1 Connecting to 10.0.0.5.",
                              "status 2 Connected."}}));

TEST(TcpClientErrors, UnknownHostAndNoSocket) {
  FakeSocketApi api;
  TcpClient client(api);
  client.Host = "1.2.3.256";  // not four numbers of 0 to 255: looked up
  // Looking up a name the fake does not know fails with 11001, and no socket stays open.
  EXPECT_EQ(test::ExpectError<Error>([&] { client.Connect(); }).Message(), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(api.openSockets, 0);
  EXPECT_FALSE(client.Connected());
  // A failure to open a socket raises kConnectionRefused with its own text instead of a socket
  // error number.
  api.openError = EMFILE;
  EXPECT_EQ(test::ExpectError<Error>(ErrorCode::kConnectionRefused, [&] { client.Connect(); }).Message(),
            "Cannot allocate socket.");
}

TEST(TcpClientReal, RefusedConnection) {
  TcpClient client;
  client.Host = "127.0.0.1";
  client.Port = test::UnusedPort();
  EventLog log;
  log.Attach(client);
  // The Connecting status comes before the refusal, and Connected is never reported.
  const Error e = test::ExpectError<Error>([&] { client.Connect(); });
  EXPECT_EQ(e.Detail(), 10061);
  EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(log.events, (Strings{"status 1 Connecting to 127.0.0.1."}));
  EXPECT_FALSE(client.Connected());
}

TEST(TcpClientReal, AlreadyConnectedAndLiveCount) {
  const int before = TcpConnection::LiveConnectionCount();
  test::ScriptedPeer peer([](test::ScriptedPeer::Session& s) {
    s.Reply("220 hello");
    // ReadLine returns only when the client closes or the timeout passes, which lets the script
    // end and the thread be joined.
    s.control.ReadLine();  // until the client closes
  });
  {
    TcpClient client;
    // The count rises when the client is built, before Connect is called.
    EXPECT_EQ(TcpConnection::LiveConnectionCount(), before + 1);
    client.Host = "localhost";
    client.Port = peer.Port();
    client.Connect();
    EXPECT_TRUE(client.Connected());
    // A second Connect on a connected client raises kProtocol and leaves the first connection
    // usable, as the 220 read next shows.
    const Error e = test::ExpectError<Error>(ErrorCode::kProtocol, [&] { client.Connect(); });
    EXPECT_EQ(e.Message(), "Already connected.");
    EXPECT_EQ(client.GetResponse({220}), 220);
    client.Disconnect();
  }
  // The count is checked only after the client has gone out of scope and the peer's thread has
  // ended.
  peer.Join();
  EXPECT_EQ(TcpConnection::LiveConnectionCount(), before);
}

}  // namespace
}  // namespace vanta
