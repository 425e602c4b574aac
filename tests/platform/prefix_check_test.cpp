#include "platform/prefix_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "A pasta do prefixo n\xE3o existe: PREFIX\n"},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "O prefixo n\xE3o \xE9 uma pasta: PREFIX\n"},
      {"empty", [](const fs::path& p) { fs::create_directory(p); }, "A pasta do prefixo est\xE1 vazia: PREFIX\n"},
      {"no registry", [](const fs::path& p) { fs::create_directories(p / "drive_c"); },
       "A pasta do prefixo n\xE3o tem o registro do Windows: PREFIX/system.reg n\xE3o existe.\n"},
      {"registry unreadable", [](const fs::path& p) { fs::create_directories(p / "system.reg"); },
       "N\xE3o foi poss\xEDvel ler o arquivo \"PREFIX/system.reg\". Acesso negado."},
      // A FIFO would hold the start forever if it were opened for reading.
      {"registry a FIFO",
       [](const fs::path& p) {
         fs::create_directories(p);
         ASSERT_EQ(::mkfifo((p / "system.reg").c_str(), 0600), 0);
       },
       "N\xE3o foi poss\xEDvel ler o arquivo \"PREFIX/system.reg\". Acesso negado."},
  };
  for (const Case& c : cases) {
    TempDir root;
    const fs::path prefix = root.path() / "prefix";
    c.make(prefix);
    ScopedEnv env("VANTAUPDATE_PREFIX", prefix.string());
    std::string expected = c.expectedStart;
    for (std::size_t at; (at = expected.find("PREFIX")) != std::string::npos;) expected.replace(at, 6, prefix.string());
    const std::string problem = PrefixProblem();
    EXPECT_EQ(problem.substr(0, expected.size()), expected) << c.name << ": " << problem;
  }
}

TEST(PrefixCheckTest, SaysHowToSetTheVariableWhenItIsUnsetAndThatItIsWrongWhenSet) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path().string());
  {
    ScopedEnv unset("VANTAUPDATE_PREFIX", "");
    ::unsetenv("VANTAUPDATE_PREFIX");
    const std::string problem = PrefixProblem();
    EXPECT_TRUE(Contains(problem, "A pasta do prefixo n\xE3o existe: " + (home.path() / ".vantaupdate").string()))
        << problem;
    EXPECT_TRUE(Contains(problem, "A vari\xE1vel de ambiente VANTAUPDATE_PREFIX n\xE3o est\xE1 definida")) << problem;
    EXPECT_TRUE(Contains(problem, "export VANTAUPDATE_PREFIX=")) << problem;
  }
  ScopedEnv set("VANTAUPDATE_PREFIX", (home.path() / "errada").string());
  const std::string problem = PrefixProblem();
  EXPECT_TRUE(Contains(problem, "tomada da vari\xE1vel de ambiente VANTAUPDATE_PREFIX")) << problem;
  EXPECT_FALSE(Contains(problem, "export")) << problem;
}

TEST(PrefixCheckTest, APrefixWithItsRegistryPasses) {
  TempDir prefix;
  prefix.Write("system.reg", "Windows Registry Editor Version 5.00\r\n");
  ScopedEnv env("VANTAUPDATE_PREFIX", prefix.path().string());
  EXPECT_EQ(PrefixProblem(), "");
}

}  // namespace
}  // namespace vanta
