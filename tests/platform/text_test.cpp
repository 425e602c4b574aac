#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/handler_guard.h"
#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

TEST(TextEncoding, RoundTripsEveryWindows1252Character) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Cp1252FromUtf8(Utf8FromCp1252(all)), all);
  EXPECT_EQ(Utf8FromCp1252("Atualização €"_cp1252), "Atualização €");
}

TEST(TextEncoding, UnmappableCharactersAndBadBytes) {
  EXPECT_EQ(Cp1252FromUtf8("中"), "?");                     // a CJK character
  EXPECT_EQ(Cp1252FromUtf8("café"_cp1252), "café"_cp1252);  // already Windows-1252
  EXPECT_EQ(Cp1252FromUtf8("\xC3"), "\xC3");                // truncated sequence
}

// Positions count from 1 and blanks are the codes 0 to 32, as the texts of
// the program expect.
TEST(Strings, TrimCopyPosAndCaseFreeComparison) {
  EXPECT_EQ(Trim("\t  Tecelo.exe \r\n"), "Tecelo.exe");
  EXPECT_EQ(Trim(" \x01 "), "");
  EXPECT_EQ(Copy("0123456789ABCDEFGHIJ", 15, 30), "EFGHIJ");
  EXPECT_EQ(Copy("abc", 5, 3), "");
  EXPECT_EQ(Pos(" - Ser", "C:\\Lumo\\Tecelo.exe - Será atualizado"_cp1252), 19);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_TRUE(SameText("script_erro1.txt", "SCRIPT_ERRO1.TXT"));
  EXPECT_LT(CompareText("script_erro1.txt", "SCRIPT_ERRO2.TXT"), 0);
  EXPECT_EQ(ReplaceAll("a/b/c", "/", "-"), "a-b-c");
}

// Text from a peer is shown with its control characters written out.
TEST(Strings, ControlCharactersAreEscaped) {
  EXPECT_EQ(EscapeControlCharacters("Tecelo.rar"), "Tecelo.rar");
  EXPECT_EQ(EscapeControlCharacters(std::string("a\x07"
                                                "b\x1B[31m\r\n\x7F\0z",
                                                13)),
            "a\\x07b\\x1B[31m\\x0D\\x0A\\x7F\\x00z");
  EXPECT_EQ(EscapeControlCharacters("São Paulo €"_cp1252), "São Paulo €"_cp1252);
  EXPECT_FALSE(HasControlCharacter("São Paulo \u00A0"_cp1252));
  EXPECT_TRUE(HasControlCharacter("a\x7F"));
  EXPECT_TRUE(HasControlCharacter(std::string(1, '\0')));
}

// A server's or an engine's text on one line: each line break a blank.
TEST(Strings, OneLineMakesEveryLineBreakOneBlank) {
  EXPECT_EQ(OneLine("Socket Error # 10061\r\nConnection refused."), "Socket Error # 10061 Connection refused.");
  EXPECT_EQ(OneLine("a\nb\rc\r\n\r\nd"), "a b c  d");
  EXPECT_EQ(OneLine("\r\nfim\r\n"), "fim");
  EXPECT_EQ(OneLine("tab\tand\x01stay"), "tab\tand\x01stay");
  EXPECT_EQ(OneLine("\r\n"), "");
}

TEST(HandlerGuard, ReportsAnEscapingErrorAndGoesOn) {
  std::string reported;
  SetErrorReporter([&](const std::string& message) { reported = message; });
  bool after = false;
  RunHandler([&] {
    throw Error(ErrorCode::kFileSystem, SystemErrorMessage(2));
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(reported, "O sistema não pode encontrar o arquivo especificado."_cp1252);
  reported.clear();
  RunHandler([] {});
  EXPECT_EQ(reported, "");
  RunHandler([] { throw 42; });
  EXPECT_EQ(reported, "Erro desconhecido.");
  SetErrorReporter(nullptr);
  RunHandler([] { throw Error("sem relator"); });  // a broken reporter must not throw
}

}  // namespace
}  // namespace vanta
