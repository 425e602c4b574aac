/*
 * Tests the support code for failed scripts: the character replacement behind the saved file's
 * name, the name built from a moment and a database entry, and the saved file's layout. That
 * layout is six header lines, the message and then the script, each line ended by CR LF. Further
 * cases cover replacing and failing writes, listing saved files by mask, reading which database
 * and version a file belongs to, and the advice lines given to support. Tests that touch disk run
 * in a fresh temporary folder that is also the current folder, so relative names land there. The
 * full-disk case uses an in-memory file system with a space limit instead.
 */
#include "schema/failed_script.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/windows_1252_literal.h"
#include "schema/blocking_script.h"
#include "tests/support/expect_error.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace vanta {
namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Binary mode keeps CR LF and Windows-1252 bytes exactly as written, so the comparisons below
  // see the real file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ReplaceCase {
  const char* text;
  const char* find;
  const char* replacement;
  const char* expected;
};

TEST(ReplaceCharTest, ReplacesEveryMatchingCharacter) {
  // The find argument is matched as one character. An empty replacement deletes each match, and a
  // longer one grows the text, as "a/b/" with "--" gives "a--b--".
  const ReplaceCase cases[] = {
      {"07/12/2026", "/", "-", "07-12-2026"},
      {"03:45:12", ":", "-", "03-45-12"},
      {"a/b/", "/", "--", "a--b--"},
      {"a/b", "/", "", "ab"},
      {"", "/", "-", ""},
      {"A:B", "a", "x", "A:B"},     // exact comparison: case counts
      {"a::b", "::", "x", "a::b"},  // a find of two characters matches nothing
      {"ÇÃO"_cp1252, "Ã"_cp1252, "A", "ÇAO"_cp1252},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceChar(c.text, c.find, c.replacement), c.expected) << c.text << " / " << c.find;
  }
}

// Day comes first and every field is padded to two digits. For example, 2026-12-07 03:45:12 gives
// DT_07-12-2026_HR_03-45-12, and in the second case 23:05:09.999 drops its milliseconds.
TEST(FailedScriptFileNameTest, DayFirstDateAndTwentyFourHourTime) {
  const DateTime when = EncodeDateTime({2026, 12, 7, 3, 45, 12, 0});
  EXPECT_EQ(FailedScriptFileName(when, "M-LOJA1"), "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");
  const DateTime evening = EncodeDateTime({2025, 1, 31, 23, 5, 9, 999});
  EXPECT_EQ(FailedScriptFileName(evening, "P-FOLHA"), "SCRIPT_ERRO_DT_31-01-2025_HR_23-05-09 P-FOLHA.TXT");
}

class SavedFileTest : public testing::Test {
 protected:
  test::TempDir dir_;
  // Declared after dir_, so the folder exists before it becomes current, and the old current
  // folder is restored before the folder is removed, since members are destroyed in reverse order.
  test::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(SavedFileTest, HeaderMessageLinesAndScriptWithCrLf) {
  std::vector<std::string> lines = {"CREATE TABLE T (A INTEGER);", " ", "INSERT INTO T VALUES (1); /* AÇÃO */"_cp1252};
  // WriteFailedScript returns the name it saved under. The message keeps its own inner CR LF pairs
  // and gets one more at its end.
  EXPECT_EQ(
      WriteFailedScript(RealFileSystem(), lines, "Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 1",
                        "M-LOJA1", EncodeDateTime({2026, 12, 7, 3, 45, 12, 0})),
      "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT");

  // Script lines follow the header unchanged, including the lone blank line and the accented
  // bytes.
  EXPECT_EQ(ReadBytes(dir_.path() / "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT"),
            "/* ERRO: \r\n"
            " \r\n"
            "Dynamic SQL Error\r\nSQL error code = -104\r\nToken unknown - line 1\r\n"
            " \r\n"
            ".....  */\r\n"
            " \r\n"
            "CREATE TABLE T (A INTEGER);\r\n"
            " \r\n"
            "INSERT INTO T VALUES (1); /* AÇÃO */\r\n"_cp1252);
}

TEST_F(SavedFileTest, ScriptWithoutLinesGivesTheSixHeaderLines) {
  std::vector<std::string> lines;
  // On an empty vector the inserted header is the whole content.
  InsertErrorHeader(lines, "erro");
  SaveLinesToFile(RealFileSystem(), "x.TXT", lines);
  EXPECT_EQ(ReadBytes(dir_.path() / "x.TXT"), "/* ERRO: \r\n \r\nerro\r\n \r\n.....  */\r\n \r\n");
}

TEST_F(SavedFileTest, ReplacesAFileOfTheSameName) {
  // The old 5000-byte content must be gone entirely, leaving only the 3 bytes "a\r\n", not
  // overwritten in place.
  dir_.Write("x.TXT", std::string(5000, 'z'));
  SaveLinesToFile(RealFileSystem(), "x.TXT", {"a"});
  EXPECT_EQ(ReadBytes(dir_.path() / "x.TXT"), "a\r\n");
}

TEST_F(SavedFileTest, FileThatCannotBeCreatedRaisesNamingIt) {
  // The folder does not exist, so creation fails, and the message must quote the path as it was
  // passed, backslash included.
  const Error e = test::ExpectError<Error>([&] { SaveLinesToFile(RealFileSystem(), "no_such_folder\\x.TXT", {"a"}); });
  EXPECT_NE(e.Message().find("no_such_folder\\x.TXT"), std::string::npos) << e.Message();
}

// A disk that fills up while the script is written: the error names the file
// and the system's reason, and the script saved before under that name is
// kept whole.
TEST(SavedFileOnAFullDisk, RaisesAndKeepsThePreviousFile) {
  test::MemoryFileSystem files;
  files.Put("x.TXT", "previous\r\n");
  // "a longer script\r\n" is 17 bytes, so the write runs out of space after 4.
  files.faults.spaceLeft = 4;
  const Error e = test::ExpectError<Error>([&] { SaveLinesToFile(files, "x.TXT", {"a longer script"}); });
  EXPECT_EQ(e.Message(), std::string("Cannot create file \"x.TXT\". ") + std::strerror(ENOSPC));
  // No temporary or partial file is left beside the kept one.
  EXPECT_EQ(files.FilePaths(), std::vector<std::string>{"x.TXT"});
  EXPECT_EQ(files.Contents("x.TXT"), "previous\r\n");
}

// The mask matches folders as well as files, skips other.txt and ignores the match inside sub.
TEST_F(SavedFileTest, ListFilesFindsFilesAndFoldersOfTheCurrentFolderInCaseInsensitiveOrder) {
  dir_.Write("SCRIPT_ERRO2.TXT", "");
  dir_.Write("script_erro1.txt", "");
  dir_.Write("other.txt", "");
  dir_.Write("sub/SCRIPT_ERRO0.TXT", "");
  std::filesystem::create_directory(dir_.path() / "SCRIPT_ERRO_OLD");

  std::vector<std::string> names = {"SCRIPT_ERRO3.TXT"};  // kept, and sorted with the rest
  ListFiles(RealFileSystem(), kFailedScriptMask, names);
  // Case-insensitive order puts script_erro1 before SCRIPT_ERRO2, and SCRIPT_ERRO3.TXT before
  // SCRIPT_ERRO_OLD because '3' sorts below '_'.
  EXPECT_EQ(names,
            (std::vector<std::string>{"script_erro1.txt", "SCRIPT_ERRO2.TXT", "SCRIPT_ERRO3.TXT", "SCRIPT_ERRO_OLD"}));
}

TEST_F(SavedFileTest, ListFilesOfAFolderWithoutSavedScriptsIsEmpty) {
  dir_.Write("sub/SCRIPT_ERRO1.TXT", "");
  std::vector<std::string> names;
  ListFiles(RealFileSystem(), kFailedScriptMask, names);
  EXPECT_TRUE(names.empty());
}

// A saved file names its database by its file name; a file saved by an
// earlier updater with an origin line (a comment of the script's language)
// is read by that line, whatever the error above it holds.
TEST(FailedScriptOriginTest, ReadFromTheFileNameOrAnEarlierOriginLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string fileName;
    std::string entry, version;
  };
  const std::string file = "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA1.TXT";
  const Case cases[] = {
      {"saved by an earlier updater",
       {"/* ERRO: ", " ", "erro\r\nlinha", " ", ".....  */", " ", "/* BANCO F-LOJA 2 SCRIPT 0002 */", "X;"},
       file,
       "F-LOJA 2",
       "0002"},
      {"saved now", {"/* ERRO: ", " ", "erro", " ", ".....  */", " ", "X;"}, file, "M-LOJA1", ""},
      {"almost an origin line", {"/* BANCO M-LOJA1 */", "/* BANCO  SCRIPT 1 */"}, file, "M-LOJA1", ""},
      {"lower-case extension", {}, "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 P-FOLHA.txt", "P-FOLHA", ""},
      {"name without a blank", {}, "SCRIPT_ERRO.TXT", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FailedScriptOrigin origin = FindFailedScriptOrigin(c.lines, c.fileName);
    EXPECT_EQ(origin.entry, c.entry);
    EXPECT_EQ(origin.version, c.version);
  }
}

// What support is told, from what the file and the database say.
TEST(BlockingScriptAdviceTest, SaysWhatWasCommittedWhatVersaoHoldsAndWhatToDo) {
  const std::string file = "SCRIPT_ERRO_DT_07-12-2026_HR_03-45-12 M-LOJA.TXT";
  const std::string todo =
      "O suporte deve concluir ou desfazer o restante do script 0002 antes de apagar " + file + ".";
  // Builds the script for entry M-LOJA and alias LOJA. Its inputs are the version from the file,
  // the VERSAO value (nullopt meaning no table, "" meaning an empty one), the last history row and
  // any error reading the database.
  auto script = [&](std::string version, std::optional<std::string> stored, std::optional<ScriptRunRecord> run,
                    std::string error = "") {
    BlockingScript s;
    s.fileName = file;
    s.origin = {"M-LOJA", std::move(version)};
    s.alias = "LOJA";
    s.databasePath = "C:\\Dados\\LOJA.FDB";
    s.databaseError = std::move(error);
    s.storedVersion = std::move(stored);
    s.lastRun = std::move(run);
    return s;
  };
  // A history row for version 0002 with its outcome and its count of committed statements.
  auto run = [](int statements, const char* outcome) {
    ScriptRunRecord r;
    r.version = "0002";
    r.outcome = outcome;
    r.statements = statements;
    return r;
  };
  const std::string applied =
      "VERSAO do banco LOJA já está em 0002: o script que falhou conta como aplicado e não roda de novo."_cp1252;
  struct Case {
    const char* name;
    BlockingScript script;
    std::vector<std::string> lines;
  };
  // The count picks the phrase: 0 gives "nenhum comando", 1 the singular and more the plural. An
  // interrupted run adds RESULTADO INTERROMPIDO. An empty file version is taken from the history
  // row, and with neither the number drops out of all three lines. A read error replaces the
  // VERSAO line and leaves the count unknown.
  const Case cases[] = {
      {"three committed",
       script("0002", "0002", run(3, kRunFailed)),
       {"O script 0002 do banco LOJA falhou: 3 comandos dele foram gravados (VERSAO_HISTORICO), o restante não."_cp1252,
        applied, todo}},
      {"one committed",
       script("0002", "0002", run(1, kRunFailed)),
       {"O script 0002 do banco LOJA falhou: 1 comando dele foi gravado (VERSAO_HISTORICO), o restante não."_cp1252,
        applied, todo}},
      {"none committed, VERSAO before it",
       script("0002", "0001", run(0, kRunFailed)),
       {"O script 0002 do banco LOJA falhou: nenhum comando dele foi gravado (VERSAO_HISTORICO), o restante não."_cp1252,
        "VERSAO do banco LOJA está em 0001, não em 0002: a próxima atualização rodaria o script 0002 "
        "de novo."_cp1252,
        todo}},
      {"a later run was cut",
       script("0002", "0002", run(2, kRunInterrupted)),
       {"O script 0002 do banco LOJA falhou: 2 comandos dele foram gravados (VERSAO_HISTORICO, RESULTADO "
        "INTERROMPIDO), o restante não."_cp1252,
        applied, todo}},
      {"older file: the version from the history",
       script("", "0002", run(4, kRunFailed)),
       {"O script 0002 do banco LOJA falhou: 4 comandos dele foram gravados (VERSAO_HISTORICO), o restante não."_cp1252,
        applied, todo}},
      {"no history, no version table",
       script("0002", std::nullopt, std::nullopt),
       {"O script 0002 do banco LOJA falhou; VERSAO_HISTORICO não diz quantos comandos dele foram gravados."_cp1252,
        "O banco LOJA não tem a tabela VERSAO."_cp1252, todo}},
      {"older file, no history",
       script("", "", std::nullopt),
       {"O script do banco LOJA falhou; VERSAO_HISTORICO não diz quantos comandos dele foram gravados."_cp1252,
        "A tabela VERSAO do banco LOJA está vazia."_cp1252,
        "O suporte deve concluir ou desfazer o restante do script antes de apagar " + file + "."}},
      {"database not read",
       script("0002", std::nullopt, std::nullopt, "I/O error"),
       {"Não foi possível ler o banco de dados LOJA (C:\\Dados\\LOJA.FDB): I/O error"_cp1252,
        "O script 0002 do banco LOJA falhou; não se sabe quantos comandos dele foram gravados."_cp1252, todo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BlockingScriptAdvice(c.script), c.lines);
  }
  // A file whose name and lines give no database.
  BlockingScript unnamed;
  unnamed.fileName = "SCRIPT_ERRO.TXT";
  unnamed.databaseError = "alias sem banco de dados";
  // With no entry to name a database, the read error is not shown and only two lines remain.
  EXPECT_EQ(BlockingScriptAdvice(unnamed),
            (std::vector<std::string>{
                "O arquivo SCRIPT_ERRO.TXT não diz de qual banco de dados é o script."_cp1252,
                "O suporte deve concluir ou desfazer o restante do script antes de apagar SCRIPT_ERRO.TXT."}));
}

}  // namespace
}  // namespace vanta
