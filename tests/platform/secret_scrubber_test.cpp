/*
 * Checks that SecretScrubber replaces each registered secret, and values that follow password-like
 * keys, with three asterisks, while lookalike words and empty text stay as they are.
 */
#include "platform/secret_scrubber.h"
#include "platform/windows_1252_literal.h"

#include <gtest/gtest.h>

namespace vanta {
namespace {

TEST(SecretScrubberTest, KnownSecretsAndPasswordLikeValuesAreHidden) {
  SecretScrubber scrubber;
  scrubber.AddSecret("lumo2026");
  scrubber.AddSecret("1vhjuhgr");
  scrubber.AddSecret("");  // ignored: an empty secret would hide nothing
  struct Case {
    const char* text;
    const char* expected;
  };
  // Two copies of a secret side by side each become ***, hence six asterisks; the
  // CataloguePassword value is hidden because it was added as a secret.
  const Case cases[] = {
      {"Falha no login com lumo2026 no servidor", "Falha no login com *** no servidor"},
      {"lumo2026lumo2026", "******"},
      {"\"CataloguePassword\"=\"1vhjuhgr\"", "\"CataloguePassword\"=\"***\""},
      {"USER=vanta;PASSWORD=abc123;HOST=x", "USER=vanta;PASSWORD=***;HOST=x"},
      {"password = 'duas palavras' e mais", "password = '***' e mais"},
      {"senha: xyz789 fim", "senha: *** fim"},
      {"SENHA_FTP=qwerty", "SENHA_FTP=***"},
      {"CREATE USER ANA PASSWORD 'k9'", "CREATE USER ANA PASSWORD '***'"},
      {"PASS hunter2\r\n230 ok", "PASS ***\r\n230 ok"},
      {"pwd=p;passwd:q", "pwd=***;passwd:***"},
      // Words that only look alike keep their text.
      {"Senha inválida para o usuário"_cp1252, "Senha inválida para o usuário"_cp1252},
      {"SELECT senha_ftp FROM principal", "SELECT senha_ftp FROM principal"},
      {"passo 1: passar", "passo 1: passar"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scrubber.Scrub(c.text), c.expected) << c.text;
}

// abc is added first, yet xabcx must be hidden as a whole: a result of x***x would mean the
// shorter secret was replaced inside the longer one first.
TEST(SecretScrubberTest, ASecretHoldingAShorterOneIsHiddenWhole) {
  SecretScrubber scrubber;
  scrubber.AddSecret("abc");
  scrubber.AddSecret("xabcx");
  EXPECT_EQ(scrubber.Scrub("1 xabcx 2 abc"), "1 *** 2 ***");
}

}  // namespace
}  // namespace vanta
