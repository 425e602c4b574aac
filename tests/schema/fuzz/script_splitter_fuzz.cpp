// libFuzzer target for the statement splitter: any text, cut into lines,
// split twice by the same splitter (the terminator carries over), with a
// handler that pauses and resumes now and then.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schema/script_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::vector<std::string>> scripts(1);
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line == "\f") {
      scripts.emplace_back();  // a form feed line starts the next script
    } else {
      scripts.back().push_back(std::move(line));
    }
    start = end + 1;
  }

  vanta::ScriptSplitter parser{vanta::RealFileSystem()};
  std::size_t statements = 0;
  parser.OnParse = [&](vanta::ScriptSplitter& sender, vanta::StatementKind kind, const std::string& sql) {
    ++statements;
    if (kind == vanta::stmtUNK) __builtin_trap();  // never produced
    if (sql.size() > size + 2 * (parser.Script().size() + 1)) __builtin_trap();
    if (statements % 7 == 0) {
      sender.SetPaused(true);
      sender.SetPaused(false);  // inside a run: goes on
    }
  };
  parser.OnError = [](vanta::ScriptSplitter&, const std::string&, const std::string&, int) {};
  for (auto& script : scripts) {
    parser.SetScript(script);
    parser.Execute();
    if (parser.Paused()) parser.SetPaused(false);  // resumes after a parse error
  }
  return 0;
}
