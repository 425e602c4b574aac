#include "schema/ib_sql_parser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/strings.h"

namespace vanta {

namespace {

bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (!IsWhite(c)) return false;
  }
  return true;
}

// Case-insensitive (ASCII) equality that costs nothing for texts of another
// length: tokens may be very long (a quoted text of a megabyte).
bool Is(std::string_view token, std::string_view keyword) {
  return token.size() == keyword.size() && SameText(token, keyword);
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
std::string OpenFailure(const std::string& name, int error) {
  int code = 0;
  if (error == ENOENT || error == 0) code = 2;
  if (error == ENOTDIR) code = 3;
  if (error == EACCES || error == EPERM || error == EISDIR) code = 5;
  std::string reason = code != 0 ? SystemErrorMessage(code) : std::string(std::strerror(error));
  return "Cannot open file \"" + name + "\". " + reason;
}

}  // namespace

const char* ParseKindName(TIBParseKind kind) {
  static const char* const names[] = {
      "stmtDDL",          "stmtDML",
      "stmtSET",          "stmtCONNECT",
      "stmtDrop",         "stmtCREATE",
      "stmtINPUT",        "stmtUNK",
      "stmtEMPTY",        "stmtTERM",
      "stmtERR",          "stmtCOMMIT",
      "stmtROLLBACK",     "stmtReconnect",
      "stmtRollbackSavePoint", "stmtReleaseSavePoint",
      "stmtStartSavepoint",    "stmtCOMMITRetaining",
      "stmtROLLBACKRetaining", "stmtBatchStart",
      "stmtBatchExecute",
  };
  auto index = static_cast<std::size_t>(kind);
  return index < std::size(names) ? names[index] : "?";
}

TIBParseKind ClassifyTokens(const std::vector<std::string>& tokens) {
  const std::size_t n = tokens.size();
  if (n == 0) return stmtEMPTY;
  const std::string& t0 = tokens[0];
  auto word = [&](std::size_t i, std::string_view keyword) { return i < n && Is(tokens[i], keyword); };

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

TIBSQLParser::TIBSQLParser() = default;

void TIBSQLParser::SetPaused(bool paused) {
  bool resume = paused_ && !paused && !running_;
  paused_ = paused;
  if (resume) RunStatements();
}

void TIBSQLParser::Execute() {
  scriptIndex_ = 0;
  inputIndex_ = 0;
  inputLines_.clear();
  paused_ = false;
  // Text left unread by an interrupted run belongs to that run's script: it
  // must not be executed as the start of this one.
  work_.clear();
  pos_ = 0;
  readingInput_ = false;
  RunStatements();
}

void TIBSQLParser::RunStatements() {
  struct RunningFlag {
    bool& flag;
    bool saved;
    explicit RunningFlag(bool& f) : flag(f), saved(f) { flag = true; }
    ~RunningFlag() { flag = saved; }
  } running(running_);
  std::string text;
  while (!paused_ &&
         (scriptIndex_ < script_.size() || !WorkIsBlank() || inputIndex_ < inputLines_.size())) {
    NextStatement(text);
    Dispatch(ClassifyTokens(tokens_), text);
  }
}

// --- WorkText ---------------------------------------------------------------

bool TIBSQLParser::WorkIsBlank() const { return IsBlank(Work()); }

void TIBSQLParser::SkipWhite() {
  std::string_view work = Work();
  std::size_t i = 0;
  while (i < work.size() && IsWhite(work[i])) ++i;
  Consume(i);
}

void TIBSQLParser::AppendLine(const std::string& line) {
  if (pos_ > 0 && pos_ >= work_.size() - pos_) {
    work_.erase(0, pos_);
    pos_ = 0;
  }
  work_ += "\r\n";
  work_ += line;
}

bool TIBSQLParser::NextLine() {
  const bool fromInput = inputIndex_ < inputLines_.size();
  readingInput_ = fromInput;
  const std::vector<std::string>& source = fromInput ? inputLines_ : script_;
  std::size_t& index = fromInput ? inputIndex_ : scriptIndex_;
  if (index >= source.size()) return false;
  bool hasText = !WorkIsBlank();
  do {
    const std::string& line = source[index++];
    AppendLine(line);
    hasText = hasText || !IsBlank(line);
  } while (index < source.size() && !hasText);
  // An included file that ended in blank lines: the script goes on.
  if (fromInput && !hasText) NextLine();
  return true;
}

bool TIBSQLParser::SkipLeadingComments() {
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

void TIBSQLParser::NextStatement(std::string& text) {
  text.clear();
  tokens_.clear();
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
  while (!complete_) {
    if (Work().empty() && !NextLine()) break;
    ReadToken(text);
  }
}

bool TIBSQLParser::BodyEndsHere() const {
  const std::size_t n = tokens_.size();
  if (n >= 2 && Is(tokens_[n - 2], "END") && tokens_[n - 1] == ";") return true;
  return n == 5 && Is(tokens_[0], "ALTER") && Is(tokens_[1], "TRIGGER") &&
         (Is(tokens_[3], "ACTIVE") || Is(tokens_[3], "INACTIVE")) && tokens_[4] == ";";
}

void TIBSQLParser::ReadToken(std::string& text) {
  const std::string_view work = Work();
  std::size_t i = 0;
  bool finished = false;
  while (!finished && i < work.size()) {
    if (!inSingleQuotes_ && !inDoubleQuotes_ && !inComment_) {
      bool ends = inProcedureBody_
                      ? BodyEndsHere()
                      : !terminator_.empty() && work.substr(i).starts_with(terminator_);
      if (ends) {
        EndStatement(i, text);
        return;
      }
    }
    const char c = work[i];
    if (inComment_) {
      if (c == '/' && i > 0 && work[i - 1] == '*') inComment_ = false;
    } else if (!inSingleQuotes_ && !inDoubleQuotes_ && c == '/' && i + 1 < work.size() &&
               work[i + 1] == '*') {
      inComment_ = true;
    } else if (c == ' ' && !inSingleQuotes_ && !inDoubleQuotes_) {
      break;  // the space goes with the white space after the token
    } else if (c == '"' && !inSingleQuotes_) {
      finished = inDoubleQuotes_;
      inDoubleQuotes_ = !inDoubleQuotes_;
    } else if (c == '\'' && !inDoubleQuotes_) {
      finished = inSingleQuotes_;
      inSingleQuotes_ = !inSingleQuotes_;
    }
    ++i;
  }
  while (i < work.size() && IsWhite(work[i])) ++i;
  const std::string_view token = work.substr(0, i);
  text.append(token);
  std::string trimmed = Trim(token);
  Consume(i);
  if (!trimmed.empty()) AfterToken(std::move(trimmed));
}

void TIBSQLParser::AfterToken(std::string token) {
  tokens_.push_back(std::move(token));
  const std::size_t n = tokens_.size();
  if (n == 2 && (Is(tokens_[0], "CREATE") || Is(tokens_[0], "ALTER")) &&
      (Is(tokens_[1], "PROCEDURE") || Is(tokens_[1], "TRIGGER")) && terminator_ == ";") {
    inProcedureBody_ = true;
  }
  if (!inProcedureBody_) return;
  if (Is(tokens_.back(), "END;")) {
    tokens_.back().resize(3);
    tokens_.push_back(";");
  } else if (n == 4 && Is(tokens_[0], "ALTER") && Is(tokens_[1], "TRIGGER") &&
             (Is(tokens_[3], "ACTIVE;") || Is(tokens_[3], "INACTIVE;"))) {
    tokens_[3].pop_back();
    tokens_.push_back(";");
  }
}

void TIBSQLParser::EndStatement(std::size_t tokenLength, std::string& text) {
  std::size_t consumed = tokenLength;
  if (inProcedureBody_) {
    // The body ended with the word "END;" (or ALTER TRIGGER ... ACTIVE;): that
    // ";" ends the statement and is not part of it. It was read as part of a
    // token, so nothing more is taken from the text that follows.
    std::size_t last = text.size();
    while (last > 0 && IsWhite(text[last - 1])) --last;
    if (last > 0 && text[last - 1] == ';') text.erase(last - 1);
    inProcedureBody_ = false;
  } else {
    consumed += terminator_.size();
  }
  complete_ = true;
  const std::string_view token = Work().substr(0, tokenLength);
  text.append(token);
  std::string last = UpperCase(Trim(token));
  Consume(consumed);
  if (!last.empty()) tokens_.push_back(std::move(last));
}

// --- Handing out ------------------------------------------------------------

void TIBSQLParser::Dispatch(TIBParseKind kind, const std::string& text) {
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

void TIBSQLParser::LoadInput(const std::string& text) {
  const std::string name = Unquote(tokens_[1]);
  const std::filesystem::path path = HostPath(name);
  // Only a regular file is a script: a folder or a device (which might never
  // end, or block on opening) is refused, as Windows refuses them.
  std::error_code status;
  const auto type = std::filesystem::status(path, status).type();
  if (type != std::filesystem::file_type::regular) {
    ReportError(OpenFailure(name, type == std::filesystem::file_type::not_found ? ENOENT : EACCES), text);
    return;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  std::string contents;
  if (file) contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!file || file.bad()) {
    ReportError(OpenFailure(name, errno), text);
    return;
  }
  inputLines_ = SplitLines(contents);
  inputIndex_ = 0;
}

void TIBSQLParser::ReportError(const std::string& error, const std::string& text) {
  if (OnError) OnError(*this, error, text, lineIndex_);
  paused_ = true;
}

}  // namespace vanta
