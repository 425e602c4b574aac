#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>

// Runs the tests inside a Qt application on the off-screen platform, so the
// controls paint without a display.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
