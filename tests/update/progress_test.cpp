/*
 * Tests the transfer progress display. FormatFloat turns numbers into text with Brazilian
 * separators. TransferProgress drives a recording view from WorkBegin, Work, WorkEnd and Status.
 * The fixture supplies the transfer size and the clock as callbacks, so each test sets
 * transferSize and moves the clock with At before calling Work. WorkBegin records the start and
 * resets the rate. Work derives the counter, rate, elapsed time and gauge from the count, the size
 * and the time since that start.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "update/number_format.h"
#include "update/transfer_progress.h"

namespace vanta {
namespace {

// In a picture, ',' asks for thousands grouping and '.' marks the decimals, but the output uses
// '.' and ','. '0' forces a digit and '#' drops an unneeded one, so 0.5 under '#.##' loses its
// leading zero. Halves round up in decimal: 999.5 gives 1.000, and 1.005 gives 1,01 even though
// its double lies just below 1.005. Infinity and NaN ignore the picture.
TEST(FormatFloat, BrazilianSeparatorsInThePictures) {
  struct Case {
    const char* picture;
    double value;
    const char* text;
  } cases[] = {
      {"##,###,##0", 0, "0"},
      {"##,###,##0", 1024, "1.024"},
      {"##,###,##0", 4194303, "4.194.303"},
      {"##,###,##0", 123456789012.0, "123.456.789.012"},
      {"##,###,##0", 999.5, "1.000"},
      {"0.00 KB/s", 409.6, "409,60 KB/s"},
      {"0.00 KB/s", 0, "0,00 KB/s"},
      {"0.00 KB/s", 0.005, "0,01 KB/s"},
      {"0.00 KB/s", 1.005, "1,01 KB/s"},
      {"0.00 KB/s", 12345.678, "12345,68 KB/s"},
      {"0.00 KB/s", 99.999, "100,00 KB/s"},
      {"0.00 KB/s", -2.5, "-2,50 KB/s"},
      {"#.##", 0.5, ",5"},
      {"0.0#", 2.5, "2,5"},
      {"000", 7, "007"},
      {"0.00 KB/s", std::numeric_limits<double>::infinity(), "INF"},
      {"0.00 KB/s", std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value), c.text) << c.picture << " " << c.value;
}

// Records every call the progress display makes, in order.
class RecordingView : public TransferProgressView {
 public:
  std::vector<std::string> calls;
  std::string panel, status, counter;
  // Stays -1 until the first gauge call, so a test can tell no call from a call with 0.
  int progress = -1;

  void SetStatusPanelText(const std::string& text) override {
    panel = text;
    calls.push_back("panel " + text);
  }
  void SetStatusLabel(const std::string& text) override {
    status = text;
    calls.push_back("lblstatus " + text);
  }
  void SetCounterLabel(const std::string& text) override {
    counter = text;
    calls.push_back("lblcontador " + text);
  }
  void SetGaugeProgress(int value) override {
    progress = value;
    calls.push_back("gauge progress " + std::to_string(value));
  }
  void SetGaugeMaxValue(int max) override { calls.push_back("gauge max " + std::to_string(max)); }
  void SetGaugeVisible(bool visible) override { calls.push_back(visible ? "gauge shown" : "gauge hidden"); }
  void SetGaugeForeColor(ColorValue color) override {
    calls.push_back(color == clYellow ? "gauge yellow" : "gauge colour " + std::to_string(color));
  }
  void RepaintGauge() override { calls.push_back("gauge repaint"); }
  void ProcessPendingMessages() override { calls.push_back("process messages"); }
  void RepaintWindow() override { calls.push_back("window repaint"); }
};

class TransferProgressTest : public ::testing::Test {
 protected:
  // Moves the test clock `ms` milliseconds past the start of the transfer.
  void At(long long ms) { now = DateTime{start.value + ms / 86'400'000.0}; }

  RecordingView view;
  std::int32_t transferSize = 0;
  DateTime start = EncodeDateTime(DateTimeParts{2026, 12, 7, 10, 15, 30, 250});
  DateTime now = start;
  // The clock callback returns now, so time moves only when a test calls At or assigns now. A
  // DateTime value counts days, which is why At divides milliseconds by 86,400,000.
  TransferProgress progress{view, [this] { return transferSize; }, [this] { return now; }};
};

TEST_F(TransferProgressTest, ThreeMegabyteFileAThirdDoneAfterTwoAndAHalfSeconds) {
  transferSize = 3'145'728;
  progress.WorkBegin(wmRead, 0);
  At(2500);
  // 3,145,728 bytes is 3,072 Kb and 1,048,576 is 1,024 Kb. 1,024 KB over 2.5 s is 409.6 KB/s, and
  // the elapsed time is cut to whole seconds. 1,048,576 × 100 / 3,145,728 = 33.3, which gives 33.
  // Only these four view calls are made, with no repaint.
  progress.Work(wmRead, 1'048'576);
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "lblcontador Transferidos: 1.024 Kb de 3.072 Kb",
                            "lblstatus Taxa de Transferencia: 409,60 KB/s; Tempo de download  0: 0: 2",
                            "process messages",
                            "gauge progress 33",
                        }));
  EXPECT_DOUBLE_EQ(progress.TransferRate(), 409.6);
}

TEST_F(TransferProgressTest, WorkInTheSameMillisecondAsTheStartComputesNoRate) {
  transferSize = 3'145'728;
  progress.WorkBegin(wmRead, 0);
  // With no time since the start, the rate stays 0 and the elapsed-time text is left out, so the
  // status ends in "; ".
  progress.Work(wmRead, 16'384);
  EXPECT_EQ(view.status, "Taxa de Transferencia: 0,00 KB/s; ");
  EXPECT_EQ(progress.TransferRate(), 0.0);
}

TEST_F(TransferProgressTest, RateKeepsItsValueWhenNoTimeHasPassedAndRestartsWithTheNextTransfer) {
  transferSize = 1'048'576;
  progress.WorkBegin(wmRead, 0);
  At(1000);
  progress.Work(wmRead, 102'400);
  EXPECT_DOUBLE_EQ(progress.TransferRate(), 100.0);
  At(-1000);  // the clock was set back
  // A negative elapsed time counts as none: the earlier 100 KB/s (102,400 bytes in one second) is
  // kept and no time is shown.
  progress.Work(wmRead, 204'800);
  EXPECT_EQ(view.status, "Taxa de Transferencia: 100,00 KB/s; ");
  EXPECT_EQ(progress.TransferStart(), start);

  now = DateTime{start.value + 1};
  // now is a whole day later, since a DateTime value counts days. WorkBegin takes it as the new
  // start and sets the rate back to 0.
  progress.WorkBegin(wmRead, 0);
  EXPECT_EQ(progress.TransferRate(), 0.0);
  EXPECT_EQ(progress.TransferStart(), now);
}

TEST_F(TransferProgressTest, ElapsedTimeIsPaddedWithBlanks) {
  struct Case {
    long long ms;
    const char* text;
  } cases[] = {{3'723'000, " 1: 2: 3"}, {37'230'999, "10:20:30"}, {59'999, " 0: 0:59"}};
  transferSize = 1024;
  for (const Case& c : cases) {
    now = start;
    progress.WorkBegin(wmRead, 0);
    At(c.ms);
    progress.Work(wmRead, 0);
    // 3,723,000 ms is 1 h 2 min 3 s, and each field is two wide, padded with a blank. 37,230,999
    // ms drops its 999 ms and shows 10:20:30.
    EXPECT_EQ(view.status, std::string("Taxa de Transferencia: 0,00 KB/s; Tempo de download ") + c.text);
  }
}

TEST_F(TransferProgressTest, UnknownSizeReadsAsTheLargestUnsignedNumber) {
  transferSize = -1;
  progress.WorkBegin(wmRead, 0);
  At(500);
  // A size of -1 is read as 4,294,967,295 bytes. Integer division makes that 4,194,303 Kb;
  // rounding 4,194,303.999 would have given one more. 42,949,672 × 100 is just under the size, so
  // the gauge gets 0, and one byte more reaches 1. WorkEnd then prints only the size.
  progress.Work(wmRead, 42'949'672);
  EXPECT_EQ(view.counter, "Transferidos: 41.943 Kb de 4.194.303 Kb");
  EXPECT_EQ(view.progress, 0);
  progress.Work(wmRead, 42'949'673);
  EXPECT_EQ(view.progress, 1);
  progress.WorkEnd(wmRead);
  EXPECT_EQ(view.counter, "Transferidos: 4.194.303 Kb");
}

TEST_F(TransferProgressTest, ZeroSizeShowsTheGaugeAtZero) {
  transferSize = 0;
  progress.WorkBegin(wmRead, 0);
  At(100);
  // 40,000 bytes is 39 Kb. A size of 0 gives the gauge 0 instead of being divided by.
  progress.Work(wmRead, 40'000);
  EXPECT_EQ(view.counter, "Transferidos: 39 Kb de 0 Kb");
  EXPECT_EQ(view.progress, 0);
}

TEST_F(TransferProgressTest, MoreBytesThanTheSizeGiveAPercentageTheGaugeClamps) {
  transferSize = 1000;
  progress.WorkBegin(wmRead, 0);
  progress.Work(wmRead, 5000);
  EXPECT_EQ(view.progress, 500);
  // The view gets the percentage uncapped: 5,000 of 1,000 bytes gives 500. 2^40 × 100 / 1,000 is
  // past the int range, so it is clamped to 2,147,483,647.
  progress.Work(wmRead, 1LL << 40);
  EXPECT_EQ(view.progress, 2147483647);
}

TEST_F(TransferProgressTest, WorkEndNamesTheDirectionAndWritesTheTotal) {
  transferSize = 3'145'728;
  // WorkEnd needs no WorkBegin. It reads the size itself and picks the label from the direction.
  progress.WorkEnd(wmRead);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"lblstatus Download!!", "lblcontador Transferidos: 3.072 Kb"}));
  view.calls.clear();
  progress.WorkEnd(wmWrite);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"lblstatus Upload!!", "lblcontador Transferidos: 3.072 Kb"}));
}

TEST_F(TransferProgressTest, StatusTextsInThePanel) {
  struct Case {
    ConnectionStatus status;
    const char* panel;
  } cases[] = {
      {hsResolving, "Resolvendo.."},
      {hsConnecting, "Conectando.."},
      {hsConnected, "Conectado ao Servidor FTP! Aguarde.."},
      {hsDisconnecting, "Desconectando.."},
      {hsStatusText, "delivered text"},
      {ftpTransfer, "Transferindo.."},
      {ftpReady, "Lendo..."},
      {ftpAborted, "Abortado!"},
      {static_cast<ConnectionStatus>(42), "delivered text"},
  };
  // hsStatusText, and any value without its own text, shows the delivered text. Every status is
  // followed by a window repaint.
  for (const Case& c : cases) {
    view.calls.clear();
    progress.Status(c.status, "delivered text");
    EXPECT_EQ(view.calls, (std::vector<std::string>{std::string("panel ") + c.panel, "window repaint"}));
  }
}

TEST_F(TransferProgressTest, DisconnectionResetsTheGauge) {
  transferSize = 3'145'728;
  progress.WorkBegin(wmRead, 0);
  progress.Work(wmRead, 1'048'576);
  view.calls.clear();
  progress.Status(hsDisconnecting, "Disconnecting.");
  // Only the disconnected status resets the gauge: to 0 of 100, shown and yellow, repainted before
  // the window.
  progress.Status(hsDisconnected, "Disconnected.");
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "panel Desconectando..",
                            "window repaint",
                            "panel Desconectado!",
                            "gauge progress 0",
                            "gauge max 100",
                            "gauge shown",
                            "gauge yellow",
                            "gauge repaint",
                            "window repaint",
                        }));
}

}  // namespace
}  // namespace vanta
