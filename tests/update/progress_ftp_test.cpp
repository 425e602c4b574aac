// The progress display fed by the FTP client's own notifications while it
// fetches a file from a real FTP server on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftp/byte_stream.h"
#include "ftp/ftp_client.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "update/transfer_progress.h"

namespace vanta {
namespace {

// Keeps what the display shows, and every panel text and gauge value in order.
class ShowingView : public TransferProgressView {
 public:
  // Every panel text in arrival order, so the test can check the last texts of the login and of
  // the disconnect.
  std::vector<std::string> panels;
  std::vector<int> gauge;
  std::string status, counter;
  int max = 100;
  bool yellow = false;

  void SetStatusPanelText(const std::string& text) override { panels.push_back(text); }
  void SetStatusLabel(const std::string& text) override { status = text; }
  void SetCounterLabel(const std::string& text) override { counter = text; }
  void SetGaugeProgress(int value) override { gauge.push_back(value); }
  void SetGaugeMaxValue(int value) override { max = value; }
  void SetGaugeVisible(bool) override {}
  void SetGaugeForeColor(ColorValue color) override { yellow = color == clYellow; }
  void RepaintGauge() override {}
  void ProcessPendingMessages() override {}
  void RepaintWindow() override {}
};

TEST(TransferProgressOverFtp, FetchShowsCountsGaugeAndTheEndOfTheConnection) {
  test::TempDir remote;
  remote.Write("lumo/grupex/lumo.rar", std::string(200'000, 'x'));
  test::FtpServer server(remote.path());
  test::TempDir local;
  test::ScopedCurrentDir cwd(local.path());

  ShowingView view;
  std::int32_t transferSize = 0;
  // transferSize is captured by reference and read on each call, so a value set later, from Size,
  // is seen by every Work and WorkEnd after it.
  TransferProgress progress(view, [&] { return transferSize; });
  FtpClient ftp;
  ftp.Host = server.Host();
  ftp.Port = server.Port();
  ftp.Username = server.User();
  ftp.Password = server.Password();
  ftp.Passive = true;
  // Each client event is forwarded unchanged to the matching TransferProgress method.
  ftp.OnStatus = [&](ConnectionStatus status, const std::string& text) { progress.Status(status, text); };
  ftp.OnWorkBegin = [&](WorkMode mode, std::int64_t max) { progress.WorkBegin(mode, max); };
  ftp.OnWork = [&](WorkMode mode, std::int64_t count) { progress.Work(mode, count); };
  ftp.OnWorkEnd = [&](WorkMode mode) { progress.WorkEnd(mode); };

  ftp.Connect(true);
  // A numeric host needs no resolving; the login ends with the ready text.
  const std::vector<std::string> login = {"Conectando..", "Conectado ao Servidor FTP! Aguarde..", "Lendo..."};
  // Checked first so that end() - 3 below never steps before begin().
  ASSERT_GE(view.panels.size(), login.size());
  EXPECT_EQ(std::vector<std::string>(view.panels.end() - 3, view.panels.end()), login);

  ftp.ChangeDir("lumo");
  ftp.ChangeDir("grupex");
  // The size must be known before Get: Work divides the received count by it for the gauge, and
  // WorkEnd prints it as the total.
  transferSize = ftp.Size("lumo.rar");
  StringOutputStream received;
  ftp.Get("lumo.rar", received);
  ASSERT_FALSE(view.gauge.empty());
  for (std::size_t i = 1; i < view.gauge.size(); ++i) EXPECT_GE(view.gauge[i], view.gauge[i - 1]);
  EXPECT_GT(view.gauge.back(), 0);
  EXPECT_LE(view.gauge.back(), 100);
  EXPECT_EQ(view.status, "Download!!");
  // WorkEnd prints the size, not the bytes counted: 200,000 / 1024 = 195.3, shown as 195.
  EXPECT_EQ(view.counter, "Transferidos: 195 Kb");

  // Cleared so the checks below see only the panels written while disconnecting.
  view.panels.clear();
  ftp.Disconnect();
  ASSERT_GE(view.panels.size(), 2u);
  EXPECT_EQ(view.panels[view.panels.size() - 2], "Desconectando..");
  EXPECT_EQ(view.panels.back(), "Desconectado!");
  // The disconnected status resets the gauge to 0 of 100 and turns it yellow.
  EXPECT_EQ(view.gauge.back(), 0);
  EXPECT_EQ(view.max, 100);
  EXPECT_TRUE(view.yellow);
}

}  // namespace
}  // namespace vanta
