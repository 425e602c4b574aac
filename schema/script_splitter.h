#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// The statement splitter of schema scripts: cuts a script's text into SQL
// statements and classifies each by its first words. It needs no database;
// the runner (script_runner.h) executes what it hands out. The splitter itself
// carries out SET TERM (terminator change) and INPUT (inclusion of a file).
//
// Texts are Windows-1252 bytes. White space means the codes 0 to 32.
namespace vanta {

enum StatementKind {
  stmtDDL,                // data definition sent to the server
  stmtDML,                // INSERT, DELETE, SELECT, UPDATE, EXECUTE
  stmtSET,                // SET AUTODDL / STATISTICS / SQL DIALECT / NAMES / SAVEPOINTS
  stmtCONNECT,            // CONNECT
  stmtDrop,               // DROP DATABASE
  stmtCREATE,             // CREATE DATABASE, CREATE SCHEMA
  stmtINPUT,              // INPUT (include a file)
  stmtUNK,                // never produced
  stmtEMPTY,              // no token
  stmtTERM,               // SET TERM
  stmtERR,                // anything not recognised
  stmtCOMMIT,             // COMMIT
  stmtROLLBACK,           // ROLLBACK
  stmtReconnect,          // RECONNECT
  stmtRollbackSavePoint,  // ROLLBACK TO SAVEPOINT
  stmtReleaseSavePoint,   // RELEASE SAVEPOINT
  stmtStartSavepoint,     // SAVEPOINT
  stmtCOMMITRetaining,    // COMMIT RETAINING
  stmtROLLBACKRetaining,  // ROLLBACK RETAINING
  stmtBatchStart,         // BATCH START
  stmtBatchExecute,       // BATCH EXECUTE
};

// The enumerator's name ("stmtDDL", ...), for messages and test output.
const char* ParseKindName(StatementKind kind);

// The kind of a statement from its tokens (as the splitter keeps them: the
// last one upper-cased). The first rule that applies wins.
StatementKind ClassifyTokens(const std::vector<std::string>& tokens);
// The same for a statement of `count` tokens of which `tokens` holds the
// first ones (at least five, when there are that many).
StatementKind ClassifyTokens(const std::vector<std::string>& tokens, std::size_t count);

class ScriptSplitter;

// A statement cut and classified. For stmtTERM the text is the new
// terminator; for stmtSET the words after SET, each followed by one space,
// trailing white space removed; for every other kind the statement's text.
using SplitterStatementEvent =
    std::function<void(ScriptSplitter& sender, StatementKind kind, const std::string& sqlText)>;
// A statement the language rejects ("Invalid statement", "Invalid Comment",
// an INPUT file that cannot be read). lineIndex is LineIndex().
using SplitterErrorEvent =
    std::function<void(ScriptSplitter& sender, const std::string& error, const std::string& sqlText, int lineIndex)>;

class ScriptSplitter {
 public:
  // INPUT reads the included file through `files`, which must outlive the
  // splitter.
  explicit ScriptSplitter(FileSystem& files);

  // The script's lines (without line breaks). Setting copies them. The
  // mutable form lets the owner edit lines in place before a run.
  const std::vector<std::string>& Script() const { return script_; }
  std::vector<std::string>& Script() { return script_; }
  void SetScript(std::vector<std::string> lines) {
    script_ = std::move(lines);
    SetScriptReader(nullptr);
  }

  // Gives the next script line (without its line break) in `line` and
  // returns true, or returns false at the end of the script. The line may be
  // taken over (moved from) by the splitter.
  using LineReader = std::function<bool(std::string& line)>;
  // Reads the script from `reader` instead of Script(), one line as it is
  // needed, so that a script read from a file or a stream is never held
  // whole. A reader is read once: Execute goes on from where it stands.
  // Setting an empty reader (or SetScript) returns to Script().
  // `expectedBytes` is the script's size when it is known beforehand (a
  // file's size), 0 when not: a statement that grows long then takes room
  // for the rest of the script at once (address space only; memory is used
  // as the text arrives) instead of being moved again and again as it grows.
  // A wrong figure costs only that room.
  void SetScriptReader(LineReader reader, std::size_t expectedBytes = 0);

  // Ends statements; ";" at creation. Compared exactly (case-sensitive) and
  // may be several characters long. A new value applies to the statements
  // read after it; it is kept from one run to the next. An empty terminator
  // never matches.
  const std::string& Terminator() const { return terminator_; }
  void SetTerminator(std::string terminator) { terminator_ = std::move(terminator); }

  // Set, the run stops after the statement in hand. Cleared while no run is
  // going on, the interrupted run resumes at once (RunStatements); cleared
  // from inside a handler of the run, the run simply goes on.
  bool Paused() const { return paused_; }
  void SetPaused(bool paused);

  // Number of script lines read when the current statement began (lines of
  // an INPUT file do not count).
  int LineIndex() const { return lineIndex_; }

  // The tokens of the statement just cut: white space and comments around
  // them removed, the last one upper-cased. Valid inside OnParse. Of a
  // statement of more than kHeadTokens + 2 tokens (a procedure body) only the
  // first kHeadTokens and the last two are held, except for CONNECT and
  // CREATE DATABASE, which keep all; a token is held by its first
  // kMaxTokenLength characters. TokenCount() counts them all.
  static constexpr std::size_t kHeadTokens = 62;
  static constexpr std::size_t kMaxTokenLength = 1 << 16;
  const std::vector<std::string>& Tokens() const { return tokens_; }
  // A statement of at least kLongStatement bytes is long: its text is handed
  // out in the buffer it was read into rather than as a copy, and that buffer
  // takes room for the rest of the script when it has to grow.
  static constexpr std::size_t kLongStatement = 1 << 16;
  std::size_t TokenCount() const { return tokenCount_; }

  // Called for every statement except empty and faulty ones (see the types).
  SplitterStatementEvent OnParse;
  // Called for every parse error; the splitter then sets Paused, so the
  // statements after the faulty one are not read.
  SplitterErrorEvent OnError;

  // Starts a run from the first script line: the reading position, the
  // included file, Paused and any text left unread by an interrupted run are
  // reset (Terminator is kept), then RunStatements.
  void Execute();

  // Cuts, classifies and hands out statements until the script and any
  // included file are consumed, or Paused is set. Errors raised by OnParse
  // leave it (the splitter stays usable: the next Execute starts afresh).
  void RunStatements();

 private:
  // The unconsumed text (WorkText) is work_ from pos_ on; it is never copied
  // per token (a statement's text is taken once, from work_), and the
  // consumed prefix is dropped only when it outweighs the rest, so splitting
  // stays linear in the size of the script.
  std::string_view Work() const { return std::string_view(work_).substr(pos_); }
  bool WorkIsBlank() const;
  void Consume(std::size_t count) { pos_ += count; }
  void SkipWhite();
  void DropConsumed();
  void MakeRoom(std::size_t extra);
  std::size_t UnreadBytes() const;
  void AppendLine(const std::string& line);
  void AppendOwnLine(std::string& line);
  bool HasScriptLine();
  void AppendScriptLine(bool& hasText);
  void TakeStatementText(std::size_t cut, std::size_t from, std::size_t length, std::string& text);

  bool NextLine();
  bool SkipLeadingComments();
  void NextStatement(std::string& text);
  void ReadToken(std::string& text);
  void AddToken(std::string_view token);
  void AddTailToken(std::string_view token);
  std::string_view LastToken(std::size_t before) const;
  void ShortenLastToken(std::size_t length);
  void SettleTail();
  bool KeepsAllTokens() const;
  void AfterToken();
  void EndStatement(std::size_t tokenLength, std::string& text);
  bool BodyEndsHere() const;
  // The characters at which a plain run of a token stops: white space that
  // ends it, the starts of comments and quotes, and the terminator's first
  // character ("\0" for none), in stops_. Built again when that character
  // changes.
  void BuildStops(char terminatorStart);
  void Dispatch(StatementKind kind, const std::string& text);
  void LoadInput(const std::string& text);
  void ReportError(const std::string& error, const std::string& text);

  FileSystem& files_;
  std::vector<std::string> script_;
  // Bytes of Script() as WorkText joins them (each line and a line break),
  // counted when a run starts, and how many of them were read since.
  std::size_t scriptBytes_ = 0;
  std::size_t scriptBytesRead_ = 0;
  LineReader reader_;
  std::size_t readerExpectedBytes_ = 0;
  std::size_t readerBytesRead_ = 0;  // each line and one byte of line break
  std::string readerLine_;           // the reader's next line, read ahead
  bool readerLineRead_ = false;      // readerLine_/readerHasLine_ are valid
  bool readerHasLine_ = false;
  std::string terminator_ = ";";
  bool paused_ = false;
  bool running_ = false;
  int lineIndex_ = 0;

  std::string work_;
  std::size_t pos_ = 0;
  // Where in work_ the statement being read begins (kNoStatement between
  // statements); text from there on is kept.
  static constexpr std::size_t kNoStatement = static_cast<std::size_t>(-1);
  std::size_t statementStart_ = kNoStatement;
  std::vector<std::string> tokens_;
  std::size_t tokenCount_ = 0;
  // Of a statement longer than kHeadTokens + 2 tokens: whether every token
  // is kept (CONNECT, CREATE DATABASE), decided when the head is full.
  bool keepAllTokens_ = false;
  // The last two tokens of a long statement, while they are still views of
  // WorkText (or of literals) and not yet copied into Tokens: copying every
  // word of a long body costs more than reading it. Settled (copied) before
  // WorkText changes and when the statement ends.
  std::array<std::string_view, 2> tail_{};
  bool tailPending_ = false;

  std::vector<std::string> inputLines_;
  std::size_t inputIndex_ = 0;
  std::size_t inputBytes_ = 0;  // as scriptBytes_, for the included file
  std::size_t inputBytesRead_ = 0;
  bool readingInput_ = false;
  std::size_t scriptIndex_ = 0;

  std::array<bool, 256> stops_{};
  char stopsTerminator_ = '\0';
  bool stopsReady_ = false;

  // Reading state of one statement.
  bool inSingleQuotes_ = false;
  bool inDoubleQuotes_ = false;
  bool inComment_ = false;
  bool inProcedureBody_ = false;
  bool bodyEnds_ = false;  // BodyEndsHere() after the last token read
  bool complete_ = false;
};

}  // namespace vanta
