/*
 * Runs the certificate script once per test process into a temporary folder that lives until exit,
 * and hands every caller the same resulting object.
 */
#include "tests/support/test_certificates.h"

#include <stdexcept>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace vanta::test {

const TestCertificates& TestCertificates::Get() {
  // Static, so the folder outlives the certificates object that points into it.
  static TempDir dir;
  static const TestCertificates certificates = [] {
    std::string output;
    if (RunCommand({"sh", VANTA_MAKE_TEST_CERTS_SCRIPT, dir.path().string()}, &output) != 0) {
      throw std::runtime_error("make_test_certs.sh failed: " + output);
    }
    return TestCertificates(dir.path());
  }();
  return certificates;
}

}  // namespace vanta::test
