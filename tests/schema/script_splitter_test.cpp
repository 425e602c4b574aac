/*
 * Tests ScriptSplitter, which takes a script as a line list (SetScript) or from a reader callback
 * (SetScriptReader). On Execute it splits the script on its current terminator and passes each
 * statement, with its StatementKind, to OnParse, or an invalid one to OnError. Recorder turns both
 * callbacks into strings, so whole runs can be compared as event lists. The table-driven cases
 * check each split against both kinds of input, ClassifyTokens is checked on its own, and Tokens
 * and TokenCount are read from inside OnParse. Further tests cover INPUT of files from the current
 * folder, state kept or dropped between runs, pausing from a handler and exceptions thrown out of
 * one.
 */
#include "schema/script_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

// Runs the splitter and records what it hands out, one line per event:
// "<kind>|<text>" for statements, "error|<message>|<text>|<line index>".
class Recorder {
 public:
  // Both handlers capture this, which ties them to this object, so a Recorder is used where it was
  // built.
  Recorder() {
    parser.OnParse = [this](ScriptSplitter&, StatementKind kind, const std::string& text) {
      // The statement text arrives without its terminator, so one event per statement reads
      // kind|text.
      events.push_back(std::string(ParseKindName(kind)) + "|" + text);
    };
    parser.OnError = [this](ScriptSplitter&, const std::string& error, const std::string& text, int line) {
      // The line is 1-based and is the line where the failing statement began: in
      // ErrorGivesTheLineWhereTheStatementBegan the text starts at BOGUS on the fifth script line
      // and the event ends in |5.
      events.push_back("error|" + error + "|" + text + "|" + std::to_string(line));
    };
  }
  std::vector<std::string> Run(std::vector<std::string> lines) {
    // Only the events are reset. The parser keeps what Execute leaves in it, such as the
    // terminator, so consecutive Runs on one Recorder see each other's SET TERM.
    events.clear();
    parser.SetScript(std::move(lines));
    parser.Execute();
    return events;
  }

  // RealFileSystem lets INPUT statements open real files, which the INPUT tests place in the
  // current working folder.
  ScriptSplitter parser{RealFileSystem()};
  std::vector<std::string> events;
};

struct SplitCase {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> events;
};

// gtest prints a parameter with a PrintTo found for its type, so failure output names the case
// instead of dumping its vectors.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, HandsOutStatementsWithTheirKinds) {
  Recorder recorder;
  EXPECT_EQ(recorder.Run(GetParam().script), GetParam().events);
}

// Read line by line from a reader, every script splits as from Script().
TEST_P(SplitTest, AScriptFromAReaderSplitsTheSame) {
  Recorder recorder;
  // next is captured by reference and advanced on each call; once every line has been given, the
  // reader returns false and leaves line untouched.
  std::size_t next = 0;
  const std::vector<std::string>& script = GetParam().script;
  // No size is passed here, unlike in LongStatementTest, so this covers the reader with no size
  // given.
  recorder.parser.SetScriptReader([&](std::string& line) {
    if (next == script.size()) return false;
    line = script[next++];
    return true;
  });
  recorder.parser.Execute();
  EXPECT_EQ(recorder.events, GetParam().events);
}

// The expected events show the rules of splitting. The terminator is dropped from the text, and
// the lines of one statement are joined with \r\n. Text after a terminator on the same line starts
// a new statement, with leading blanks dropped and trailing ones kept. A terminator inside quotes
// or block comments does not split. A CREATE TRIGGER or PROCEDURE body ends at the first END word
// followed by the terminator, even an inner one. An unlisted first word, COMMIT WORK or an
// unclosed comment stops the run at that statement.
const SplitCase kSplitCases[] = {
    {"EmptyScript", {}, {}},
    {"BlankLinesOnly", {"", "   ", "\t"}, {}},
    {"DropThenSetTermAndTriggerBody",
     {"drop view itens_nota;", "", "SET TERM ^ ;", "CREATE TRIGGER TI FOR ITENS ACTIVE BEFORE INSERT AS", "BEGIN",
      "  NEW.ID = 1;", "END", "^", "SET TERM ; ^", "COMMIT;"},
     {"stmtDDL|drop view itens_nota", "stmtTERM|^",
      "stmtDDL|CREATE TRIGGER TI FOR ITENS ACTIVE BEFORE INSERT AS\r\nBEGIN\r\n  NEW.ID = 1;\r\nEND\r\n", "stmtTERM|;",
      "stmtCOMMIT|COMMIT"}},
    {"TerminatorOfSeveralCharacters",
     {"SET TERM !! ;", "INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)!!", "SET TERM ;!!", "DELETE FROM T;"},
     {"stmtTERM|!!", "stmtDML|INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)", "stmtTERM|;",
      "stmtDML|DELETE FROM T"}},
    {"SeveralStatementsOnOneLine",
     {"insert into t values (1);update t set a = 2 ;  delete from t;"},
     {"stmtDML|insert into t values (1)", "stmtDML|update t set a = 2 ", "stmtDML|delete from t"}},
    {"TerminatorInsideSingleQuotes",
     {"INSERT INTO T VALUES ('a;b', 'it''s;');", "COMMIT;"},
     {"stmtDML|INSERT INTO T VALUES ('a;b', 'it''s;')", "stmtCOMMIT|COMMIT"}},
    {"TerminatorInsideDoubleQuotes", {"INSERT INTO \"T;X\" VALUES (1);"}, {"stmtDML|INSERT INTO \"T;X\" VALUES (1)"}},
    {"TerminatorInsideBlockComment",
     {"INSERT INTO T /* one; two */ VALUES (1);", "INSERT INTO T /* over", "lines; */ VALUES (2);"},
     {"stmtDML|INSERT INTO T /* one; two */ VALUES (1)", "stmtDML|INSERT INTO T /* over\r\nlines; */ VALUES (2)"}},
    {"LeadingBlockCommentsDropped",
     {"/* header", "   of the script; */  /* another */", "", "CREATE TABLE T (A INTEGER);"},
     {"stmtDDL|CREATE TABLE T (A INTEGER)"}},
    {"LineCommentWithApostropheSwallowsTerminators",
     {"INSERT INTO T VALUES (1); -- it's done", "INSERT INTO T VALUES (2);", "INSERT INTO T VALUES (3);"},
     {"stmtDML|INSERT INTO T VALUES (1)",
      "error|Invalid statement|-- it's done\r\nINSERT INTO T VALUES (2);\r\nINSERT INTO T VALUES (3);|1"}},
    {"LineCommentIsPartOfTheStatement",
     {"-- note", "INSERT INTO T VALUES (1);"},
     {"error|Invalid statement|-- note\r\nINSERT INTO T VALUES (1)|1"}},
    {"TriggerWithoutSetTermEndsAtEndWord",
     {"CREATE TRIGGER TI FOR T ACTIVE BEFORE INSERT AS", "BEGIN", "  IF (NEW.ID IS NULL) THEN NEW.ID = 1;", "END;",
      "INSERT INTO T VALUES (1);"},
     {"stmtDDL|CREATE TRIGGER TI FOR T ACTIVE BEFORE INSERT AS\r\nBEGIN\r\n  IF (NEW.ID IS NULL) THEN "
      "NEW.ID = 1;\r\nEND",
      "stmtDML|INSERT INTO T VALUES (1)"}},
    {"InnerEndWordEndsTheBody",
     {"create procedure p as", "begin", "  if (1 = 1) then begin", "    exit;", "  end;", "end;"},
     {"stmtDDL|create procedure p as\r\nbegin\r\n  if (1 = 1) then begin\r\n    exit;\r\n  end",
      "error|Invalid statement|end|6"}},
    {"BodyEndWordFollowedByAStatementOnTheSameLine",
     {"CREATE PROCEDURE P AS BEGIN EXIT; END; INSERT INTO T VALUES (1);"},
     {"stmtDDL|CREATE PROCEDURE P AS BEGIN EXIT; END", "stmtDML|INSERT INTO T VALUES (1)"}},
    {"EndWordInsideTextDoesNotEndTheBody",
     {"CREATE PROCEDURE P AS BEGIN", "  INSERT INTO T VALUES ('END; ');", "END;"},
     {"stmtDDL|CREATE PROCEDURE P AS BEGIN\r\n  INSERT INTO T VALUES ('END; ');\r\nEND;"}},
    {"AlterTriggerActivation",
     {"ALTER TRIGGER TA INACTIVE;", "alter trigger tb active; ALTER TRIGGER TC ACTIVE ;"},
     {"stmtDDL|ALTER TRIGGER TA INACTIVE", "stmtDDL|alter trigger tb active", "stmtDDL|ALTER TRIGGER TC ACTIVE ;"}},
    {"CommitForms",
     {"COMMIT;", "commit retaining;", "COMMIT WORK RETAINING;", "ROLLBACK;", "rollback retaining;"},
     {"stmtCOMMIT|COMMIT", "stmtCOMMITRetaining|commit retaining", "stmtCOMMIT|COMMIT WORK RETAINING",
      "stmtROLLBACK|ROLLBACK", "stmtROLLBACKRetaining|rollback retaining"}},
    {"CommitWorkStopsTheRun",
     {"INSERT INTO T VALUES (1);", "COMMIT WORK;", "INSERT INTO T VALUES (2);"},
     {"stmtDML|INSERT INTO T VALUES (1)", "error|Invalid statement|COMMIT WORK|2"}},
    {"UnlistedFirstWordStopsTheRun",
     {"RECREATE TABLE T (A INTEGER);", "INSERT INTO T VALUES (2);"},
     {"error|Invalid statement|RECREATE TABLE T (A INTEGER)|1"}},
    {"UnclosedCommentStopsTheRun",
     {"INSERT INTO T VALUES (1);", "/* never closed", "INSERT INTO T VALUES (2);"},
     {"stmtDML|INSERT INTO T VALUES (1)", "error|Invalid Comment||2"}},
    {"LastStatementWithoutTerminator",
     {"INSERT INTO T VALUES (1);", "", "INSERT INTO T", "VALUES (2)", ""},
     {"stmtDML|INSERT INTO T VALUES (1)", "stmtDML|INSERT INTO T\r\nVALUES (2)\r\n"}},
    {"SetStatementsGiveTheirWords",
     {"SET AUTODDL OFF;", "set sql dialect 3;", "SET NAMES WIN1252;", "SET SAVEPOINTS ON ;", "SET STATISTICS ON;"},
     {"stmtSET|AUTODDL OFF", "stmtSET|sql dialect 3", "stmtSET|NAMES WIN1252", "stmtSET|SAVEPOINTS ON",
      "stmtSET|STATISTICS ON"}},
    {"ServerSetStatementsAreDdl",
     {"SET GENERATOR G TO 5;", "set statistics index idx;"},
     {"stmtDDL|SET GENERATOR G TO 5", "stmtDDL|set statistics index idx"}},
    {"ConnectionStatements",
     {"CONNECT 'a.fdb' USER 'SYSDBA';", "CREATE DATABASE 'b.fdb';", "DROP DATABASE;", "RECONNECT;", "BATCH START;",
      "BATCH EXECUTE;"},
     {"stmtCONNECT|CONNECT 'a.fdb' USER 'SYSDBA'", "stmtCREATE|CREATE DATABASE 'b.fdb'", "stmtDrop|DROP DATABASE",
      "stmtReconnect|RECONNECT", "stmtBatchStart|BATCH START", "stmtBatchExecute|BATCH EXECUTE"}},
    {"Savepoints",
     {"SAVEPOINT SP1;", "RELEASE SAVEPOINT SP1;", "rollback to savepoint sp1;"},
     {"stmtStartSavepoint|SAVEPOINT SP1", "stmtReleaseSavePoint|RELEASE SAVEPOINT SP1",
      "stmtRollbackSavePoint|rollback to savepoint sp1"}},
    {"ErrorGivesTheLineWhereTheStatementBegan",
     {"INSERT INTO T", "VALUES (1);", "", "", "BOGUS", "STATEMENT;"},
     {"stmtDML|INSERT INTO T\r\nVALUES (1)", "error|Invalid statement|BOGUS\r\nSTATEMENT|5"}},
};

// The third argument names each instance after its case; gtest accepts only letters, digits and
// underscores there, so case names must keep to those and stay distinct.
INSTANTIATE_TEST_SUITE_P(Scripts, SplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClassifyCase {
  std::vector<std::string> tokens;
  StatementKind kind;
};

// ClassifyTokens decides from the words alone and matches them without regard to case. COMMIT WORK
// alone is an error, while COMMIT WORK RETAINING is a plain stmtCOMMIT. WORK may sit between
// ROLLBACK and TO SAVEPOINT. SET STATISTICS INDEX is DDL, while SET STATISTICS ON is stmtSET. A
// SET with a missing or extra word is stmtERR.
TEST(ClassifyTokensTest, FirstMatchingRuleWins) {
  const ClassifyCase cases[] = {
      {{}, stmtEMPTY},
      {{"COMMIT"}, stmtCOMMIT},
      {{"COMMIT", "RETAINING"}, stmtCOMMITRetaining},
      {{"COMMIT", "WORK"}, stmtERR},
      {{"commit", "work", "RETAINING"}, stmtCOMMIT},
      {{"ROLLBACK"}, stmtROLLBACK},
      {{"ROLLBACK", "RETAINING"}, stmtROLLBACKRetaining},
      {{"ROLLBACK", "WORK"}, stmtERR},
      {{"ROLLBACK", "TO", "SAVEPOINT", "SP1"}, stmtRollbackSavePoint},
      {{"rollback", "work", "to", "savepoint", "SP1"}, stmtRollbackSavePoint},
      {{"ROLLBACK", "TO", "SP1"}, stmtERR},
      {{"RECONNECT"}, stmtReconnect},
      {{"SAVEPOINT"}, stmtStartSavepoint},
      {{"INSERT"}, stmtERR},
      {{"BATCH", "START"}, stmtBatchStart},
      {{"BATCH", "EXECUTE"}, stmtBatchExecute},
      {{"BATCH", "GO"}, stmtERR},
      {{"RELEASE", "SAVEPOINT", "SP1"}, stmtReleaseSavePoint},
      {{"RELEASE", "SP1"}, stmtERR},
      {{"select", "*", "FROM", "T"}, stmtDML},
      {{"Execute", "PROCEDURE", "P"}, stmtDML},
      {{"INPUT", "'F.SQL'"}, stmtINPUT},
      {{"CONNECT", "'A.FDB'"}, stmtCONNECT},
      {{"CREATE", "SCHEMA", "'A.FDB'"}, stmtCREATE},
      {{"create", "database", "'A.FDB'"}, stmtCREATE},
      {{"DROP", "DATABASE"}, stmtDrop},
      {{"DROP", "TABLE", "T"}, stmtDDL},
      {{"declare", "external", "function"}, stmtDDL},
      {{"GRANT", "ALL", "ON", "T", "TO", "PUBLIC"}, stmtDDL},
      {{"REVOKE", "ALL"}, stmtDDL},
      {{"SET", "STATISTICS", "INDEX", "I"}, stmtDDL},
      {{"SET", "STATISTICS", "ON"}, stmtSET},
      {{"SET", "STATISTICS", "ON", "NOW"}, stmtERR},
      {{"SET", "TERM", "^"}, stmtTERM},
      {{"SET", "TERM"}, stmtERR},
      {{"SET", "SQL", "DIALECT", "3"}, stmtSET},
      {{"SET", "SQL", "DIALECT"}, stmtERR},
      {{"SET", "SQL", "MODE", "3"}, stmtERR},
      {{"SET", "NAMES", "WIN1252"}, stmtSET},
      {{"SET", "SAVEPOINTS", "OFF"}, stmtSET},
      {{"SET", "AUTODDL"}, stmtERR},
      {{"SET", "BLOBDISPLAY", "ON"}, stmtERR},
      {{"RECREATE", "TABLE", "T"}, stmtERR},
      {{"COMMENT", "ON", "TABLE"}, stmtERR},
  };
  for (const ClassifyCase& c : cases) {
    std::string joined;
    // joined only labels a failing expectation with the case's words, each followed by a space.
    for (const auto& t : c.tokens) joined += t + " ";
    // Comparing the kinds' names with EXPECT_STREQ makes a failure show names rather than enum
    // values.
    EXPECT_STREQ(ParseKindName(ClassifyTokens(c.tokens)), ParseKindName(c.kind)) << joined;
  }
}

// Tokens() read inside OnParse holds the statement split on blanks, with only the last word
// upper-cased: sp1 becomes SP1 while rollback stays lower case. In the procedure, EXIT; keeps its
// semicolon, and the terminator after END is its own last token.
TEST(ScriptSplitterTest, TokensHoldTheWordsWithTheLastUpperCased) {
  ScriptSplitter parser{RealFileSystem()};
  std::vector<std::vector<std::string>> seen;
  parser.OnParse = [&](ScriptSplitter& sender, StatementKind, const std::string&) { seen.push_back(sender.Tokens()); };
  parser.SetScript({"rollback to savepoint sp1;", "CREATE PROCEDURE P AS BEGIN EXIT; END;", "x"});
  parser.Execute();
  // ASSERT_GE rather than EQ leaves the unterminated x out of the check; it only guards the two
  // indexings below.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"rollback", "to", "savepoint", "SP1"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"CREATE", "PROCEDURE", "P", "AS", "BEGIN", "EXIT;", "END", ";"}));
}

// A procedure body of many words keeps its first words and its last two; a
// CONNECT keeps every pair; a long quoted text is kept by its start, while the
// statement's text stays whole.
TEST(ScriptSplitterTest, LongStatementsKeepTheTokensThatDecide) {
  ScriptSplitter parser{RealFileSystem()};
  std::vector<std::vector<std::string>> seen;
  std::vector<std::size_t> counts;
  std::vector<std::string> texts;
  parser.OnParse = [&](ScriptSplitter& sender, StatementKind, const std::string& text) {
    seen.push_back(sender.Tokens());
    counts.push_back(sender.TokenCount());
    texts.push_back(text);
  };
  std::string body = "CREATE PROCEDURE P AS BEGIN";
  for (int i = 0; i < 200; ++i) body += " X = " + std::to_string(i) + ";";
  body += " END;";
  std::string connect = "CONNECT 'a.fdb'";
  for (int i = 0; i < 40; ++i) connect += " USER 'u" + std::to_string(i) + "'";
  const std::string quoted(ScriptSplitter::kMaxTokenLength + 10, 'x');
  parser.SetScript({body, connect + ";", "INSERT INTO T VALUES ('" + quoted + "');", "COMMIT;"});
  parser.Execute();

  ASSERT_EQ(seen.size(), 4u);
  // TokenCount counts every word although Tokens keeps fewer: 5 words up to BEGIN, 3 for each X =
  // i; (X, =, i;), then END and the terminator, so 5 + 600 + 2 = 607.
  EXPECT_EQ(counts[0], 5u + 3 * 200 + 2);
  // Only kHeadTokens head words plus the last two survive. seen[0][4] being BEGIN shows the head
  // covers at least CREATE PROCEDURE P AS BEGIN.
  ASSERT_EQ(seen[0].size(), ScriptSplitter::kHeadTokens + 2);
  EXPECT_EQ(seen[0][4], "BEGIN");
  EXPECT_EQ(seen[0][ScriptSplitter::kHeadTokens], "END");
  EXPECT_EQ(seen[0][ScriptSplitter::kHeadTokens + 1], ";");
  // The text stays whole: the full body with only the terminator after END removed.
  EXPECT_EQ(texts[0], body.substr(0, body.size() - 1));
  // The CONNECT has 2 words plus a USER and a quoted name for each of the 40 pairs, 82 in all, and
  // every one is kept.
  EXPECT_EQ(counts[1], 2u + 2 * 40);
  EXPECT_EQ(seen[1].size(), counts[1]);
  EXPECT_EQ(seen[1].back(), "'u39'");
  // The fifth token is the parenthesised quoted value, cut to kMaxTokenLength although the value
  // alone is longer than that.
  EXPECT_EQ(seen[2][4].size(), ScriptSplitter::kMaxTokenLength);
  EXPECT_EQ(texts[2], "INSERT INTO T VALUES ('" + quoted + "')");
  // Given the full count, ClassifyTokens still calls the cut list DDL, so the dropped middle words
  // do not change the kind.
  EXPECT_EQ(ParseKindName(ClassifyTokens(seen[0], counts[0])), std::string("stmtDDL"));
}

// Statements longer than kLongStatement (a body of many lines, a quoted text
// of one long line) with other statements before and after them on the same
// lines. They split the same from the line list and from a reader, whether
// the reader's size is not given, exact, too small or far too large.
struct LongCase {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> events;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

// Concatenates piece the given number of times; zero times gives an empty string.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::vector<LongCase> LongCases() {
  // The quoted value is kLongStatement + 10 characters, so each statement holding it is longer
  // than kLongStatement even on a single line.
  const std::string quoted = "INSERT INTO T VALUES ('" + std::string(ScriptSplitter::kLongStatement + 10, 'x') + "')";
  std::vector<std::string> body = {"CREATE PROCEDURE P AS BEGIN"};
  // Each of the 6000 body lines carries a terminator in code, in a block comment and in quotes, so
  // only the END on the closing line may end the body.
  for (int i = 0; i < 6000; ++i) body.push_back("  X = X + 1; /* ; */ Y = 'a;b';");
  // The expected body text is the first line, then each body line after a \r\n, then END, because
  // END; SELECT shares the closing line.
  std::string bodyText = body[0] + Repeat("\r\n  X = X + 1; /* ; */ Y = 'a;b';", 6000) + "\r\nEND";
  std::vector<std::string> bodyScript = body;
  bodyScript.push_back("END; SELECT 1 FROM X;");
  bodyScript.push_back("COMMIT;");
  return {
      {"BodyThenAStatementOnItsLastLine",
       bodyScript,
       {"stmtDDL|" + bodyText, "stmtDML|SELECT 1 FROM X", "stmtCOMMIT|COMMIT"}},
      {"QuotedTextThenAStatementOnItsLine",
       {quoted + "; DELETE FROM T;"},
       {"stmtDML|" + quoted, "stmtDML|DELETE FROM T"}},
      {"AStatementThenAQuotedText",
       {"DELETE FROM A; " + quoted + ";", "DELETE FROM B;"},
       {"stmtDML|DELETE FROM A", "stmtDML|" + quoted, "stmtDML|DELETE FROM B"}},
      {"TwoQuotedTextsInARow", {quoted + ";", "", quoted + ";"}, {"stmtDML|" + quoted, "stmtDML|" + quoted}},
      {"QuotedTextCutShortByTheEnd", {"SELECT 1 FROM X;", quoted}, {"stmtDML|SELECT 1 FROM X", "stmtDML|" + quoted}},
      {"BodyUnderAnotherTerminator",
       [&] {
         // Under SET TERM ^ the body ends at END^, and the SET TERM ; ^ on that same line then
         // restores ;.
         std::vector<std::string> lines = {"SET TERM ^ ;"};
         lines.insert(lines.end(), body.begin(), body.end());
         lines.push_back("END^ SET TERM ; ^");
         return lines;
       }(),
       {"stmtTERM|^", "stmtDDL|" + bodyText, "stmtTERM|;"}},
  };
}

class LongStatementTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongStatementTest, SplitsTheSameFromLinesAndFromAReaderOfAnyGivenSize) {
  const std::vector<std::string>& script = GetParam().script;
  Recorder recorder;
  EXPECT_EQ(recorder.Run(script), GetParam().events) << "from the line list";
  std::size_t size = 0;
  // size adds one byte per line for a line break, giving the length of the script as a file with
  // single-byte breaks.
  for (const std::string& line : script) size += line.size() + 1;
  for (std::size_t given : {std::size_t{0}, size, std::size_t{10}, 100 * size}) {
    std::size_t next = 0;
    // Run is not used here, so events are cleared by hand. The same parser is reused for all four
    // sizes and must give the same events each time.
    recorder.events.clear();
    recorder.parser.SetScriptReader(
        [&](std::string& line) {
          if (next == script.size()) return false;
          line = script[next++];
          return true;
        },
        given);
    recorder.parser.Execute();
    EXPECT_EQ(recorder.events, GetParam().events) << "from a reader, size given " << given;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, LongStatementTest, ::testing::ValuesIn(LongCases()),
                         [](const ::testing::TestParamInfo<LongCase>& info) { return info.param.name; });

// The script names part.sql while the file is Part.sql, and the file mixes \r\n and \n breaks and
// ends in blank lines. Its statements must come between the script's first and last statements,
// joined with \r\n, and the INPUT statement itself hands out no event.
TEST(ScriptSplitterTest, InputReadsAFileOfTheWorkingFolderBeforeTheRestOfTheScript) {
  test::TempDir dir;
  dir.Write("Part.sql", "INSERT INTO T VALUES (2);\r\nINSERT INTO T\nVALUES (3);\r\n\r\n");
  // Changing the working folder makes the relative name part.sql resolve inside the temporary
  // folder.
  test::ScopedCurrentDir cwd(dir.path());
  Recorder recorder;
  EXPECT_EQ(recorder.Run({"INSERT INTO T VALUES (1);", "INPUT part.sql;", "INSERT INTO T VALUES (4);"}),
            (std::vector<std::string>{"stmtDML|INSERT INTO T VALUES (1)", "stmtDML|INSERT INTO T VALUES (2)",
                                      "stmtDML|INSERT INTO T\r\nVALUES (3)", "stmtDML|INSERT INTO T VALUES (4)"}));
}

// An INPUT whose file cannot be opened (missing, or a folder): the error
// handler is told with the system's reason, and the run stops there.
TEST(ScriptSplitterTest, InputThatCannotBeOpenedStopsTheRun) {
  // The missing file keeps its quotes and case in the message, while the unquoted sub appears as
  // SUB, the last word being upper-cased as Tokens shows. The _cp1252 literal gives the expected
  // text in Windows-1252.
  struct Case {
    const char* input;
    const char* event;
  } cases[] = {
      {"INPUT \"missing.sql\";",
       "error|Cannot open file \"missing.sql\". O sistema não pode encontrar o arquivo especificado.|INPUT "
       "\"missing.sql\"|1"_cp1252},
      {"INPUT sub;", "error|Cannot open file \"SUB\". Acesso negado.|INPUT sub|1"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // Writing sub/x.sql makes sub a folder, so the second case opens a folder rather than a
    // missing file.
    dir.Write("sub/x.sql", "");
    test::ScopedCurrentDir cwd(dir.path());
    Recorder recorder;
    // Only the error event is expected, because the INSERT after the failed INPUT never runs.
    EXPECT_EQ(recorder.Run({c.input, "INSERT INTO T VALUES (1);"}), std::vector<std::string>{c.event}) << c.input;
  }
}

TEST(ScriptSplitterTest, TerminatorIsKeptForTheNextRun) {
  Recorder recorder;
  // A run whose only statement is SET TERM leaves the new terminator in the parser for later runs.
  recorder.Run({"SET TERM ^ ;"});
  EXPECT_EQ(recorder.parser.Terminator(), "^");
  EXPECT_EQ(recorder.Run({"INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)^"}),
            (std::vector<std::string>{"stmtDML|INSERT INTO T VALUES (1); INSERT INTO T VALUES (2)"}));
}

TEST(ScriptSplitterTest, TextLeftByAnInterruptedRunIsNotExecutedByTheNext) {
  Recorder recorder;
  // COMMIT WORK fails and stops the run with DELETE FROM T; still unread on its line, so the next
  // run must start from its own script only.
  recorder.Run({"COMMIT WORK; DELETE FROM T;"});
  EXPECT_EQ(recorder.Run({"INSERT INTO T VALUES (1);"}),
            (std::vector<std::string>{"stmtDML|INSERT INTO T VALUES (1)"}));
  recorder.Run({"/* unclosed", "DELETE FROM T;"});
  EXPECT_EQ(recorder.Run({"INSERT INTO T VALUES (2); /* */"}),
            (std::vector<std::string>{"stmtDML|INSERT INTO T VALUES (2)"}));
}

TEST(ScriptSplitterTest, BodyCutShortByTheEndOfAScriptDoesNotSwallowTheNext) {
  Recorder recorder;
  // At the end of a script a body keeps its END; in the text. The next run must then split on ;
  // again rather than go on looking for an END word.
  EXPECT_EQ(recorder.Run({"CREATE PROCEDURE P AS BEGIN EXIT; END;"}),
            (std::vector<std::string>{"stmtDDL|CREATE PROCEDURE P AS BEGIN EXIT; END;"}));
  EXPECT_EQ(recorder.Run({"INSERT INTO T VALUES (1); INSERT INTO T VALUES (2);"}),
            (std::vector<std::string>{"stmtDML|INSERT INTO T VALUES (1)", "stmtDML|INSERT INTO T VALUES (2)"}));
}

TEST(ScriptSplitterTest, PausedStopsAfterTheStatementAndClearingItResumes) {
  ScriptSplitter parser{RealFileSystem()};
  std::vector<std::string> texts;
  parser.OnParse = [&](ScriptSplitter& sender, StatementKind, const std::string& text) {
    texts.push_back(text);
    // SetPaused(true) from inside OnParse makes Execute return after this statement, with B and C
    // not yet handed out.
    if (texts.size() == 1) sender.SetPaused(true);
  };
  parser.SetScript({"DELETE FROM A; DELETE FROM B;", "DELETE FROM C;"});
  parser.Execute();
  EXPECT_EQ(texts, (std::vector<std::string>{"DELETE FROM A"}));
  EXPECT_TRUE(parser.Paused());
  // Clearing the pause resumes at once: B from the same line and C from the next are handed out
  // before SetPaused returns, with no new Execute.
  parser.SetPaused(false);
  EXPECT_EQ(texts, (std::vector<std::string>{"DELETE FROM A", "DELETE FROM B", "DELETE FROM C"}));
}

TEST(ScriptSplitterTest, ErrorRaisedByTheHandlerLeavesTheRunAndANewRunStartsAfresh) {
  ScriptSplitter parser{RealFileSystem()};
  std::vector<std::string> texts;
  parser.OnParse = [&](ScriptSplitter&, StatementKind, const std::string& text) {
    texts.push_back(text);
    // The exception leaves Execute through the handler. DELETE FROM B, later on the same line,
    // must not reach the next run, which gives only DELETE FROM C.
    if (text == "DELETE FROM A") throw std::runtime_error("boom");
  };
  parser.SetScript({"DELETE FROM A; DELETE FROM B;"});
  EXPECT_THROW(parser.Execute(), std::runtime_error);
  parser.SetScript({"DELETE FROM C;"});
  parser.Execute();
  EXPECT_EQ(texts, (std::vector<std::string>{"DELETE FROM A", "DELETE FROM C"}));
}

}  // namespace
}  // namespace vanta
