#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/alias_database.h"

// The texts of a company database's pending scripts, read from the
// catalogue's table `scripts` as the run needs them: the texts of many small
// scripts a few megabytes at a time, each in one query (the catalogue's table
// has no index to look a script up by, so a query per script would read the
// whole table once per script), and a long text alone, read in pieces where
// the client library received it, so that it is held once.
namespace vanta {

// A script's text, read through `field` line by line or whole. Texts are as
// the catalogue gives them (Windows-1252).
class ScriptText {
 public:
  // `field` (nullptr: an empty text) must outlive the object.
  explicit ScriptText(AliasFieldReader* field);

  std::size_t Size() const;
  // SHA-256 of the whole text (lower-case hex).
  std::string Sha256() const;
  // The whole text split as SplitScriptLines splits it: at CR LF, a lone CR
  // or a lone LF; a final line break adds no empty line.
  std::vector<std::string> Lines() const;
  // The next of those lines, from the first on, without holding the text:
  // false after the last one.
  bool NextLine(std::string& line);

 private:
  // Appends the next piece of the text to window_; false at its end.
  bool ReadMore();

  AliasFieldReader* field_;
  std::string window_;        // text read and not yet taken as lines
  std::size_t windowAt_ = 0;  // where the untaken part of window_ begins
  std::size_t readAt_ = 0;    // offset in the text of the next piece
};

// The texts of the pending scripts of one catalogue key, in the order the
// run applies them. Each is the text of the first catalogue row with that
// key and version (released or not), as a detail lookup by key and version
// gives it; whenever a batch cannot be matched one to one with the pending
// versions (a version listed twice, a row not released between them), its
// scripts are read one at a time that way.
class PendingScriptTexts {
 public:
  struct Pending {
    std::string version;
    std::size_t size = 0;  // as the catalogue reports it; only a guide
  };

  // `catalogue` must outlive the object.
  explicit PendingScriptTexts(AliasDatabase& catalogue) : catalogue_(catalogue) {}

  // The pending scripts of `key`, in run order.
  void Start(const std::string& key, std::vector<Pending> pending);
  // Calls `use` with the text of pending script `index` (0-based). While
  // `use` runs on a long text, the catalogue connection serves nothing else.
  // Raises the catalogue's errors and what `use` raises.
  void With(std::size_t index, const std::function<void(ScriptText& text)>& use);
  // Forgets the database's scripts.
  void Clear();

 private:
  void LoadBatch(std::size_t from);
  void ReadAlone(std::size_t index, const std::function<void(ScriptText& text)>& use);

  AliasDatabase& catalogue_;
  std::string key_;
  std::vector<Pending> pending_;
  // Texts of pending_[batchFrom_...]; none: read alone.
  std::size_t batchFrom_ = 0;
  std::vector<std::optional<std::string>> batch_;
};

}  // namespace vanta
