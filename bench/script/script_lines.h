#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "schema/script_splitter.h"

// How the script benchmarks read a script file: its size, and a reader that
// hands the file to the splitter line by line as it goes. A file that cannot
// be opened or read is taken as an empty script, not an error.

// The size of a script file, 0 when it cannot be read.
inline std::size_t ScriptFileSize(const char* file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// Reads a script file one line at a time, as the splitter asks for them,
// through a buffer of 64 KB (the file is never held whole): LF ends a line,
// and a CR before it is dropped. A line longer than the buffer takes room
// for the rest of the file at once rather than growing by doubling (which
// would hold it twice while it is moved). Nothing more to read when the file
// cannot be opened.
inline vanta::ScriptSplitter::LineReader ScriptFileReader(const char* file) {
  struct Source {
    std::FILE* file = nullptr;
    std::size_t unread = 0;  // bytes of the file not yet in the buffer
    std::vector<char> buffer = std::vector<char>(1 << 16);
    std::size_t begin = 0, end = 0;
    ~Source() {
      if (file) std::fclose(file);
    }
    bool Fill() {
      begin = 0;
      end = file ? std::fread(buffer.data(), 1, buffer.size(), file) : 0;
      unread -= std::min(unread, end);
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
          const std::size_t longest = line.size() + (end - begin) + unread;
          if (line.size() >= buffer.size() && line.capacity() < longest) line.reserve(longest);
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
  source->unread = ScriptFileSize(file);
  return [source](std::string& line) { return source->Read(line); };
}
