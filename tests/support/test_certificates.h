#pragma once

#include <filesystem>

#include "tests/support/ftp_server.h"

namespace vanta::test {

// The certificates of make_test_certs.sh, made once per test process in a
// temporary folder (removed at exit): a test CA with a server certificate for
// 127.0.0.1 and localhost, and another CA with a certificate for the same
// names. Raises std::runtime_error when openssl cannot make them.
class TestCertificates {
 public:
  static const TestCertificates& Get();

  std::filesystem::path CaFile() const { return dir_ / "ca.pem"; }
  std::filesystem::path OtherCaFile() const { return dir_ / "other-ca.pem"; }
  // The server's certificate from the test CA.
  FtpServerTls Server() const { return {dir_ / "server.pem", dir_ / "server.key"}; }
  // The server's certificate from the other CA.
  FtpServerTls OtherServer() const { return {dir_ / "other-server.pem", dir_ / "other-server.key"}; }

 private:
  explicit TestCertificates(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

}  // namespace vanta::test
