#include "schema/script_texts.h"

#include <algorithm>
#include <utility>

#include "platform/sha256.h"
#include "platform/strings.h"

namespace vanta {
namespace {

// Pieces in which a text is read from where the client library holds it.
constexpr std::size_t kPiece = 1u << 20;
// A batch of small texts holds at most this much, and this many scripts.
constexpr std::size_t kBatchBytes = 4u << 20;
constexpr std::size_t kBatchScripts = 1000;

// A text held whole, read as a field.
class StringField : public AliasFieldReader {
 public:
  explicit StringField(const std::string& text) : text_(text) {}
  std::size_t Length() const override { return text_.size(); }
  std::size_t Read(std::size_t offset, char* buffer, std::size_t size) override {
    return offset >= text_.size() ? 0 : text_.copy(buffer, size, offset);
  }

 private:
  const std::string& text_;
};

// Versions the catalogue may take for one: it compares them without regard
// to case or trailing spaces.
std::string Folded(const std::string& version) {
  std::string folded = UpperCase(version);
  folded.erase(folded.find_last_not_of(' ') + 1);
  return folded;
}

}  // namespace

// ---------------------------------------------------------------- ScriptText

ScriptText::ScriptText(AliasFieldReader* field) : field_(field) {}

std::size_t ScriptText::Size() const { return field_ ? field_->Length() : 0; }

std::string ScriptText::Sha256() const {
  Sha256Digest digest;
  std::string piece(std::min(kPiece, Size()), '\0');
  for (std::size_t at = 0; at < Size();) {
    const std::size_t read = field_->Read(at, piece.data(), piece.size());
    if (read == 0) break;
    digest.Add(piece.data(), read);
    at += read;
  }
  return digest.Hex();
}

std::vector<std::string> ScriptText::Lines() const {
  ScriptText reader(field_);
  std::vector<std::string> lines;
  std::string line;
  while (reader.NextLine(line)) lines.push_back(std::move(line));
  return lines;
}

bool ScriptText::ReadMore() {
  if (!field_ || readAt_ >= field_->Length()) return false;
  // What was taken goes first, so that the window stays about one piece.
  window_.erase(0, windowAt_);
  windowAt_ = 0;
  const std::size_t kept = window_.size();
  window_.resize(kept + std::min(kPiece, field_->Length() - readAt_));
  const std::size_t read = field_->Read(readAt_, window_.data() + kept, window_.size() - kept);
  window_.resize(kept + read);
  readAt_ += read;
  return read > 0;
}

bool ScriptText::NextLine(std::string& line) {
  std::size_t searchFrom = windowAt_;
  for (;;) {
    const std::size_t end = window_.find_first_of("\r\n", searchFrom);
    // A CR at the end of the window may be the first half of CR LF.
    if (end != std::string::npos && !(window_[end] == '\r' && end + 1 == window_.size())) {
      line.assign(window_, windowAt_, end - windowAt_);
      windowAt_ = end + (window_[end] == '\r' && window_[end + 1] == '\n' ? 2 : 1);
      return true;
    }
    const std::size_t scanned = window_.size() - windowAt_;
    if (!ReadMore()) {
      const std::size_t last = window_.find_first_of("\r\n", windowAt_);  // the text ends in a lone CR
      if (last != std::string::npos) {
        line.assign(window_, windowAt_, last - windowAt_);
        windowAt_ = last + (window_[last] == '\r' && last + 1 < window_.size() && window_[last + 1] == '\n' ? 2 : 1);
        return true;
      }
      if (windowAt_ >= window_.size()) return false;
      line.assign(window_, windowAt_, std::string::npos);
      windowAt_ = window_.size();
      return true;
    }
    searchFrom = windowAt_ + (end != std::string::npos ? scanned - 1 : scanned);
  }
}

// -------------------------------------------------------- PendingScriptTexts

void PendingScriptTexts::Start(const std::string& key, std::vector<Pending> pending) {
  key_ = key;
  pending_ = std::move(pending);
  batchFrom_ = 0;
  batch_.clear();
}

void PendingScriptTexts::Clear() { Start("", {}); }

void PendingScriptTexts::With(std::size_t index, const std::function<void(ScriptText& text)>& use) {
  if (index < batchFrom_ || index >= batchFrom_ + batch_.size()) LoadBatch(index);
  std::optional<std::string>& text = batch_[index - batchFrom_];
  if (!text) return ReadAlone(index, use);
  const std::string held = std::exchange(*text, std::string());  // a text runs once
  StringField field(held);
  ScriptText script(&field);
  use(script);
}

// The scripts from `from` on whose texts fit in one batch, read in one query
// over their range of versions when that query's rows are exactly those
// scripts; otherwise (and for a long text) each is read alone.
void PendingScriptTexts::LoadBatch(std::size_t from) {
  batchFrom_ = from;
  batch_.assign(1, std::nullopt);
  std::size_t to = from + 1;  // one past the batch
  std::size_t bytes = from < pending_.size() ? pending_[from].size : 0;
  while (to < pending_.size() && to - from < kBatchScripts && bytes + pending_[to].size <= kBatchBytes) {
    bytes += pending_[to].size;
    ++to;
  }
  if (from >= pending_.size() || bytes > kBatchBytes || to - from < 2) return;
  batch_.assign(to - from, std::nullopt);
  for (std::size_t i = from + 1; i < to; ++i) {
    if (Folded(pending_[i].version) == Folded(pending_[i - 1].version)) return;  // listed twice
  }
  AliasDatabase::Result rows = catalogue_.Run(
      "select versao, texto from scripts where programa=? and versao>=? and versao<=? order by versao",
      {key_, pending_[from].version, pending_[to - 1].version});
  if (rows.rows.size() != to - from) return;
  for (std::size_t i = 0; i < rows.rows.size(); ++i) {
    if (rows.rows[i][0] != pending_[from + i].version) return;
  }
  for (std::size_t i = 0; i < rows.rows.size(); ++i) batch_[i] = std::move(rows.rows[i][1]).value_or(std::string());
}

void PendingScriptTexts::ReadAlone(std::size_t index, const std::function<void(ScriptText& text)>& use) {
  catalogue_.ReadFirstField("select texto from scripts where programa=? and versao=? limit 1",
                            {key_, pending_[index].version}, [&](AliasFieldReader* field) {
                              ScriptText script(field);
                              use(script);
                            });
}

}  // namespace vanta
