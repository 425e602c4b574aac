// The bounds of what the FTP client takes from a server: no more bytes than
// a transfer may bring, listings within their limits, transfers at a least
// rate, and a host-name lookup that ends within the connect limit. Each is
// shown against the tests' scripted server (or a socket layer whose lookup
// never answers), and the session afterwards is in step or closed.
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ftp/byte_stream.h"
#include "ftp/ftp_client.h"
#include "ftp/host_lookup.h"
#include "ftp/minimum_rate.h"
#include "ftp/network_errors.h"
#include "platform/windows_1252_literal.h"
#include "tests/ftp/fake_socket_api.h"
#include "tests/ftp/scripted_peer.h"
#include "tests/support/expect_error.h"

namespace vanta {
namespace {

using test::ScriptedPeer;
using Session = ScriptedPeer::Session;
using Strings = std::vector<std::string>;

void Prepare(FtpClient& ftp, const ScriptedPeer& peer, int readTimeoutMs = 2000) {
  ftp.Host = "127.0.0.1";
  ftp.Port = peer.Port();
  ftp.Username = "u";
  ftp.Password = "p";
  ftp.Passive = true;
  ftp.ReadTimeout = std::chrono::milliseconds(readTimeoutMs);
}

// Records the largest amount it ever held.
class HighWaterStream : public StringOutputStream {
 public:
  void Write(const char* data, std::size_t size) override {
    StringOutputStream::Write(data, size);
    most = std::max(most, Data().size());
  }
  std::size_t most = 0;
};

// A server that announces 79 bytes and sends 4 MiB more: the transfer stops
// at the first write past the limit, nothing past it reaches the
// destination, and the next command gets its own reply.
TEST(FtpTransferLimit, StopsAtTheFirstBlockPastTheLimitAndStaysInStep) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("RETR Tecelo.rar");
    s.Reply("150 Opening");
    data.Send(std::string(79 + 4 * 1024 * 1024, 'x'));  // returns once the client is gone
    data.Close();
    s.Reply("426 Connection closed; transfer aborted.");
    s.Expect("NOOP");
    s.Reply("200 NOOP ok");
    s.Expect("SIZE b.rar");
    s.Reply("213 5");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.Connect(true);
  HighWaterStream received;
  LimitedOutputStream bounded(received, 79);
  const Error e = test::ExpectError<Error>(ErrorCode::kStreamLimit, [&] { ftp.Get("Tecelo.rar", bounded); });
  EXPECT_EQ(e.Detail(), 79);
  EXPECT_LE(received.most, 79u);
  EXPECT_EQ(ftp.Size("b.rar"), 5);
  EXPECT_TRUE(ftp.Connected());
}

// Listings up to the limits are read whole; one byte or one line more
// fails with the limit named, leaves the previous listing, and the session
// goes on in step.
struct ListingLimitCase {
  const char* name;
  std::int64_t maxBytes;
  std::size_t maxLines;
  std::string listing;
  const char* error;  // none: the listing is read
};

void PrintTo(const ListingLimitCase& c, std::ostream* os) { *os << c.name; }

class FtpListingLimitTest : public testing::TestWithParam<ListingLimitCase> {};

const std::string kLine = "-rw-r--r-- 1 ftp ftp 3 Mar 5 14:07 a.rar\r\n";  // 42 bytes

TEST_P(FtpListingLimitTest, ReadsUpToTheLimitAndNoFurther) {
  const ListingLimitCase& c = GetParam();
  ScriptedPeer peer([&c](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("LIST");
    s.Reply("150 Here it comes");
    data.Send(c.listing);
    data.Close();
    s.Reply("226 Done");
    s.Expect("NOOP");
    s.Reply("200 NOOP ok");
    s.control.ReadLine();
  });
  FtpClient ftp;
  Prepare(ftp, peer);
  ftp.ListingMaxBytes = c.maxBytes;
  ftp.ListingMaxLines = c.maxLines;
  ftp.Connect(true);
  if (c.error == nullptr) {
    ftp.List(nullptr, "", true);
    EXPECT_EQ(ftp.ListResult().size(), c.listing.size() / kLine.size());
  } else {
    const Error e = test::ExpectError<Error>([&] { ftp.List(nullptr, "", true); });
    EXPECT_STREQ(e.what(), c.error);
    EXPECT_TRUE(ftp.ListResult().empty());
  }
  EXPECT_EQ(ftp.SendCmd("NOOP", {200}), 200);
}

std::string Lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += kLine;
  return text;
}

INSTANTIATE_TEST_SUITE_P(Limits, FtpListingLimitTest,
                         testing::Values(ListingLimitCase{"BytesJustUnder", 84, 100, Lines(2), nullptr},
                                         ListingLimitCase{"BytesOver", 83, 100, Lines(2),
                                                          "A listagem do servidor passou do limite de 83 bytes."},
                                         ListingLimitCase{"LinesJustUnder", 1 << 20, 3, Lines(3), nullptr},
                                         ListingLimitCase{"LinesOver", 1 << 20, 3, Lines(4),
                                                          "A listagem do servidor passou do limite de 3 linhas."},
                                         // Line breaks alone are lines too: the count is not fooled by them.
                                         ListingLimitCase{"EmptyLinesOver", 1 << 20, 3, "\n\n\n\n",
                                                          "A listagem do servidor passou do limite de 3 linhas."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines end at LF (a CR before it is dropped); a lone CR or a NUL stays in
// its line, so that no entry is cut short, split or lost.
TEST(SplitTextLines, OnlyLineFeedsEndLines) {
  EXPECT_EQ(SplitTextLines("a\r\nb\nc"), (Strings{"a", "b", "c"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\n"), (Strings{"a", ""}));
  EXPECT_EQ(SplitTextLines(std::string("x\ry\r\nn\0z\n", 9)), (Strings{"x\ry", std::string("n\0z", 3)}));
  EXPECT_EQ(SplitTextLines("a\rb\r\r\n"), (Strings{"a\rb\r"}));
  EXPECT_TRUE(SplitTextLines("").empty());
}

// The least rate, counted in windows on a clock of the test's own.
struct RateStep {
  int atMs;
  std::size_t bytes;
};

struct RateCase {
  const char* name;
  std::uint32_t minimum;
  std::vector<RateStep> steps;
  const char* error;  // none: the steps pass
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class MinimumRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(MinimumRateTest, FailsAWindowBelowTheRate) {
  const RateCase& c = GetParam();
  auto now = MinimumRate::Clock::time_point{};
  MinimumRate rate(c.minimum, std::chrono::seconds(1), [&now] { return now; });
  const auto receive = [&] {
    for (const RateStep& step : c.steps) {
      now = MinimumRate::Clock::time_point{} + std::chrono::milliseconds(step.atMs);
      rate.Received(step.bytes);
    }
  };
  if (c.error == nullptr) {
    receive();
  } else {
    EXPECT_STREQ(test::ExpectError<Error>(ErrorCode::kTimeLimit, receive).what(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MinimumRateTest,
    testing::Values(RateCase{"FastEnough", 1024, {{500, 600}, {1000, 424}, {1500, 1}, {2000, 1023}}, nullptr},
                    RateCase{"OneByteEveryTwoSeconds",
                             1024,
                             {{0, 1}, {2000, 1}},
                             "o servidor enviou 1 bytes/s, abaixo do mínimo de 1024 bytes/s."_cp1252},
                    RateCase{"ShortOfTheSecondWindow",
                             1024,
                             {{1000, 5000}, {2000, 12}},
                             "o servidor enviou 12 bytes/s, abaixo do mínimo de 1024 bytes/s."_cp1252},
                    // A window that ran long is judged over the time it lasted.
                    RateCase{"LongWindow",
                             1000,
                             {{3000, 2999}},
                             "o servidor enviou 999 bytes/s, abaixo do mínimo de 1000 bytes/s."_cp1252},
                    RateCase{"PartWindowIsNotJudged", 1024, {{999, 0}}, nullptr},
                    RateCase{"ZeroAcceptsAnyRate", 0, {{5000, 1}, {10000, 1}}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that keeps a transfer alive with a byte every 100 ms: the
// transfer fails as a stall does, with the rate in the message, and the
// session is closed (its replies cannot be trusted to be in step).
TEST(FtpMinimumRate, ATrickleEndsTheTransferAndTheSession) {
  ScriptedPeer peer([](Session& s) {
    s.GreetAndLogIn();
    test::PeerSocket data = s.OpenPassiveData();
    s.Expect("RETR Tecelo.rar");
    s.Reply("150 Opening");
    for (int i = 0; i < 100 && data.Send("x"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.control.ReadLine();  // until the client closes
  });
  FtpClient ftp;
  Prepare(ftp, peer, 500);
  ftp.MinRateBytesPerSecond = 1024;
  ftp.Connect(true);
  StringOutputStream dest;
  const Error e = test::ExpectError<Error>(ErrorCode::kTimeLimit, [&] { ftp.Get("Tecelo.rar", dest); });
  const std::string message = e.what();
  EXPECT_EQ(message.rfind("o servidor enviou ", 0), 0u) << message;
  EXPECT_NE(message.find(" bytes/s, abaixo do mínimo de 1024 bytes/s."_cp1252), std::string::npos) << message;
  EXPECT_FALSE(ftp.Connected());
}

// A lookup answers, does not know the name, or does not answer in time: the
// caller's wait ends by its deadline in every case, with the keep-alive
// running meanwhile.
TEST(HostLookup, EndsByTheDeadline) {
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(300); };
  Ipv4Address address = 0;
  EXPECT_EQ(LookUpWithin([] { return std::optional<Ipv4Address>(0x0A000001); }, soon(), {}, &address),
            LookupResult::kFound);
  EXPECT_EQ(address, 0x0A000001u);
  EXPECT_EQ(LookUpWithin([] { return std::optional<Ipv4Address>(); }, soon(), {}, &address), LookupResult::kUnknown);

  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  int keepAlives = 0;
  EXPECT_EQ(LookUpWithin(
                [released] {
                  released.wait();
                  return std::optional<Ipv4Address>(1);
                },
                soon(), [&keepAlives] { ++keepAlives; }, &address),
            LookupResult::kTimedOut);
  EXPECT_GE(keepAlives, 1);
  release->set_value();  // the abandoned lookup ends on its own
}

// A name server that never answers: the connect limit ends the lookup, with
// the connect limit's message, and no socket stays open.
class SilentResolverApi : public test::FakeSocketApi {
 public:
  ~SilentResolverApi() override { release_->set_value(); }
  LookupResult ResolveWithin(const std::string&, Ipv4Address* address, Deadline deadline,
                             const std::function<void()>& keepAlive) override {
    std::shared_future<void> released = released_;
    return LookUpWithin(
        [released] {
          released.wait();
          return std::optional<Ipv4Address>();
        },
        deadline, keepAlive, address);
  }

 private:
  std::shared_ptr<std::promise<void>> release_ = std::make_shared<std::promise<void>>();
  std::shared_future<void> released_ = release_->get_future().share();
};

TEST(HostLookup, UnansweredLookupEndsWithinTheConnectLimit) {
  SilentResolverApi api;
  FtpClient ftp(api);
  ftp.Host = "ftp.example.test";
  ftp.ConnectTimeout = std::chrono::milliseconds(300);
  const Error e = test::ExpectError<Error>(ErrorCode::kTimeLimit, [&] { ftp.Connect(true); });
  EXPECT_STREQ(e.what(), "Não foi possível conectar ao servidor FTP em 1 segundo."_cp1252);
  EXPECT_EQ(api.openSockets, 0);
  EXPECT_FALSE(ftp.Connected());
}

}  // namespace
}  // namespace vanta
