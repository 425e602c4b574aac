/*
 * Checks that RaiseSocketError turns a host errno into an error carrying the matching Windows
 * Sockets number in Detail. Its message is "Socket Error # " with the number, CR LF and a text for
 * that number. SocketErrorMessage builds the same text from a number directly; a number with no
 * known text gets only the header and the CR LF.
 */
#include "ftp/socket_errors.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "ftp/network_errors.h"
#include "tests/support/expect_error.h"

namespace vanta {
namespace {

struct ErrnoCase {
  int hostErrno;
  int number;
  const char* message;
};

// Names each case in gtest output by its Windows number.
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << "error" << c.number; }

class SocketErrorTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(SocketErrorTest, HostErrorReadsAsWindowsSocketsError) {
  const ErrnoCase& c = GetParam();
  const Error e = test::ExpectError<Error>([&] { RaiseSocketError(c.hostErrno); });
  EXPECT_EQ(e.Detail(), c.number);
  // The texts differ in their endings: some end with a period, EAGAIN's with a period and a blank,
  // ENOTEMPTY's with neither.
  EXPECT_EQ(e.Message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SocketErrorTest,
    testing::Values(ErrnoCase{ECONNREFUSED, 10061, "Socket Error # 10061\r\nConnection refused."},
                    ErrnoCase{ECONNRESET, 10054, "Socket Error # 10054\r\nConnection reset by peer."},
                    ErrnoCase{ETIMEDOUT, 10060, "Socket Error # 10060\r\nConnection timed out."},
                    ErrnoCase{EAGAIN, 10035, "Socket Error # 10035\r\nOperation would block. "},
                    ErrnoCase{EPIPE, 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
                    ErrnoCase{ENOTEMPTY, 10066, "Socket Error # 10066\r\nDirectory not empty"},
                    ErrnoCase{EHOSTUNREACH, 10065, "Socket Error # 10065\r\nNo route to host."}));

TEST(SocketErrorText, NumbersOutsideTheTableHaveNoText) {
  // 11001 still gets a text, while 12345 gets only the header and the CR LF.
  EXPECT_EQ(SocketErrorMessage(11001), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(SocketErrorMessage(12345), "Socket Error # 12345\r\n");
}

}  // namespace
}  // namespace vanta
