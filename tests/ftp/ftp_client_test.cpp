/*
 * Tests the FTP client against a scripted server on a local socket. Each test scripts the server's
 * side of the control connection (and of a passive data connection when needed) and drives
 * FtpClient through Connect, commands and transfers. It then checks the results, the thrown
 * Error's code and message, the notifications EventLog recorded, and whether the session is still
 * connected. Parameterised suites cover a login refused at each step, PASV reply parsing, and the
 * ways a server can end a transfer the client broke off.
 */
#include "ftp/ftp_client.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "ftp/byte_stream.h"
#include "ftp/network_errors.h"
#include "platform/windows_1252_literal.h"
#include "tests/ftp/event_log.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/expect_error.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using test::EventLog;
using test::ScriptedPeer;
using Session = ScriptedPeer::Session;
using Strings = std::vector<std::string>;

// Called before Connect: the "u"/"p" credentials here are what the scripts expect in "USER u" and
// "PASS p", and passive mode is what the transfers rely on.
void Prepare(FtpClient& ftp, const ScriptedPeer& peer) {
  ftp.Host = "127.0.0.1";
  ftp.Port = peer.Port();
  ftp.Username = "u";
  ftp.Password = "p";
  ftp.Passive = true;
}

TEST(FtpClient, ConnectLogsInWithStatuses) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    // The trailing ReadLine keeps the server side open until the client closes the control
    // connection, as in the other scripts.
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  EventLog log;
  log.Attach(ftp);
  ftp.Connect(true);
  EXPECT_TRUE(ftp.Connected());
  EXPECT_EQ(ftp.Greeting().Text, Strings{"Scripted server"});
  EXPECT_EQ(ftp.LoginMsg().NumericCode, 230);
  EXPECT_EQ(ftp.SystemDesc(), "UNIX Type: L8");
  // EventLog prints each status as its numeric ConnectionStatus value followed by its text; the
  // log is attached before Connect so the connect statuses are captured.
  EXPECT_EQ(log.events,
            (Strings{"status 1 Connecting to 127.0.0.1.", "status 2 Connected.", "status 7 Connection established"}));
  ftp.Disconnect();
  EXPECT_FALSE(ftp.Connected());
}

// A reply refused at each step of the login: the error carries the server's
// text and the connection is closed.
struct RefusalCase {
  // The script replays the normal replies for every step before this one and the refused reply at
  // it.
  int step;  // 0 greeting, 1 USER, 2 PASS, 3 TYPE, 4 SYST
  const char* reply;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.reply; }

class FtpConnectRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(FtpConnectRefused, ClosesAndRaises) {
  // Copied so the server script owns its own case.
  const RefusalCase c = GetParam();
  ScriptedPeer peer([c](Session& s) {
    const char* normal[] = {"220 hi", "331 pw", "230 ok", "200 ok", "215 UNIX"};
    const char* commands[] = {"USER u", "PASS p", "TYPE I", "SYST"};
    // For step 2: the server replies "220 hi", expects "USER u", replies "331 pw", expects "PASS
    // p", then replies "530 Login incorrect.".
    for (int step = 0; step <= c.step; ++step) {
      if (step > 0) s.Expect(commands[step - 1]);
      s.Reply(step == c.step ? c.reply : normal[step]);
    }
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  EventLog log;
  log.Attach(ftp);
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.Connect(true); });
  // The message is the server's text without the reply code, still ending in CRLF.
  EXPECT_EQ(e.Message(), c.message);
  ASSERT_GE(log.events.size(), 2u);
  // The last two statuses show that the refusal closed the connection before the error reached the
  // caller.
  EXPECT_EQ(log.events[log.events.size() - 2], "status 3 Disconnecting.");
  EXPECT_EQ(log.events.back(), "status 4 Disconnected.");
  EXPECT_FALSE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(Steps, FtpConnectRefused,
                         testing::Values(RefusalCase{0, "421 Too many users", "Too many users\r\n"},
                                         RefusalCase{1, "530 Not allowed", "Not allowed\r\n"},
                                         RefusalCase{2, "530 Login incorrect.", "Login incorrect.\r\n"},
                                         RefusalCase{3, "504 No binary", "No binary\r\n"},
                                         RefusalCase{4, "502 No SYST", "No SYST\r\n"}));

// A 230 reply to USER ends the login without PASS, and a refused SYST leaves the system
// description as "Unknown" instead of failing Connect.
TEST(FtpClient, UserAcceptedWithoutPasswordAndUnknownSystem) {
  ScriptedPeer peer([](Session& s) {
    s.Reply("220 hi");
    s.Expect("USER u");
    s.Reply("230 No password needed");
    s.Expect("TYPE I");
    s.Reply("200 ok");
    s.Expect("SYST");
    s.Reply("500 What?");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  EXPECT_EQ(ftp.SystemDesc(), "Unknown");
  EXPECT_EQ(ftp.LoginMsg().Text, Strings{"No password needed"});
}

TEST(FtpClient, AlreadyConnectedClosesTheSession) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  // A second Connect both raises and closes the session that was open.
  const Error e = test::ExpectError<Error>(ErrorCode::kProtocol, [&] { ftp.Connect(true); });
  EXPECT_EQ(e.Message(), "Already connected.");
  EXPECT_FALSE(ftp.Connected());
}

TEST(FtpClient, SizeTypeAndDirectories) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.Expect("SIZE missing.rar");
    s.Reply("550 No such file");
    s.Expect("SIZE a.rar");
    s.Reply("213 1234");
    s.Expect("SIZE huge.rar");
    s.Reply("213 3000000000");
    s.Expect("TYPE A");
    s.Reply("200 ASCII");
    s.Expect("CWD lumo");
    s.Reply("250 ok");
    s.Expect("CDUP");
    s.Reply("200 ok");
    s.Expect("CWD nowhere");
    s.Reply("550 nowhere: No such directory");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  EXPECT_EQ(ftp.Size("missing.rar"), -1);
  EXPECT_EQ(ftp.Size("a.rar"), 1234);
  // A size past 2147483647 reads as -1, the same as a missing file.
  EXPECT_EQ(ftp.Size("huge.rar"), -1);
  // The login already sent TYPE I, so ftBinary sends nothing; otherwise the script, which expects
  // "TYPE A" next, would be out of step.
  ftp.SetTransferType(ftBinary);  // unchanged: nothing is sent
  ftp.SetTransferType(ftASCII);
  ftp.ChangeDir("lumo");
  ftp.ChangeDirUp();
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.ChangeDir("nowhere"); });
  EXPECT_EQ(e.Message(), "nowhere: No such directory\r\n");
  EXPECT_TRUE(ftp.Connected());
}

TEST(FtpClient, OverLongReplyLine) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.Expect("SIZE a");
    s.Reply("213 " + std::string(20000, '9'));
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  // A 20000-digit reply line fails as a protocol error instead of being read whole.
  test::ExpectError<Error>(ErrorCode::kProtocol, [&] { ftp.Size("a"); });
}

struct PasvCase {
  const char* line;
  const char* host;
  int port;
};

void PrintTo(const PasvCase& c, std::ostream* os) { *os << c.host << ":" << c.port; }

class PassiveReplyTest : public testing::TestWithParam<PasvCase> {};

TEST_P(PassiveReplyTest, Parses) {
  const PassiveAddress a = ParsePassiveReply(GetParam().line);
  EXPECT_EQ(a.Host, GetParam().host);
  EXPECT_EQ(a.Port, GetParam().port);
}

// The port is the fifth number times 256 plus the sixth: 4,1 gives 1025 and 195,80 gives 49920 +
// 80 = 50000; numbers that give no 16-bit port yield -1.
INSTANTIATE_TEST_SUITE_P(Replies, PassiveReplyTest,
                         testing::Values(PasvCase{"Entering Passive Mode 10,0,0,1,4,1", "10.0.0.1", 1025},
                                         PasvCase{"Entering Passive Mode (127,0,0,1,195,80).", "127.0.0.1", 50000},
                                         PasvCase{"  Entering Passive Mode (1,2,3,4,0,21)  ", "1.2.3.4", 21},
                                         PasvCase{"Entering Passive Mode (1,2,3,4,255,255)", "1.2.3.4", 65535},
                                         PasvCase{"Entering Passive Mode (1,2,3,4,256,0)", "1.2.3.4", -1},
                                         PasvCase{"Entering Passive Mode (1,2,3,4,0,-1)", "1.2.3.4", -1},
                                         PasvCase{"Entering Passive Mode (1,2,3,4,177777770,0)", "1.2.3.4", -1}));

TEST(PassiveReply, FieldThatIsNotANumber) {
  const Error e =
      test::ExpectError<Error>(ErrorCode::kOther, [&] { ParsePassiveReply("Entering Passive Mode (127,0,0,1,x1,4)"); });
  // A field that is not a number raises kOther, with the field quoted in the message.
  EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
}

// The data connection goes to the control connection's peer, whatever host
// the PASV reply names; the listing of a transfer that the server aborts
// (426, then 226) is kept without an error.
TEST(FtpTransfer, AbortedListKeepsDataAndGoesToControlPeer) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.Expect("PASV");
    std::string reply = s.PassiveReply("127,1,2,3");
    // Without brackets: the numbers follow the last blank.
    reply = "227 Entering Passive Mode " + reply.substr(reply.find('(') + 1);
    reply = reply.substr(0, reply.find(')')) + "\r\n";
    s.control.Send(reply);
    test::PeerSocket data = s.AcceptData();
    s.Expect("LIST");
    s.Reply("150 Here it comes");
    // The second line has no line ending and is still kept as an entry.
    data.Send("-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 a.rar\r\n-rw-r--r-- 1 ftp ftp 4 Mar 5 14:07 b");
    data.Close();
    s.Reply("426 Connection closed; transfer aborted.");
    s.Reply("226 Closing");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  EventLog log;
  log.Attach(ftp);
  // Seeded with "stale" to show that List replaces the caller's list rather than appending to it.
  Strings memo{"stale"};
  ftp.List(&memo, "", true);
  EXPECT_EQ(memo, (Strings{"-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 a.rar", "-rw-r--r-- 1 ftp ftp 4 Mar 5 14:07 b"}));
  EXPECT_EQ(ftp.ListResult(), memo);
  // "begin 0" is logged with no size known; the 426 reply adds "Transfer aborted" after "Transfer
  // complete" without raising.
  EXPECT_EQ(log.events, (Strings{"status 6 Starting FTP transfer", "begin 0", "end", "status 7 Transfer complete",
                                 "status 8 Transfer aborted"}));
  ASSERT_EQ(ftp.DirectoryListing().Count(), 2);
  EXPECT_EQ(ftp.DirectoryListing().Items(1).FileName, "b");
}

// A PASV reply whose numbers give no TCP port fails the transfer with 10049
// instead of connecting to a port folded into the range.
TEST(FtpTransfer, PassivePortOutsideTheRangeIsRefused) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.Expect("PASV");
    // 177777770 gives no 16-bit port, so the client fails with socket error 10049 instead of
    // opening a data connection.
    s.Reply("227 Entering Passive Mode (127,0,0,1,177777770,0)");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  Strings memo;
  const Error e = test::ExpectError<Error>([&] { ftp.List(&memo, "", true); });
  EXPECT_EQ(e.Detail(), 10049);
  EXPECT_STREQ(e.what(), "Socket Error # 10049\r\nCannot assign requested address.");
}

TEST(FtpTransfer, RefusedListLeavesThePreviousListing) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    {
      test::PeerSocket data = s.OpenPassiveData();
      s.Expect("LIST");
      s.Reply("150 ok");
      data.Send("-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 a.rar\n");
    }
    s.Reply("226 done");
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("LIST");
    s.Reply("550 Permission denied");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  Strings memo;
  ftp.List(&memo, "", true);
  // The address is kept to show that the failed second List does not replace the listing object.
  const ListingItems* listing = &ftp.DirectoryListing();
  ASSERT_EQ(listing->Count(), 1);
  EventLog log;
  log.Attach(ftp);
  Strings second{"kept"};
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.List(&second, "", true); });
  EXPECT_EQ(e.Message(), "Permission denied\r\n");
  EXPECT_EQ(second, Strings{"kept"});
  EXPECT_EQ(ftp.ListResult(), Strings{"-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 a.rar"});
  EXPECT_EQ(&ftp.DirectoryListing(), listing);
  // A LIST refused before any data arrives logs only the start and complete statuses, with no work
  // events.
  EXPECT_EQ(log.events, (Strings{"status 6 Starting FTP transfer", "status 7 Transfer complete"}));
}

class FtpGetTest : public testing::Test {
 protected:
  // Declared before cwd because cwd is built from dir.path(); each Get test runs in a fresh
  // temporary current directory.
  test::TempDir dir;
  test::ScopedCurrentDir cwd{dir.path()};
};

TEST_F(FtpGetTest, MissingRemoteFileRaisesTheReply) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("RETR a.rar");
    s.Reply("550 a.rar: No such file or directory.");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  EventLog log;
  log.Attach(ftp);
  StringOutputStream dest;
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.Get("a.rar", dest); });
  EXPECT_EQ(e.Message(), "a.rar: No such file or directory.\r\n");
  EXPECT_EQ(dest.Data(), "");
  EXPECT_EQ(log.events, (Strings{"status 6 Starting FTP transfer", "status 7 Transfer complete"}));
  EXPECT_TRUE(ftp.Connected());
}

TEST_F(FtpGetTest, ConnectionClosedMidTransferKeepsWhatArrived) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("RETR big.rar");
    s.Reply("150 Opening");
    data.Send(std::string(40000, 'q'));
    data.Close();
    // Closing control without a final reply gives kConnectionLost and leaves the client
    // disconnected.
    s.control.Close();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  EventLog log;
  log.Attach(ftp);
  StringOutputStream dest;
  test::ExpectError<Error>(ErrorCode::kConnectionLost, [&] { ftp.Get("big.rar", dest); });
  // All 40000 bytes reach the destination, although the log shows a single work notification of
  // 32768.
  EXPECT_EQ(dest.Data(), std::string(40000, 'q'));
  EXPECT_EQ(log.events,
            (Strings{"status 6 Starting FTP transfer", "begin 0", "work 32768", "end", "status 7 Transfer complete"}));
  EXPECT_FALSE(ftp.Connected());
}

// A destination that fails like a full disk.
class FailingOutputStream : public StringOutputStream {
 public:
  // Throws on the first write, so Get fails with kFileSystem while the data connection still has
  // bytes to send.
  void Write(const char*, std::size_t) override { throw FileWriteError("disk full", ENOSPC); }
};

// However the server ends a transfer that the client broke off (226, 426
// alone, 426 and then 226), the next command reads its own reply, not the
// transfer's: after 426 a second reply is awaited briefly, and NOOP's reply
// shows where the transfer's replies end.
struct BrokenOffEnd {
  const char* name;
  std::vector<const char*> replies;
  bool answersNoop;
};

void PrintTo(const BrokenOffEnd& c, std::ostream* os) { *os << c.name; }

class FtpBrokenOffTest : public FtpGetTest, public testing::WithParamInterface<BrokenOffEnd> {};

TEST_P(FtpBrokenOffTest, FailedDataPhaseLeavesTheRepliesInStep) {
  const BrokenOffEnd& c = GetParam();
  ScriptedPeer peer([&c](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("RETR a.rar");
    s.Reply("150 Opening");
    data.Send(std::string(40000, 'q'));
    // The server sends its ending replies only once the client has dropped the data connection
    // after the failed write.
    data.ReadLine();  // until the client drops the data connection
    for (const char* reply : c.replies) s.Reply(reply);
    // Only "AbortedAlone" answers NOOP: after the lone 426 the client waits briefly for a second
    // reply, none arrives, and it sends NOOP to find where the transfer's replies end. In the
    // other two cases no NOOP is expected.
    if (c.answersNoop) {
      s.Expect("NOOP");
      s.Reply("200 NOOP ok");
    }
    s.Expect("SIZE b.rar");
    s.Reply("213 77");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  FailingOutputStream dest;
  test::ExpectError<Error>(ErrorCode::kFileSystem, [&] { ftp.Get("a.rar", dest); });
  // 77 comes only from the SIZE reply, so this proves that no leftover transfer reply was read in
  // its place.
  EXPECT_EQ(ftp.Size("b.rar"), 77);
  EXPECT_TRUE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FtpBrokenOffTest,
    testing::Values(BrokenOffEnd{"Complete", {"226 Transfer complete."}, false},
                    BrokenOffEnd{"AbortedAlone", {"426 Connection closed; transfer aborted."}, true},
                    BrokenOffEnd{"AbortedThenClosing",
                                 {"426 Connection closed; transfer aborted.", "226 Abort successful"},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpGetTest, AnUncreatableFileIsNamedWithTheSystemsReason) {
  // The folder does not exist, so creation fails; the message adds the system's own reason, and
  // Detail holds ENOENT.
  const Error e = test::ExpectError<Error>(
      ErrorCode::kFileSystem, [&] { FileOutputStream::Create(RealFileSystem(), ".\\no\\such\\folder\\a.rar"); });
  EXPECT_EQ(
      e.Message(),
      "Cannot create file \".\\no\\such\\folder\\a.rar\". O sistema não pode encontrar o caminho especificado."_cp1252);
  EXPECT_EQ(e.Code(), ErrorCode::kFileSystem);
  EXPECT_EQ(e.Detail(), ENOENT);
}

TEST_F(FtpGetTest, ActiveModeIsRefused) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  // Turned off after Connect; Get then raises kProtocol before any data phase, logging only the
  // start and complete statuses.
  ftp.Passive = false;
  EventLog log;
  log.Attach(ftp);
  StringOutputStream out;
  test::ExpectError<Error>(ErrorCode::kProtocol, [&] { ftp.Get("a.rar", out); });
  EXPECT_EQ(log.events, (Strings{"status 6 Starting FTP transfer", "status 7 Transfer complete"}));
}

}  // namespace
}  // namespace vanta
