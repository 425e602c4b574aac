#include "schema/script_splitter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/error.h"
#include "platform/memory_advice.h"
#include "platform/strings.h"

namespace vanta {

namespace {

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 32; }

// `s` without the white space at either end.
std::string_view TrimWhite(std::string_view s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsWhite(s[begin])) ++begin;
  while (end > begin && IsWhite(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (!IsWhite(c)) return false;
  }
  return true;
}

// Case-insensitive (ASCII) equality that costs nothing for texts of another
// length: tokens may be very long (a quoted text of a megabyte).
// `keyword` is upper-case ASCII; letters a to z of the token count as their
// upper-case forms.
bool Is(std::string_view token, std::string_view keyword) {
  if (token.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != keyword[i]) return false;
  }
  return true;
}

// The lines of a text file's contents: CR LF, LF and a lone CR each end a
// line; a break at the very end does not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

// One leading and one trailing quote (single or double) removed.
std::string Unquote(std::string name) {
  if (!name.empty() && (name.front() == '\'' || name.front() == '"')) name.erase(0, 1);
  if (!name.empty() && (name.back() == '\'' || name.back() == '"')) name.pop_back();
  return name;
}

// The message of a file that cannot be read, with the system's text for the
// cause as Windows words it.
// The errno an INPUT file's failure is reported with: a missing file is
// one, every name that is there but no regular file (or cannot be looked
// at) is refused access, as Windows words it.
int InputError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ENOENT;
    case kNotARegularFile:
    case EACCES:
    case ELOOP:
    case ENAMETOOLONG:
      return EACCES;
    default:
      return error;
  }
}

std::string OpenFailure(const std::string& name, int error) {
  const std::string reason = error == 0 ? SystemErrorMessage(2) : SystemErrorMessageForErrno(error);
  return "Cannot open file \"" + name + "\". " + reason;
}

}  // namespace

const char* ParseKindName(StatementKind kind) {
  static const char* const names[] = {
      "stmtDDL",
      "stmtDML",
      "stmtSET",
      "stmtCONNECT",
      "stmtDrop",
      "stmtCREATE",
      "stmtINPUT",
      "stmtUNK",
      "stmtEMPTY",
      "stmtTERM",
      "stmtERR",
      "stmtCOMMIT",
      "stmtROLLBACK",
      "stmtReconnect",
      "stmtRollbackSavePoint",
      "stmtReleaseSavePoint",
      "stmtStartSavepoint",
      "stmtCOMMITRetaining",
      "stmtROLLBACKRetaining",
      "stmtBatchStart",
      "stmtBatchExecute",
  };
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(names) ? names[index] : "?";
}

StatementKind ClassifyTokens(const std::vector<std::string>& tokens) { return ClassifyTokens(tokens, tokens.size()); }

StatementKind ClassifyTokens(const std::vector<std::string>& tokens, std::size_t n) {
  if (n == 0) return stmtEMPTY;
  const std::string& t0 = tokens[0];
  auto word = [&](std::size_t i, std::string_view keyword) {
    return i < n && i < tokens.size() && Is(tokens[i], keyword);
  };

  if (Is(t0, "COMMIT")) {
    if (n == 2 && word(1, "RETAINING")) return stmtCOMMITRetaining;
    if (n != 2) return stmtCOMMIT;
    // COMMIT followed by one other word matches none of the rules below.
  }
  if (Is(t0, "ROLLBACK")) {
    if (n == 1) return stmtROLLBACK;
    if (n == 2 && word(1, "RETAINING")) return stmtROLLBACKRetaining;
    if (n == 4 && word(1, "TO") && word(2, "SAVEPOINT")) return stmtRollbackSavePoint;
    if (n == 5 && word(2, "TO") && word(3, "SAVEPOINT")) return stmtRollbackSavePoint;
    return stmtERR;
  }
  if (Is(t0, "RECONNECT")) return stmtReconnect;
  if (Is(t0, "SAVEPOINT")) return stmtStartSavepoint;
  if (n < 2) return stmtERR;
  if (Is(t0, "BATCH")) {
    if (word(1, "START")) return stmtBatchStart;
    if (word(1, "EXECUTE")) return stmtBatchExecute;
    return stmtERR;
  }
  if (Is(t0, "RELEASE") && word(1, "SAVEPOINT")) return stmtReleaseSavePoint;
  for (std::string_view dml : {"INSERT", "DELETE", "SELECT", "UPDATE", "EXECUTE"}) {
    if (Is(t0, dml)) return stmtDML;
  }
  if (Is(t0, "INPUT")) return stmtINPUT;
  if (Is(t0, "CONNECT")) return stmtCONNECT;
  if (Is(t0, "CREATE") && (word(1, "DATABASE") || word(1, "SCHEMA"))) return stmtCREATE;
  if (Is(t0, "DROP") && word(1, "DATABASE")) return stmtDrop;
  for (std::string_view ddl : {"DECLARE", "CREATE", "ALTER", "GRANT", "REVOKE", "DROP"}) {
    if (Is(t0, ddl)) return stmtDDL;
  }
  if (Is(t0, "SET")) {
    if (word(1, "GENERATOR")) return stmtDDL;
    if (word(1, "STATISTICS") && word(2, "INDEX")) return stmtDDL;
    if (word(1, "TERM")) return n == 3 ? stmtTERM : stmtERR;
    if (word(1, "SQL")) return n == 4 && word(2, "DIALECT") ? stmtSET : stmtERR;
    for (std::string_view option : {"AUTODDL", "STATISTICS", "NAMES", "SAVEPOINTS"}) {
      if (word(1, option)) return n == 3 ? stmtSET : stmtERR;
    }
  }
  return stmtERR;
}

ScriptSplitter::ScriptSplitter(FileSystem& files) : files_(files) {}

void ScriptSplitter::SetScriptReader(LineReader reader, std::size_t expectedBytes) {
  reader_ = std::move(reader);
  readerExpectedBytes_ = reader_ ? expectedBytes : 0;
  readerBytesRead_ = 0;
  readerLine_.clear();
  readerLineRead_ = false;
  readerHasLine_ = false;
}

void ScriptSplitter::SetPaused(bool paused) {
  bool resume = paused_ && !paused && !running_;
  paused_ = paused;
  if (resume) RunStatements();
}

void ScriptSplitter::Execute() {
  scriptIndex_ = 0;
  scriptBytes_ = 0;
  scriptBytesRead_ = 0;
  if (!reader_) {
    for (const std::string& line : script_) scriptBytes_ += line.size() + 2;
  }
  inputIndex_ = 0;
  inputLines_.clear();
  inputBytes_ = 0;
  inputBytesRead_ = 0;
  paused_ = false;
  // Text left unread by an interrupted run belongs to that run's script: it
  // must not be executed as the start of this one.
  work_.clear();
  pos_ = 0;
  statementStart_ = kNoStatement;
  readingInput_ = false;
  RunStatements();
}

void ScriptSplitter::RunStatements() {
  struct RunningFlag {
    bool& flag;
    bool saved;
    explicit RunningFlag(bool& f) : flag(f), saved(f) { flag = true; }
    ~RunningFlag() { flag = saved; }
  } running(running_);
  std::string text;
  while (!paused_ && (HasScriptLine() || !WorkIsBlank() || inputIndex_ < inputLines_.size())) {
    NextStatement(text);
    Dispatch(ClassifyTokens(tokens_, tokenCount_), text);
  }
}

// --- WorkText ---------------------------------------------------------------

bool ScriptSplitter::WorkIsBlank() const { return IsBlank(Work()); }

void ScriptSplitter::SkipWhite() {
  std::string_view work = Work();
  std::size_t i = 0;
  while (i < work.size() && IsWhite(work[i])) ++i;
  Consume(i);
}

// Drops the text that is consumed and not part of the statement in hand,
// when it outweighs the rest (so that text is moved rarely).
void ScriptSplitter::DropConsumed() {
  const std::size_t from = std::min(pos_, statementStart_);
  if (from == 0) return;
  if (from == work_.size()) {
    work_.clear();  // nothing to move
  } else if (from >= work_.size() - from) {
    work_.erase(0, from);
  } else {
    return;
  }
  pos_ -= from;
  if (statementStart_ != kNoStatement) statementStart_ -= from;
}

// How many bytes of script text are still to come, as WorkText joins them
// (every line with a line break of two bytes); 0 when that is not known.
std::size_t ScriptSplitter::UnreadBytes() const {
  auto left = [](std::size_t total, std::size_t read) { return total > read ? total - read : 0; };
  std::size_t bytes = left(inputBytes_, inputBytesRead_);
  if (!reader_) return bytes + left(scriptBytes_, scriptBytesRead_);
  // A line break of one byte in the reader's text takes two in WorkText.
  if (readerExpectedBytes_ != 0) bytes += 2 * left(readerExpectedBytes_, readerBytesRead_);
  return bytes;
}

// Called before `extra` bytes are appended to WorkText. A long statement
// that would outgrow the buffer gets room for the rest of the script in one
// step: growing by doubling would copy its text again and again, touch new
// memory each time, and hold the old and the new buffer at once. The room is
// address space; memory is only used as text is written into it.
void ScriptSplitter::MakeRoom(std::size_t extra) {
  const std::size_t needed = work_.size() + extra;
  if (needed <= work_.capacity() || statementStart_ == kNoStatement ||
      work_.size() - statementStart_ < kLongStatement) {
    return;
  }
  const std::size_t unread = UnreadBytes();
  if (unread == 0) return;  // not known: the buffer grows as usual
  try {
    work_.reserve(std::max(needed + unread, 2 * work_.capacity()));
    AdviseLargeBuffer(work_.data(), work_.capacity());
  } catch (const std::bad_alloc&) {
    // The system refused the room: the buffer grows as usual.
  } catch (const std::length_error&) {
  }
}

void ScriptSplitter::AppendLine(const std::string& line) {
  SettleTail();
  DropConsumed();
  MakeRoom(line.size() + 2);
  work_ += "\r\n";
  work_ += line;
}

// Appends a line that may be taken over: when nothing of WorkText is left,
// a long line's own buffer becomes WorkText, so that it is not copied.
void ScriptSplitter::AppendOwnLine(std::string& line) {
  constexpr std::size_t kLongLine = 1 << 16;  // shorter lines are cheaper to copy
  SettleTail();
  if (std::min(pos_, statementStart_) < work_.size() || line.size() < kLongLine) {
    AppendLine(line);
    return;
  }
  line.insert(0, "\r\n");
  work_.swap(line);
  pos_ = 0;
  if (statementStart_ != kNoStatement) statementStart_ = 0;
}

bool ScriptSplitter::HasScriptLine() {
  if (!reader_) return scriptIndex_ < script_.size();
  if (!readerLineRead_) {
    readerLine_.clear();
    readerHasLine_ = reader_(readerLine_);
    readerLineRead_ = true;
  }
  return readerHasLine_;
}

// Appends the next script line (there must be one) to WorkText.
void ScriptSplitter::AppendScriptLine(bool& hasText) {
  ++scriptIndex_;
  if (!reader_) {
    const std::string& line = script_[scriptIndex_ - 1];
    scriptBytesRead_ += line.size() + 2;
    AppendLine(line);
    hasText = hasText || !IsBlank(line);
    return;
  }
  hasText = hasText || !IsBlank(readerLine_);
  readerBytesRead_ += readerLine_.size() + 1;
  AppendOwnLine(readerLine_);
  readerLineRead_ = false;
}

bool ScriptSplitter::NextLine() {
  const bool fromInput = inputIndex_ < inputLines_.size();
  readingInput_ = fromInput;
  bool hasText = !WorkIsBlank();
  if (fromInput) {
    do {
      const std::string& line = inputLines_[inputIndex_++];
      inputBytesRead_ += line.size() + 2;
      AppendLine(line);
      hasText = hasText || !IsBlank(line);
    } while (inputIndex_ < inputLines_.size() && !hasText);
    // An included file that ended in blank lines: the script goes on.
    if (!hasText) NextLine();
    return true;
  }
  if (!HasScriptLine()) return false;
  do {
    AppendScriptLine(hasText);
  } while (!hasText && HasScriptLine());
  return true;
}

bool ScriptSplitter::SkipLeadingComments() {
  SkipWhite();
  while (Work().starts_with("/*")) {
    std::size_t from = 0;
    std::size_t end;
    while ((end = Work().find("*/", from)) == std::string_view::npos) {
      // Only the newly read line needs searching (and the character before it).
      from = Work().empty() ? 0 : Work().size() - 1;
      if (!NextLine()) return false;
    }
    Consume(end + 2);
    SkipWhite();
    if (Work().empty()) NextLine();
    SkipWhite();
  }
  return true;
}

// --- Statements and tokens --------------------------------------------------

void ScriptSplitter::NextStatement(std::string& text) {
  text.clear();
  tokens_.clear();
  tokenCount_ = 0;
  keepAllTokens_ = false;
  tailPending_ = false;
  bodyEnds_ = false;
  if (WorkIsBlank()) NextLine();
  if (!readingInput_) lineIndex_ = static_cast<int>(scriptIndex_);
  if (!SkipLeadingComments()) {
    ReportError("Invalid Comment", "");
    return;
  }
  inSingleQuotes_ = inDoubleQuotes_ = inComment_ = false;
  // A body cut short by the end of an earlier script must not swallow this
  // statement's terminator.
  inProcedureBody_ = false;
  complete_ = false;
  // The statement's text is the run of WorkText from here to its end; it is
  // taken once, when the statement is complete.
  statementStart_ = pos_;
  while (!complete_) {
    if (Work().empty() && !NextLine()) {
      SettleTail();
      TakeStatementText(pos_, pos_, 0, text);  // cut short by the end
      break;
    }
    ReadToken(text);
  }
  statementStart_ = kNoStatement;
}

void ScriptSplitter::BuildStops(char terminatorStart) {
  stops_.fill(false);
  for (char c : {' ', '/', '"', '\'', terminatorStart}) stops_[static_cast<unsigned char>(c)] = true;
  stopsTerminator_ = terminatorStart;
  stopsReady_ = true;
}

bool ScriptSplitter::BodyEndsHere() const {
  if (tokens_.size() >= 2 && Is(LastToken(1), "END") && LastToken(0) == ";") return true;
  return tokenCount_ == 5 && Is(tokens_[0], "ALTER") && Is(tokens_[1], "TRIGGER") &&
         (Is(tokens_[3], "ACTIVE") || Is(tokens_[3], "INACTIVE")) && tokens_[4] == ";";
}

void ScriptSplitter::ReadToken(std::string& text) {
  const std::string_view work = Work();
  const std::size_t size = work.size();
  // Inside a body the end depends on the tokens read so far only, which do
  // not change while this token is read; elsewhere on the terminator.
  const bool bodyEnds = inProcedureBody_ && bodyEnds_;
  const bool useTerminator = !inProcedureBody_ && !terminator_.empty();
  const char terminatorStart = useTerminator ? terminator_[0] : '\0';
  if (!stopsReady_ || stopsTerminator_ != terminatorStart) BuildStops(terminatorStart);
  const std::array<bool, 256>& stops = stops_;
  std::size_t i = 0;
  while (i < size) {
    if (inComment_) {
      // A comment ends at a "/" after a "*" (not at the token's first position).
      std::size_t end = work.find('/', std::max<std::size_t>(i, 1));
      while (end != std::string_view::npos && work[end - 1] != '*') end = work.find('/', end + 1);
      if (end == std::string_view::npos) {
        i = size;
        break;
      }
      inComment_ = false;
      i = end + 1;
      continue;
    }
    if (inSingleQuotes_ || inDoubleQuotes_) {
      // Only the closing quote matters; it finishes the token.
      const std::size_t close = work.find(inSingleQuotes_ ? '\'' : '"', i);
      i = close == std::string_view::npos ? size : close + 1;
      if (close != std::string_view::npos) inSingleQuotes_ = inDoubleQuotes_ = false;
      break;
    }
    if (bodyEnds) {
      EndStatement(i, text);
      return;
    }
    // Plain characters run up to the next one that matters.
    while (i < size && !stops[static_cast<unsigned char>(work[i])]) ++i;
    if (i == size) break;
    if (useTerminator && work[i] == terminatorStart && work.compare(i, terminator_.size(), terminator_) == 0) {
      EndStatement(i, text);
      return;
    }
    const char c = work[i];
    if (c == ' ') break;  // the space goes with the white space after the token
    if (c == '/' && i + 1 < size && work[i + 1] == '*') {
      inComment_ = true;
    } else if (c == '"') {
      inDoubleQuotes_ = true;
    } else if (c == '\'') {
      inSingleQuotes_ = true;
    }
    ++i;
  }
  // The white space that follows goes with the token's text, not the token.
  std::string_view trimmed = work.substr(0, i);
  if (i > 0 && (IsWhite(work[0]) || IsWhite(work[i - 1]))) trimmed = TrimWhite(trimmed);
  while (i < work.size() && IsWhite(work[i])) ++i;
  Consume(i);  // the views stay valid: WorkText itself is unchanged
  if (trimmed.empty()) return;
  if (tailPending_) {
    AddTailToken(trimmed);
  } else {
    AddToken(trimmed);
    AfterToken();
  }
}

// Adds a token to Tokens. Only a statement's first words and its last two
// ever decide anything, except the pairs of CONNECT and CREATE DATABASE:
// the middle of a longer statement (a procedure body) is counted, not kept,
// and a very long token (a quoted text) is kept by its start only. The last
// two of a long statement are held as views until SettleTail copies them.
void ScriptSplitter::AddToken(std::string_view token) {
  token = token.substr(0, kMaxTokenLength);
  ++tokenCount_;
  if (tailPending_) {  // the common case in a long body
    tail_[0] = tail_[1];
    tail_[1] = token;
    return;
  }
  const std::size_t kept = tokens_.size();
  if (kept < kHeadTokens + 2) {
    tokens_.emplace_back(token);
    if (kept + 1 == kHeadTokens + 2) keepAllTokens_ = KeepsAllTokens();
    return;
  }
  if (keepAllTokens_) {
    tokens_.emplace_back(token);
    return;
  }
  // The first of the last two gives way.
  tail_[0] = tokens_[kHeadTokens + 1];
  tail_[1] = token;
  tailPending_ = true;
}

// AddToken and AfterToken for a token of a long statement whose last two
// tokens are pending (the common case in a long body), in fewer steps.
void ScriptSplitter::AddTailToken(std::string_view token) {
  ++tokenCount_;
  tail_[0] = tail_[1];
  tail_[1] = token.substr(0, kMaxTokenLength);
  if (!inProcedureBody_) return;
  if (tail_[1].size() == 4 && Is(tail_[1], "END;")) {
    tail_[1] = tail_[1].substr(0, 3);
    AddTailToken(";");
    return;
  }
  // Past the head, only "END" ";" ends the body.
  bodyEnds_ = tail_[1].size() == 1 && tail_[1][0] == ';' && Is(tail_[0], "END");
}

bool ScriptSplitter::KeepsAllTokens() const {
  return Is(tokens_[0], "CONNECT") ||
         (Is(tokens_[0], "CREATE") && (Is(tokens_[1], "DATABASE") || Is(tokens_[1], "SCHEMA")));
}

// The last token (before = 0) or the one before it (before = 1).
std::string_view ScriptSplitter::LastToken(std::size_t before) const {
  if (tailPending_) return tail_[1 - before];
  return tokens_[tokens_.size() - 1 - before];
}

void ScriptSplitter::ShortenLastToken(std::size_t length) {
  if (tailPending_) {
    tail_[1] = tail_[1].substr(0, length);
  } else {
    tokens_.back().resize(length);
  }
}

// Copies the last two tokens of a long statement into Tokens. The first may
// be a view of Tokens' last entry, so that entry is read before it is written.
void ScriptSplitter::SettleTail() {
  if (!tailPending_) return;
  tokens_[kHeadTokens].assign(tail_[0]);
  tokens_[kHeadTokens + 1].assign(tail_[1]);
  tailPending_ = false;
}

// Looks at the token just added to Tokens. Inside a body, whether the body
// ends before the next token depends on the tokens only, so it is decided
// here, once per token.
void ScriptSplitter::AfterToken() {
  const std::size_t n = tokenCount_;
  if (n == 2 && (Is(tokens_[0], "CREATE") || Is(tokens_[0], "ALTER")) &&
      (Is(tokens_[1], "PROCEDURE") || Is(tokens_[1], "TRIGGER")) && terminator_ == ";") {
    inProcedureBody_ = true;
  }
  if (!inProcedureBody_) return;
  if (Is(LastToken(0), "END;")) {
    ShortenLastToken(3);
    AddToken(";");
  } else if (n == 4 && Is(tokens_[0], "ALTER") && Is(tokens_[1], "TRIGGER") &&
             (Is(tokens_[3], "ACTIVE;") || Is(tokens_[3], "INACTIVE;"))) {
    tokens_[3].pop_back();
    AddToken(";");
  }
  bodyEnds_ = BodyEndsHere();
}

void ScriptSplitter::EndStatement(std::size_t tokenLength, std::string& text) {
  SettleTail();
  const std::size_t tokenStart = pos_;
  std::size_t cut = pos_;  // the text before the last token ends here
  std::size_t consumed = tokenLength;
  if (inProcedureBody_) {
    // The body ended with the word "END;" (or ALTER TRIGGER ... ACTIVE;): that
    // ";" ends the statement and is not part of it, nor is the white space
    // after it. It was read as part of a token, so nothing more is taken from
    // the text that follows.
    std::size_t end = cut;
    while (end > statementStart_ && IsWhite(work_[end - 1])) --end;
    if (end > statementStart_ && work_[end - 1] == ';') cut = end - 1;
    inProcedureBody_ = false;
  } else {
    consumed += terminator_.size();
  }
  complete_ = true;
  const std::string_view token = Work().substr(0, tokenLength);
  std::string lastToken = UpperCase(TrimWhite(token).substr(0, kMaxTokenLength));
  Consume(consumed);
  TakeStatementText(cut, tokenStart, tokenLength, text);
  if (!lastToken.empty()) {
    AddToken(lastToken);
    SettleTail();  // the view must not outlive lastToken
  }
}

// Sets `text` to the statement just read: WorkText from statementStart_ to
// `cut`, followed by `length` bytes from `from` (cut <= from, and the reading
// position stands at or after from + length). A long statement that is most
// of WorkText takes WorkText's buffer instead of a copy of it (its text is
// not held twice); the unconsumed rest then becomes WorkText.
void ScriptSplitter::TakeStatementText(std::size_t cut, std::size_t from, std::size_t length, std::string& text) {
  const std::size_t size = cut - statementStart_ + length;
  if (size < kLongStatement || work_.size() - (from + length) > size) {
    text.assign(work_, statementStart_, cut - statementStart_);
    text.append(work_, from, length);
    return;
  }
  text.swap(work_);
  work_.assign(text, pos_, std::string::npos);
  pos_ = 0;
  if (length != 0 && cut != from) std::memmove(text.data() + cut, text.data() + from, length);
  text.resize(cut + length);
  text.erase(0, statementStart_);
  statementStart_ = kNoStatement;
}

// --- Handing out ------------------------------------------------------------

void ScriptSplitter::Dispatch(StatementKind kind, const std::string& text) {
  switch (kind) {
    case stmtEMPTY:
      return;
    case stmtERR:
      ReportError("Invalid statement", text);
      return;
    case stmtTERM: {
      std::string terminator = tokens_[2];
      if (OnParse) OnParse(*this, kind, terminator);
      terminator_ = std::move(terminator);
      return;
    }
    case stmtINPUT:
      LoadInput(text);
      return;
    case stmtSET: {
      std::string words;
      for (std::size_t i = 1; i < tokens_.size(); ++i) words += tokens_[i] + " ";
      if (OnParse) OnParse(*this, kind, Trim(words));
      return;
    }
    default:
      if (OnParse) OnParse(*this, kind, text);
      return;
  }
}

void ScriptSplitter::LoadInput(const std::string& text) {
  const std::string name = Unquote(tokens_[1]);
  // Only a regular file is a script: a folder or a device (which might never
  // end, or block on opening) is refused, as Windows refuses them.
  std::string contents;
  if (const int error = files_.ReadFile(name, contents, SIZE_MAX); error != 0) {
    ReportError(OpenFailure(name, InputError(error)), text);
    return;
  }
  inputLines_ = SplitLines(contents);
  inputIndex_ = 0;
  inputBytes_ = 0;
  inputBytesRead_ = 0;
  for (const std::string& line : inputLines_) inputBytes_ += line.size() + 2;
}

void ScriptSplitter::ReportError(const std::string& error, const std::string& text) {
  if (OnError) OnError(*this, error, text, lineIndex_);
  paused_ = true;
}

}  // namespace vanta
