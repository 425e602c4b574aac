// Every window as it first appears, compared with its reference picture: the
// place, size, colour and font of every control at once. The tests of each
// window check what it does; this one checks how it looks.
#include <QCheckBox>
#include <QLabel>
#include <QString>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/confirmation_window.h"
#include "app/main_window.h"
#include "app/script_error_window.h"
#include "platform/windows_1252_literal.h"
#include "tests/app/window_picture.h"
#include "tests/support/temp_dir.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

struct WindowCase {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  QSize size;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowPictureTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowPictureTest, LooksAsItsReferencePicture) {
  const WindowCase& c = GetParam();
  const std::unique_ptr<QWidget> window = c.make();
  EXPECT_EQ(window->size(), c.size);
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window's size is fixed";
  // Saved as PNG and read back, as the screenshots of a run are.
  test::TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "window.png").string());
  ASSERT_TRUE(test::WindowPicture(*window).save(file, "PNG"));
  const QImage picture = QImage(file).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), c.size);
  EXPECT_TRUE(test::HasContent(picture));
  EXPECT_TRUE(test::MatchesReferencePicture(picture, c.name));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowPictureTest,
                         testing::Values(WindowCase{"ConfirmationWindow",
                                                    [] { return std::make_unique<ConfirmationWindow>(); },
                                                    QSize(905, 610)},
                                         WindowCase{"MainWindow",
                                                    [] { return std::make_unique<MainWindow>(); },
                                                    QSize(909, 628)},
                                         WindowCase{"ScriptErrorWindow",
                                                    [] {
                                                      auto window = std::make_unique<ScriptErrorWindow>();
                                                      window->controls().savedScriptLabel->setText(
                                                          QtText("SCRIPT EM EXECUÇÃO SALVO: SCRIPT_ERRO1.TXT"_cp1252));
                                                      return window;
                                                    },
                                                    QSize(826, 266)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tolerance of the comparison is for the rounding of text edges only: the
// smallest control moved by one pixel does not pass.
TEST(WindowPictureCheck, SeesTheSmallestControlOnePixelOffItsPlace) {
  if (test::AcceptingPictures()) GTEST_SKIP() << "the reference pictures are being replaced";
  ConfirmationWindow window;
  ASSERT_TRUE(test::MatchesReferencePicture(test::WindowPicture(window), "ConfirmationWindow"));
  window.controls().localAppsClosedBox->move(window.controls().localAppsClosedBox->pos() + QPoint(1, 0));
  const testing::AssertionResult moved =
      test::MatchesReferencePicture(test::WindowPicture(window), "ConfirmationWindow");
  EXPECT_FALSE(moved);
  EXPECT_NE(std::string(moved.message()).find("pixels differ"), std::string::npos) << moved.message();
}

}  // namespace
}  // namespace vanta
