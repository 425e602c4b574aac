// The schema stage as the program runs it (lock, tables, history,
// resumption, the failed script saved), as a process of its own that a test
// can cut and a benchmark can time: the catalogue, the aliases and the
// settings of the prefix in VANTAUPDATE_PREFIX, the current folder as the
// working folder.
//   schema_stage_run KIND:ALIAS...    (KIND M, F, B or P)
// Exit status 0 when every script ran, 2 when one failed (saved), 1 with the
// error on standard error when the stage ended early.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_system.h"
#include "schema/failed_script.h"
#include "schema/schema_engine.h"

namespace {

vanta::DatabaseKind KindOf(char letter) {
  switch (letter) {
    case 'M':
      return vanta::DatabaseKind::kHeadOffice;
    case 'B':
      return vanta::DatabaseKind::kFactory;
    case 'P':
      return vanta::DatabaseKind::kPayroll;
    default:
      return vanta::DatabaseKind::kBranch;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<vanta::DatabasePlan> ticked;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 3 || arg[1] != ':') {
      std::fprintf(stderr, "usage: schema_stage_run KIND:ALIAS...\n");
      return 1;
    }
    ticked.push_back({arg.substr(2), "", KindOf(arg[0]), true});
  }
  try {
    vanta::SchemaEngine engine(vanta::RealFileSystem());
    engine.catalogue.Open();
    vanta::SchemaEngineView view;
    view.saveFailedScript = [](std::vector<std::string>& lines, const std::string& message,
                               const std::string& entry) {
      vanta::WriteFailedScript(vanta::RealFileSystem(), lines, message, entry, vanta::Now());
    };
    engine.Run(ticked, view);
    return engine.scriptFailed ? 2 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
