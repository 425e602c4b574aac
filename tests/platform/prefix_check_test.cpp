/*
 * Tests PrefixProblem, which returns an empty string for a usable prefix, or a Windows-1252
 * message naming the first problem found. The prefix comes from VANTAUPDATE_PREFIX, or from the
 * home folder when that variable is unset. The problems covered are: no folder, a file instead of
 * a folder, an empty folder, a missing system.reg, or a system.reg that cannot be read. When the
 * variable is unset, the message also shows how to set it; when it is set, the message says the
 * path came from it.
 */
#include "platform/prefix_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/windows_1252_literal.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PrefixCheckTest, EachWayAPrefixCanFailNamesWhatWasLookedFor) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes <root>/prefix as the case needs
    std::string expectedStart;                  // with PREFIX standing for the prefix's path
  };
  // Each case builds a prefix that gets one step further than the one before it.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "A pasta do prefixo não existe: PREFIX\n"_cp1252},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "O prefixo não é uma pasta: PREFIX\n"_cp1252},
      {"empty", [](const fs::path& p) { fs::create_directory(p); }, "A pasta do prefixo está vazia: PREFIX\n"_cp1252},
      {"no registry", [](const fs::path& p) { fs::create_directories(p / "drive_c"); },
       "A pasta do prefixo não tem o registro do Windows: PREFIX/system.reg não existe.\n"_cp1252},
      {"registry unreadable", [](const fs::path& p) { fs::create_directories(p / "system.reg"); },
       "Não foi possível ler o arquivo \"PREFIX/system.reg\". Acesso negado."_cp1252},
      // A FIFO would hold the start forever if it were opened for reading.
      {"registry a FIFO",
       [](const fs::path& p) {
         fs::create_directories(p);
         // A failing ASSERT here returns only from the lambda, not from the test.
         ASSERT_EQ(::mkfifo((p / "system.reg").c_str(), 0600), 0);
       },
       "Não foi possível ler o arquivo \"PREFIX/system.reg\". Acesso negado."_cp1252},
  };
  for (const Case& c : cases) {
    TempDir root;
    // The prefix is a child that TempDir does not create, so the "missing" case leaves nothing
    // there.
    const fs::path prefix = root.path() / "prefix";
    c.make(prefix);
    ScopedEnv env("VANTAUPDATE_PREFIX", prefix.string());
    std::string expected = c.expectedStart;
    // Each PREFIX placeholder is replaced with the real path before comparing.
    for (std::size_t at; (at = expected.find("PREFIX")) != std::string::npos;) expected.replace(at, 6, prefix.string());
    const std::string problem = PrefixProblem();
    // Only the start is compared, since the message may go on with further advice.
    EXPECT_EQ(problem.substr(0, expected.size()), expected) << c.name << ": " << problem;
  }
}

TEST(PrefixCheckTest, SaysHowToSetTheVariableWhenItIsUnsetAndThatItIsWrongWhenSet) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path().string());
  {
    // Inside this block the variable is removed entirely, so the default under HOME is used and
    // the message must offer an export line.
    ScopedEnv unset("VANTAUPDATE_PREFIX", "");
    ::unsetenv("VANTAUPDATE_PREFIX");
    const std::string problem = PrefixProblem();
    EXPECT_TRUE(Contains(problem, "A pasta do prefixo não existe: "_cp1252 + (home.path() / ".vantaupdate").string()))
        << problem;
    EXPECT_TRUE(Contains(problem, "A variável de ambiente VANTAUPDATE_PREFIX não está definida"_cp1252)) << problem;
    EXPECT_TRUE(Contains(problem, "export VANTAUPDATE_PREFIX=")) << problem;
  }
  // With the variable set to a missing folder, the message names the variable as the path's source
  // and gives no export advice.
  ScopedEnv set("VANTAUPDATE_PREFIX", (home.path() / "errada").string());
  const std::string problem = PrefixProblem();
  EXPECT_TRUE(Contains(problem, "tomada da variável de ambiente VANTAUPDATE_PREFIX"_cp1252)) << problem;
  EXPECT_FALSE(Contains(problem, "export")) << problem;
}

TEST(PrefixCheckTest, APrefixWithItsRegistryPasses) {
  TempDir prefix;
  // A system.reg holding just a header line is enough to pass.
  prefix.Write("system.reg", "Windows Registry Editor Version 5.00\r\n");
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  EXPECT_EQ(PrefixProblem(), "");
}

}  // namespace
}  // namespace vanta
