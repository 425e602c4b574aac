// The client against a real FTP server (pyftpdlib) on loopback.
#include <sys/time.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ftp/byte_stream.h"
#include "ftp/ftp_client.h"
#include "ftp/network_errors.h"
#include "tests/ftp/event_log.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/expect_error.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

using Strings = std::vector<std::string>;

// Reads the whole file in binary mode, so the bytes come back exactly as written, with no
// line-ending translation.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Remote {
  const char* name;
  std::size_t size;
};
// The sizes cover the block edges for a 32768-byte block: none at all, exactly one block, two
// whole blocks plus 4464 bytes, and many blocks plus 123.
constexpr Remote kFiles[] = {
    {"empty.bin", 0}, {"b32k.bin", 32768}, {"b70k.bin", 70000}, {"big.bin", 5 * 1024 * 1024 + 123}};

class FtpServerTest : public testing::Test {
 protected:
  // Builds one remote tree and one server for the whole suite. "matriz" is created empty so that a
  // listing with no items can be checked.
  static void SetUpTestSuite() {
    remote_ = new test::TempDir;
    for (const Remote& f : kFiles) remote_->Write("lumo/grupex/" + std::string(f.name), test::BytePattern(f.size));
    std::filesystem::create_directories(remote_->path() / "lumo" / "matriz");
    // A modification time of yesterday, 13:45:20 local time.
    std::time_t t = std::time(nullptr) - 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 20;
    // mktime normalises the fields in `tm`, so `stampParts_` holds the same local date that
    // `stamp_` encodes.
    stamp_ = std::mktime(&tm);
    stampParts_ = tm;
    // Sets both the access and the modification time to the stamp, with zero microseconds. Only
    // b70k.bin gets this stamp.
    const timeval times[2] = {{stamp_, 0}, {stamp_, 0}};
    ::utimes((remote_->path() / "lumo/grupex/b70k.bin").c_str(), times);
    server_ = new test::FtpServer(remote_->path());
  }
  // The server is deleted before the directory it serves.
  static void TearDownTestSuite() {
    delete server_;
    delete remote_;
  }

  void SetUp() override {
    ftp.Host = server_->Host();
    ftp.Port = server_->Port();
    ftp.Username = server_->User();
    ftp.Password = server_->Password();
    ftp.Passive = true;
  }

  static test::TempDir* remote_;
  static test::FtpServer* server_;
  static std::time_t stamp_;
  static std::tm stampParts_;
  // `local` must be declared before `cwd`: `cwd` is built from `local.path()`, and it is destroyed
  // first, so the working directory is restored before the folder is removed.
  test::TempDir local;
  test::ScopedCurrentDir cwd{local.path()};
  FtpClient ftp;
};

test::TempDir* FtpServerTest::remote_ = nullptr;
test::FtpServer* FtpServerTest::server_ = nullptr;
std::time_t FtpServerTest::stamp_ = 0;
std::tm FtpServerTest::stampParts_{};

TEST_F(FtpServerTest, LoginFoldersListingAndSizes) {
  test::EventLog log;
  log.Attach(ftp);
  ftp.Connect(true);
  EXPECT_EQ(log.events.back(), "status 7 Connection established");
  EXPECT_EQ(ftp.SystemDesc(), "UNIX Type: L8");
  ftp.ChangeDir("lumo");
  ftp.ChangeDir("grupex");
  Strings memo;
  // The `memo` lines and the parsed items come in the same order, one per file, which is why index
  // i pairs them below.
  ftp.List(&memo, "", true);
  ASSERT_EQ(memo.size(), 4u);
  ListingItems& items = ftp.DirectoryListing();
  ASSERT_EQ(items.Count(), 4);
  bool seen70k = false;
  for (int i = 0; i < items.Count(); ++i) {
    const ListingItem& item = items.Items(i);
    EXPECT_EQ(item.ItemType, ditFile);
    EXPECT_EQ(memo[static_cast<std::size_t>(i)], item.Data);
    if (item.FileName == "b70k.bin") {
      seen70k = true;
      EXPECT_EQ(item.Size, 70000);
      const DateTimeParts p = DecodeDateTime(item.ModifiedDate);
      EXPECT_EQ(p.year, stampParts_.tm_year + 1900);
      EXPECT_EQ(p.month, stampParts_.tm_mon + 1);
      EXPECT_EQ(p.day, stampParts_.tm_mday);
      EXPECT_EQ(p.hour, 13);
      EXPECT_EQ(p.minute, 45);
    }
  }
  EXPECT_TRUE(seen70k);
  EXPECT_EQ(ftp.Size("b70k.bin"), 70000);
  // A missing file gives -1 rather than an error.
  EXPECT_EQ(ftp.Size("missing.bin"), -1);
  ftp.ChangeDirUp();
  ftp.ChangeDir("matriz");
  ftp.List(&memo, "", true);
  EXPECT_TRUE(memo.empty());
  EXPECT_EQ(ftp.DirectoryListing().Count(), 0);
  // A refused CWD raises kReplyRefused but keeps the session open.
  test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.ChangeDir("nowhere"); });
  EXPECT_TRUE(ftp.Connected());
  ftp.Disconnect();
  EXPECT_FALSE(ftp.Connected());
}

// Fetches `remote` into a local file, created (or emptied) first.
void GetInto(FtpClient& ftp, const std::string& remote, const std::string& windowsPath) {
  // The Windows-style relative path resolves against the current directory, which `cwd` set to
  // `local`.
  const std::unique_ptr<FileOutputStream> file = FileOutputStream::Create(RealFileSystem(), windowsPath);
  ftp.Get(remote, *file);
}

TEST_F(FtpServerTest, GetFilesOfEverySize) {
  ftp.Connect(true);
  ftp.ChangeDir("lumo");
  ftp.ChangeDir("grupex");
  for (const Remote& f : kFiles) {
    SCOPED_TRACE(f.name);
    test::EventLog log;
    log.Attach(ftp, false, true);
    GetInto(ftp, f.name, ".\\" + std::string(f.name));
    EXPECT_EQ(ReadFile(local.path() / f.name), test::BytePattern(f.size));
    Strings expected{"begin 0"};
    // One work event per whole block. For 70000 bytes n takes 32768 and 65536, then stops at
    // 98304; for 0 bytes there are only begin and end.
    for (std::size_t n = 32768; n <= f.size; n += 32768) expected.push_back("work " + std::to_string(n));
    expected.push_back("end");
    EXPECT_EQ(log.events, expected);
  }
  // Fetching again over the existing copies replaces them.
  local.Write("b70k.bin", std::string(100000, 'x'));
  GetInto(ftp, "b70k.bin", ".\\b70k.bin");
  EXPECT_EQ(ReadFile(local.path() / "b70k.bin"), test::BytePattern(70000));
  test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { GetInto(ftp, "missing.bin", ".\\missing.bin"); });
  // The local file is created before RETR is refused, so it stays behind after the error.
  EXPECT_TRUE(std::filesystem::exists(local.path() / "missing.bin"));
}

TEST_F(FtpServerTest, WrongPassword) {
  ftp.Password = "wrong";
  const Error e = test::ExpectError<Error>(ErrorCode::kReplyRefused, [&] { ftp.Connect(true); });
  // Detail carries the reply's numeric code, and Message keeps the server's text with its CRLF.
  EXPECT_EQ(e.Detail(), 530);
  EXPECT_EQ(e.Message(), "Authentication failed.\r\n");
  EXPECT_FALSE(ftp.Connected());
}

}  // namespace
}  // namespace vanta
