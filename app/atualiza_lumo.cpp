// VantaUpdate: the updater of the textile ERP installation in the current
// folder. Reads no command-line arguments.
#include <QApplication>

#include "app/program_entry.h"
#include "widgets/qt_text.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vanta::InstallMessageBoxErrorReporter();
  return vanta::RunProgram(app);
}
