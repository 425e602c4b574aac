/*
 * Checks that ScriptText, reading a script through an AliasFieldReader, yields the same lines
 * through NextLine and Lines() as SplitScriptLines does on the whole text. It also checks that
 * Size() and Sha256() match the text's length and Sha256Hex.
 */
#include "schema/script_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sha256.h"
#include "schema/schema_engine.h"

// A script's text read in pieces: the lines are those of the whole text
// wherever a line break falls against the pieces, and so is its hash.
namespace vanta::test {
namespace {

class TextField : public AliasFieldReader {
 public:
  explicit TextField(std::string text) : text_(std::move(text)) {}
  std::size_t Length() const override { return text_.size(); }
  // Copies at most size bytes from offset and returns how many it copied. Past the end it returns
  // 0, where std::string::copy would throw.
  std::size_t Read(std::size_t offset, char* buffer, std::size_t size) override {
    return offset >= text_.size() ? 0 : text_.copy(buffer, size, offset);
  }

 private:
  std::string text_;
};

std::vector<std::string> LinesOneByOne(const std::string& text) {
  TextField field(text);
  ScriptText script(&field);
  std::vector<std::string> lines;
  std::string line;
  while (script.NextLine(line)) lines.push_back(line);
  return lines;
}

TEST(ScriptTextTest, LinesAndHashAreThoseOfTheWholeText) {
  // With filler one byte short of a piece, the next character lands on the piece's last byte, so a
  // CR there has its LF first in the second piece.
  constexpr std::size_t kPiece = 1u << 20;  // the pieces the text is read in
  const std::string filler(kPiece - 1, 'x');
  const std::vector<std::string> texts = {
      "",
      "one line",
      "a\r\nb\rc\nd",
      "a\r\n\r\nb\r\n",
      "\n",
      "ends in a lone CR\r",
      filler + "\r\nCR LF across the end of the first piece",
      filler + "\rlone CR at the end of the first piece",
      filler + "\r",
      filler + "y\nLF first in the second piece\r\n",
      filler + filler + "\r\n\r\n" + filler + "three pieces, a line longer than one",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size() > 40 ? text.substr(text.size() - 40) : text);
    EXPECT_EQ(LinesOneByOne(text), SplitScriptLines(text));
    TextField field(text);
    ScriptText script(&field);
    EXPECT_EQ(script.Lines(), SplitScriptLines(text));
    EXPECT_EQ(script.Size(), text.size());
    EXPECT_EQ(script.Sha256(), Sha256Hex(text));
  }
  // With no reader there are no lines, and the hash is that of the empty text.
  ScriptText none(nullptr);
  std::string line;
  EXPECT_FALSE(none.NextLine(line));
  EXPECT_EQ(none.Sha256(), Sha256Hex(""));
}

}  // namespace
}  // namespace vanta::test
