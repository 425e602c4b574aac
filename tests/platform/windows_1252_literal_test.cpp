/*
 * Checks the _cp1252 literal suffix byte for byte: ASCII and the A0 to FF range keep their code
 * values, the characters placed at 80 to 9F get their bytes, adjacent literals are encoded as one
 * text, and the result joins std::string like a plain literal.
 */
#include "platform/windows_1252_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vanta {
namespace {

std::string Bytes(const std::vector<int>& values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Includes both ends: ByteRange(0xA0, 0xFF) gives 96 bytes.
std::string ByteRange(int first, int last) {
  std::string bytes;
  for (int value = first; value <= last; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// The encoding runs while compiling: a text that did not encode would not
// have compiled, and its length is known then.
static_assert(std::string_view("não pôde"_cp1252).size() == 8);

TEST(Windows1252LiteralTest, LatinOneRangeIsItsOwnByte) {
  EXPECT_EQ(
      "\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ"_cp1252,
      ByteRange(0xA0, 0xFF));
}

TEST(Windows1252LiteralTest, CharactersOfBytes80To9F) {
  // The list skips 0x81, 0x8D, 0x8F, 0x90 and 0x9D, bytes with no character, so 27 characters give
  // 27 bytes.
  EXPECT_EQ("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"_cp1252,
            Bytes({0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E, 0x91,
                   0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9E, 0x9F}));
}

TEST(Windows1252LiteralTest, AsciiIsUnchanged) {
  const std::string ascii = ByteRange(0x20, 0x7E) + "\t\r\n";
  EXPECT_EQ(
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\t\r\n"_cp1252,
      ascii);
  EXPECT_EQ(std::string(""_cp1252), "");
}

TEST(Windows1252LiteralTest, AdjacentLiteralsAreOneText) {
  // Concatenation happens before the suffix applies, so the plain first part is encoded too.
  EXPECT_EQ(std::string("não "
                        "pôde"_cp1252),
            Bytes({'n', 0xE3, 'o', ' ', 'p', 0xF4, 'd', 'e'}));
}

TEST(Windows1252LiteralTest, JoinsStringsLikeAPlainLiteral) {
  const std::string name = "LOJA1";
  EXPECT_EQ("Banco "_cp1252 + name + " não"_cp1252, "Banco LOJA1 n" + Bytes({0xE3}) + "o");
}

}  // namespace
}  // namespace vanta
