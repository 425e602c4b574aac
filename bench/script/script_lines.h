#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "schema/ib_sql_parser.h"

// Reads a script file one line at a time, as the splitter asks for them,
// through a buffer of 64 KB (the file is never held whole): LF ends a line,
// and a CR before it is dropped. Nothing more to read when the file cannot
// be opened.
inline vanta::TIBSQLParser::LineReader ScriptFileReader(const char* file) {
  struct Source {
    std::FILE* file = nullptr;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    std::size_t begin = 0, end = 0;
    ~Source() {
      if (file) std::fclose(file);
    }
    bool Fill() {
      begin = 0;
      end = file ? std::fread(buffer.data(), 1, buffer.size(), file) : 0;
      return end > 0;
    }
    bool Read(std::string& line) {
      line.clear();
      bool any = false;
      for (;;) {
        if (begin == end && !Fill()) return any;
        any = true;
        const char* from = buffer.data() + begin;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end - begin));
        if (newline == nullptr) {
          line.append(from, end - begin);
          begin = end;
          continue;
        }
        line.append(from, static_cast<std::size_t>(newline - from));
        begin += static_cast<std::size_t>(newline - from) + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
    }
  };
  auto source = std::make_shared<Source>();
  source->file = std::fopen(file, "rb");
  return [source](std::string& line) { return source->Read(line); };
}
