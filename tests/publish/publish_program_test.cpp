// The built vanta-publish on a temporary "lumo" tree, with a catalogue on
// the test run's MariaDB server and keys made by the real minisign.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/run_command.h"
#include "tests/support/run_reports.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "update/patch_apply.h"
#include "update/release_manifest.h"

namespace vanta {
namespace {

using test::ReadWholeFile;
using test::RunCommand;

// The environment variable that Run sets to the test server's password. The password test then
// requires that it never appears on the command line or in what minisign receives.
constexpr const char* kPasswordVariable = "VANTA_CATALOGUE_PASSWORD";
// A script with a Windows-1252 letter and CR LF line ends: its hash is of
// the bytes as the stores' latin1 connection reads them.
const std::string kScriptOne =
    "CREATE TABLE CORES (ID INTEGER, NOME VARCHAR(40));\r\nINSERT INTO CORES VALUES (1, 'Lilás');"_cp1252;
// Plain ASCII and released for LUMOMATRIZ in SetUp. The ScriptChangedInTheCatalogue case later
// appends a space to it in the catalogue.
const std::string kScriptTwo = "ALTER TABLE TOTAL_FAT ADD ANO INTEGER;";

// Parent folders are created first, so a test can write into a folder that does not exist yet,
// such as a patch work folder. Binary mode keeps the CR LF and control bytes exactly as given, so
// sizes and hashes match the expectations.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh temporary folder with a lumo tree, a database of its own holding two
// released scripts and one unreleased script, and two minisign key pairs, "publisher" and "other".
class PublishProgramTest : public ::testing::Test {
 public:
  // These accessors are public so that the free functions used by the check cases (SignExpired and
  // the lambdas) can reach the tree, the database and the keys.
  std::filesystem::path lumo() const { return dir_.path() / "lumo"; }
  std::filesystem::path manifestPath() const { return lumo() / kManifestName; }
  const std::string& database() const { return database_; }
  const test::MinisignKeys& keys() const { return keys_; }

  // The published manifest, parsed.
  ReleaseManifest Manifest() const {
    // A manifest that does not parse only fails the expectation, with the parser's reason. An
    // empty manifest is returned, so callers go on and fail on their own comparisons.
    const ManifestParse parse = ParseReleaseManifest(ReadWholeFile(manifestPath()));
    EXPECT_TRUE(parse.manifest) << parse.reason;
    return parse.manifest.value_or(ReleaseManifest{});
  }

 protected:
  void SetUp() override {
    // A fresh database name for each test keeps tests that share the server apart; TearDown drops
    // it.
    database_ = test::UniqueMariadbDatabaseName();
    test::CreateCatalogueDatabase(database_);
    test::InsertCatalogueScript(database_, "LUMOFILIAIS", "0001", kScriptOne, "S");
    test::InsertCatalogueScript(database_, "LUMOMATRIZ", "0001", kScriptTwo, "S");
    // Version 0002 is not released ("N"), so a publication leaves it out. The
    // ScriptReleasedAfterThePublication case sets it to 'S' after publishing.
    test::InsertCatalogueScript(database_, "LUMOFILIAIS", "0002", "SELECT 1;", "N");
    for (const char* folder : {"grupex", "matriz", "filiais", "fabrica", "folha"})
      std::filesystem::create_directories(lumo() / folder);
    // These bytes are 11 long (4 for "Rar!", 2 control bytes, then " loja"). That is the size the
    // listing test expects, and the SameSizeOtherBytes case keeps the length.
    WriteFile(lumo() / "filiais" / "Tecelo.rar", "Rar!\x1A\x07 loja");
    WriteFile(lumo() / "filiais" / "LEIAME.TXT", "Novidades\r\n");
    WriteFile(lumo() / "matriz" / "TeceloLoja.rar", "Rar!\x1A\x07 matriz");
    // The DLL sits one level below grupex, and the listing test expects no grupex entry, so files
    // in subfolders are not published.
    WriteFile(lumo() / "grupex" / "Arquivos_dlls" / "a.dll", "dll");
    // "other" is used only by the SignedByAnotherKey case, whose check trusts the other public
    // key.
    keys_.Make("publisher");
    keys_.Make("other");
  }
  // gtest runs TearDown after a failed test too, so the database is dropped either way.
  void TearDown() override { test::RunMariadbSql("DROP DATABASE IF EXISTS " + database_ + ";"); }

  // Runs the program with the catalogue options and the password in the
  // environment; its exit status, its output in `output_`. `typed`, when
  // given, is a line on its standard input (what the publisher types).
  int Run(std::vector<std::string> args, const std::string* typed = nullptr) {
    // The command is built as: program, optional command word, catalogue options, the caller's
    // options, and the lumo path last. For example, Run({"rollout", "--percent", "25"}) gives:
    // program rollout --port P --database D --user U --percent 25 <lumo>.
    const test::MariadbServer& server = test::TestMariadbServer();
    std::vector<std::string> command = {VANTA_PUBLISH_PROGRAM};
    // A command ("rollout") comes first.
    if (!args.empty() && !args.front().starts_with("-")) {
      command.push_back(args.front());
      args.erase(args.begin());
    }
    // No password option is added here; the program gets the password only through
    // kPasswordVariable.
    command.insert(command.end(),
                   {"--port", std::to_string(server.port), "--database", database_, "--user", server.user});
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(lumo().string());
    // With a typed line, the command runs under sh -c. The typed text becomes $0 and the real
    // command becomes $@, so printf writes the text plus a newline into the pipe, and exec makes
    // the program read it on standard input. The text is never pasted into the script itself.
    if (typed != nullptr) command.insert(command.begin(), {"sh", "-c", "printf '%s\\n' \"$0\" | exec \"$@\"", *typed});
    // The variable is set in the environment while RunCommand runs, so the child process inherits
    // it.
    test::ScopedEnv password(kPasswordVariable, server.password);
    // output_ is replaced by each run, so assertions always look at the latest command's output.
    return RunCommand(command, &output_);
  }
  int Publish(std::vector<std::string> extra = {}, const std::string& key = "publisher",
              const std::string* typed = nullptr) {
    // The key option goes in front of any extra options; `key` picks one of the key pairs made
    // under keys_, such as "locked".
    extra.insert(extra.begin(), {"--secret-key", keys_.SecretKeyFile(key).string()});
    return Run(extra, typed);
  }
  // Only regular files directly in lumo are listed, sorted, so the folders the tree starts with
  // and the scripts folder never count. Tests compare the result with exactly the manifest and its
  // signature, or with nothing.
  std::vector<std::string> LumoFileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(lumo()))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Exit status 1 means the check named a difference, as the check cases assert. `key` chooses
  // whose public key the check trusts.
  int Check(const std::string& key = "publisher") {
    return Run({"--check", "--public-key", keys_.PublicKeyFile(key).string()});
  }

  test::TempDir dir_;
  test::MinisignKeys keys_;
  std::string database_;
  std::string output_;
};

TEST_F(PublishProgramTest, ListsEveryFileAndReleasedScriptAndSignsTheManifest) {
  // before and after bracket the run, so the issued time must fall between the two readings of the
  // clock.
  const UtcTime before = UtcNow();
  ASSERT_EQ(Publish(), 0) << output_;
  const UtcTime after = UtcNow();

  const ReleaseManifest manifest = Manifest();
  EXPECT_EQ(manifest.release, 1);
  EXPECT_GE(manifest.issued, before);
  EXPECT_LE(manifest.issued, after);
  // Without --valid-days a publication is valid for 14 days; the next test shows that option
  // changing it.
  EXPECT_EQ(manifest.expires - manifest.issued, std::chrono::days(14));
  // Vector equality also compares order, so matriz must come before filiais, and LEIAME.TXT before
  // Tecelo.rar. The empty folders and grupex, which holds only a subfolder, add nothing.
  const std::vector<ManifestFile> files = {
      {"matriz", "TeceloLoja.rar", 13, Sha256Hex("Rar!\x1A\x07 matriz")},
      {"filiais", "LEIAME.TXT", 11, Sha256Hex("Novidades\r\n")},
      {"filiais", "Tecelo.rar", 11, Sha256Hex("Rar!\x1A\x07 loja")},
  };
  EXPECT_EQ(manifest.files, files);
  // Only the two scripts marked "S" are listed. The hash of kScriptOne is taken over its
  // Windows-1252 bytes, as the catalogue holds them.
  const std::vector<ManifestScript> scripts = {
      {"LUMOFILIAIS", "0001", Sha256Hex(kScriptOne)},
      {"LUMOMATRIZ", "0001", Sha256Hex(kScriptTwo)},
  };
  EXPECT_EQ(manifest.scripts, scripts);
  // Each file's time, for stores that read the publication from a web mirror
  // (to the disk's time of the file, which a listing would show).
  for (const ManifestFile& file : files) {
    // The test compares against the file's modification time on disk, allowing 2 seconds to cover
    // rounding in the written time format.
    struct stat status{};
    ASSERT_EQ(::stat((lumo() / file.folder / file.name).c_str(), &status), 0);
    // A matching record has kind kFileTimeRecord, exactly two fields, and "folder/name" as the
    // first field.
    const auto record = std::find_if(manifest.other.begin(), manifest.other.end(), [&](const ManifestOtherRecord& r) {
      return r.kind == kFileTimeRecord && r.fields.size() == 2 && r.fields[0] == file.folder + "/" + file.name;
    });
    ASSERT_NE(record, manifest.other.end()) << file.name;
    const std::optional<UtcTime> time = ParseUtcTime(record->fields[1]);
    ASSERT_TRUE(time) << record->fields[1];
    EXPECT_LE(std::chrono::abs(*time - UtcTime(std::chrono::seconds(status.st_mtime))), std::chrono::seconds(2));
  }
  // The released scripts as files of the publication, their bytes as the
  // catalogue holds them; the unreleased one is not there.
  EXPECT_EQ(test::ReadWholeFile(lumo() / "scripts" / "LUMOFILIAIS" / "0001.sql"), kScriptOne);
  EXPECT_EQ(test::ReadWholeFile(lumo() / "scripts" / "LUMOMATRIZ" / "0001.sql"), kScriptTwo);
  // The unreleased script 0002 gets no file, just as it gets no manifest entry.
  EXPECT_FALSE(std::filesystem::exists(lumo() / "scripts" / "LUMOFILIAIS" / "0002.sql"));

  std::string verified;
  // minisign -V checks the detached signature against the publisher's public key. Its output is
  // then searched for the trusted comment, which starts with the release number and the issued
  // time.
  EXPECT_EQ(
      RunCommand({"minisign", "-V", "-p", keys_.PublicKeyFile("publisher").string(), "-m", manifestPath().string()},
                 &verified),
      0)
      << verified;
  EXPECT_NE(verified.find("vanta-release 1 issued " + FormatUtcTime(manifest.issued)), std::string::npos) << verified;
  // The scripts folder is not a regular file, so the top level holds exactly the manifest and its
  // signature.
  EXPECT_EQ(LumoFileNames(), (std::vector<std::string>{kManifestName, kManifestSignatureName}));
}

TEST_F(PublishProgramTest, AScriptWhoseKeyIsNoFileNameIsNotPublished) {
  // As a path, "../LUMO" would climb out of the scripts folder into lumo/LUMO. The whole
  // publication is refused: no manifest is written, and that folder is never created.
  test::InsertCatalogueScript(database_, "../LUMO", "0003", "SELECT 3;", "S");
  EXPECT_NE(Publish(), 0) << output_;
  EXPECT_NE(output_.find("não pode ser publicado como arquivo"), std::string::npos) << output_;
  EXPECT_FALSE(std::filesystem::exists(manifestPath()));
  EXPECT_FALSE(std::filesystem::exists(lumo() / "LUMO"));
}

TEST_F(PublishProgramTest, EachPublicationIsOneAboveThePresentOneWithItsValidity) {
  // The second publication reads release 1 from the manifest already present and writes release 2
  // with the 3-day validity.
  ASSERT_EQ(Publish(), 0) << output_;
  ASSERT_EQ(Publish({"--valid-days", "3"}), 0) << output_;
  const ReleaseManifest manifest = Manifest();
  EXPECT_EQ(manifest.release, 2);
  EXPECT_EQ(manifest.expires - manifest.issued, std::chrono::days(3));
  EXPECT_NE(output_.find("Publicação 2 gravada em "), std::string::npos) << output_;
}

TEST_F(PublishProgramTest, ADamagedPresentManifestIsNotReplaced) {
  // The release field is not a number. The run exits 1, leaves the file byte for byte as it was,
  // and writes no signature.
  WriteFile(manifestPath(), "vanta-release\t1\nrelease\tsete\n");
  EXPECT_EQ(Publish(), 1) << output_;
  EXPECT_EQ(ReadWholeFile(manifestPath()), "vanta-release\t1\nrelease\tsete\n");
  EXPECT_FALSE(std::filesystem::exists(lumo() / kManifestSignatureName));
}

TEST_F(PublishProgramTest, ACheckPassesOnTheTreeJustPublished) {
  ASSERT_EQ(Publish(), 0) << output_;
  EXPECT_EQ(Check(), 0) << output_;
  EXPECT_NE(output_.find("Publicação 1 conferida"), std::string::npos) << output_;
}

TEST_F(PublishProgramTest, TheSecretKeyAsksItsPasswordOnceAndAWrongOneWritesNothing) {
  std::string made;
  // minisign -G asks for the new password twice, so printf sends it twice. $0 and $1 carry the
  // public and secret key paths for the "locked" pair.
  ASSERT_EQ(RunCommand({"sh", "-c", "printf 'segredo\\nsegredo\\n' | minisign -G -p \"$0\" -s \"$1\"",
                        keys_.PublicKeyFile("locked").string(), keys_.SecretKeyFile("locked").string()},
                       &made),
            0)
      << made;
  const std::string wrong = "errada";
  // A wrong password makes minisign refuse. The run exits 1 and leaves lumo's top level empty: no
  // manifest is left unsigned.
  EXPECT_EQ(Publish({}, "locked", &wrong), 1) << output_;
  EXPECT_NE(output_.find("O minisign não assinou a publicação"), std::string::npos) << output_;
  EXPECT_TRUE(LumoFileNames().empty());

  const std::string right = "segredo";
  ASSERT_EQ(Publish({}, "locked", &right), 0) << output_;
  std::size_t prompts = 0;
  // Each search starts one character past the last match, so the loop counts every "Password:" in
  // the output. Exactly one means minisign asked only once.
  for (std::size_t at = output_.find("Password:"); at != std::string::npos; at = output_.find("Password:", at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 1u) << output_;
  std::string verified;
  EXPECT_EQ(RunCommand({"minisign", "-V", "-p", keys_.PublicKeyFile("locked").string(), "-m", manifestPath().string()},
                       &verified),
            0)
      << verified;
}

TEST_F(PublishProgramTest, ThePasswordIsTakenFromTheEnvironmentOnly) {
  // A password given as an option is refused with status 2, and the output names the environment
  // variable to use instead.
  EXPECT_EQ(Run({"--password", test::TestMariadbServer().password}), 2) << output_;
  EXPECT_NE(output_.find(kPasswordVariable), std::string::npos) << output_;
  EXPECT_FALSE(std::filesystem::exists(manifestPath()));

  // A minisign on PATH that notes the publisher's arguments, its own and its
  // environment, then signs.
  std::string realMinisign;
  ASSERT_EQ(RunCommand({"sh", "-c", "command -v minisign"}, &realMinisign), 0);
  // Removes the trailing newline that command -v prints, so the path can be pasted into the
  // wrapper script.
  realMinisign.erase(realMinisign.find_last_not_of('\n') + 1);
  const test::TempDir tools;
  const std::filesystem::path notes = tools.path() / "notes";
  // The wrapper records three things in the notes file: the command line of its parent (the
  // publisher's process, with NUL separators turned into spaces), its own arguments, and its
  // environment. It then execs the real minisign, so the signing still happens.
  tools.Write("minisign",
              "#!/bin/sh\n"
              "tr '\\0' ' ' </proc/$PPID/cmdline >'" +
                  notes.string() +
                  "'\n"
                  "echo \"$@\" >>'" +
                  notes.string() +
                  "'\n"
                  "env >>'" +
                  notes.string() +
                  "'\n"
                  "exec '" +
                  realMinisign + "' \"$@\"\n");
  // owner_all makes the wrapper executable. The PATH change below puts it before the real minisign
  // for this test only.
  std::filesystem::permissions(tools.path() / "minisign", std::filesystem::perms::owner_all);
  const test::ScopedEnv path("PATH", tools.path().string() + ":" + std::getenv("PATH"));
  ASSERT_EQ(Publish(), 0) << output_;

  const std::string noted = ReadWholeFile(notes);
  // The publisher's command line in the notes proves the wrapper really ran under it. The last two
  // expectations require that neither the password nor the variable's name reaches minisign by any
  // of the three routes.
  EXPECT_NE(noted.find(VANTA_PUBLISH_PROGRAM), std::string::npos) << noted;
  EXPECT_NE(noted.find("-S -s "), std::string::npos) << noted;
  EXPECT_EQ(noted.find(test::TestMariadbServer().password), std::string::npos) << noted;
  EXPECT_EQ(noted.find(kPasswordVariable), std::string::npos) << noted;
}

// Publications with a folder of earlier ones: the files that changed ship
// with patches from the kept versions, which the stores' decoder turns into
// the published files.
class PatchPublishTest : public PublishProgramTest {
 protected:
  // Every patch test file is this many bytes, and Applied passes the same size to ApplyPatch as
  // the expected result size.
  static constexpr std::size_t kSize = 200000;

  PatchPublishTest() : first_(test::BytePattern(kSize)), second_(first_) {
    // XOR with 0x33 changes every byte in 90000..91999, so second_ differs from first_ in 2000 of
    // 200000 bytes (1%). That keeps a patch small.
    for (std::size_t i = 90000; i < 92000; ++i) second_[i] = static_cast<char>(second_[i] ^ 0x33);
  }
  void SetUp() override {
    PublishProgramTest::SetUp();
    // Tecelo.rar is replaced by the large first version before any publication, so release 1 keeps
    // first_.
    WriteFile(lumo() / "filiais" / "Tecelo.rar", first_);
  }
  int PublishKeeping(std::vector<std::string> extra = {}) {
    // The folder of earlier versions lies outside lumo, so the kept copies are never published or
    // listed.
    extra.insert(extra.begin(), {"--earlier", earlier().string()});
    return Publish(extra);
  }
  std::filesystem::path earlier() const { return dir_.path() / "anteriores"; }
  // Kept versions are named "<release>-<sha256>". Sorting puts release 1 before release 2 while
  // both are single digits.
  std::vector<std::string> Kept(const std::string& folder, const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(earlier() / folder / name))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // `patch` applied by the stores' decoder onto `base`.
  std::string Applied(const std::string& base, const ManifestPatch& patch) const {
    // ApplyPatch is given the relative names "base" and "patch", so the work folder becomes the
    // current folder. cwd is destroyed before work, so the folder is left before it is removed.
    const test::TempDir work;
    const test::ScopedCurrentDir cwd(work.path());
    WriteFile(work.path() / "base", base);
    std::filesystem::copy_file(lumo() / patch.folder / patch.patchName, work.path() / "patch");
    StringOutputStream result;
    ApplyPatch(RealFileSystem(), "base", patch.baseSha256, "patch", kSize, result);
    return result.Data();
  }

  std::string first_, second_;
};

TEST_F(PatchPublishTest, AChangedFileShipsWithAPatchFromTheKeptVersionThatTheStoresApply) {
  ASSERT_EQ(PublishKeeping(), 0) << output_;
  // Release 1 has no kept version before it, so it ships without patches.
  EXPECT_TRUE(Manifest().patches.empty());
  WriteFile(lumo() / "filiais" / "Tecelo.rar", second_);
  // Changed whole: a patch would not be below half of the file.
  WriteFile(lumo() / "matriz" / "TeceloLoja.rar", "Rar!\x1A\x07 outra matriz");
  ASSERT_EQ(PublishKeeping(), 0) << output_;

  const ReleaseManifest manifest = Manifest();
  ASSERT_EQ(manifest.patches.size(), 1u);
  const ManifestPatch& patch = manifest.patches[0];
  EXPECT_EQ(patch.folder, "filiais");
  EXPECT_EQ(patch.name, "Tecelo.rar");
  EXPECT_EQ(patch.baseSha256, Sha256Hex(first_));
  // The patch is named after the file, the first 16 hex digits of the base's hash, and ".zpatch",
  // so patches from different bases do not collide.
  EXPECT_EQ(patch.patchName, "Tecelo.rar." + Sha256Hex(first_).substr(0, 16) + ".zpatch");
  // kSize / 20 is 10000 bytes, a bound well above the 2000 changed bytes.
  EXPECT_LT(patch.size, static_cast<std::int64_t>(kSize / 20));
  EXPECT_EQ(patch.sha256, Sha256Hex(ReadWholeFile(lumo() / "filiais" / patch.patchName)));
  EXPECT_EQ(Applied(first_, patch), second_);
  EXPECT_EQ(Kept("filiais", "Tecelo.rar"),
            (std::vector<std::string>{"1-" + Sha256Hex(first_), "2-" + Sha256Hex(second_)}));
  for (const auto& entry : std::filesystem::directory_iterator(lumo() / "matriz"))
    EXPECT_EQ(entry.path().extension(), ".rar") << entry.path();
  EXPECT_EQ(Check(), 0) << output_;

  // Published again unchanged: the patch is listed again as it is, not made anew.
  const std::filesystem::path patchFile = lumo() / "filiais" / patch.patchName;
  // The patch file gets a fixed time. If the next publication rewrote the file, the time would
  // move; keeping it shows the listed patch was reused.
  const std::time_t made = test::LocalMinute(3, 10, 0);
  test::SetModifiedTime(patchFile, made);
  ASSERT_EQ(PublishKeeping(), 0) << output_;
  EXPECT_EQ(Manifest().patches, manifest.patches);
  EXPECT_EQ(test::ModifiedTime(patchFile), made);
}

TEST_F(PatchPublishTest, TheFolderKeepsTheLastVersionsAndStalePatchesGo) {
  // Each copy differs from second_ in one byte, so all four contents differ and every publication
  // keeps a new version.
  std::string third = second_, fourth = second_;
  third[10] = 'x';
  fourth[20] = 'y';
  for (const std::string* content : {&first_, &second_, &third, &fourth}) {
    WriteFile(lumo() / "filiais" / "Tecelo.rar", *content);
    ASSERT_EQ(PublishKeeping({"--earlier-keep", "2"}), 0) << output_;
  }
  // Release 4 has patches from the two versions kept before it (releases 2
  // and 3); release 3's patch from the first version is gone with it.
  const ReleaseManifest manifest = Manifest();
  // Release 4 is patched from the versions kept before it, newest base first. Then only the last
  // two kept versions (3 and 4) remain, and the patch whose base was first_ is removed.
  ASSERT_EQ(manifest.patches.size(), 2u);
  EXPECT_EQ(manifest.patches[0].baseSha256, Sha256Hex(third));
  EXPECT_EQ(manifest.patches[1].baseSha256, Sha256Hex(second_));
  EXPECT_EQ(Kept("filiais", "Tecelo.rar"),
            (std::vector<std::string>{"3-" + Sha256Hex(third), "4-" + Sha256Hex(fourth)}));
  EXPECT_FALSE(
      std::filesystem::exists(lumo() / "filiais" / ("Tecelo.rar." + Sha256Hex(first_).substr(0, 16) + ".zpatch")));
  EXPECT_EQ(Check(), 0) << output_;

  // A patch file changed after the publication is named by the check.
  WriteFile(lumo() / "filiais" / manifest.patches[0].patchName, "x");
  // A patch listed in the manifest is hash-checked like the other files, so one byte of "x" makes
  // the check fail and name it.
  EXPECT_EQ(Check(), 1) << output_;
  EXPECT_NE(output_.find("Remendo filiais/" + manifest.patches[0].patchName + " diferente do manifesto"),
            std::string::npos)
      << output_;
}

// What the check names after a change to a published tree.
struct ChangeCase {
  // Shown as the test's name through PrintTo and the name generator.
  const char* name;
  std::function<void(PublishProgramTest&)> change;
  // The key pair whose public key the check trusts; "other" makes a valid signature count as
  // another key's.
  const char* checkKey;
  // A line of the check's output (UTF-8), from the changed tree.
  std::function<std::string(const PublishProgramTest&)> expected;
};

// Test names instead of the case's bytes.
void PrintTo(const ChangeCase& change, std::ostream* out) { *out << change.name; }

// Wraps a fixed line as an expectation that ignores the fixture.
std::function<std::string(const PublishProgramTest&)> Says(const std::string& text) {
  return [text](const PublishProgramTest&) { return text; };
}

// The store's message for a manifest whose signature has `status`.
std::function<std::string(const PublishProgramTest&)> StoreRefusal(SignatureStatus status) {
  // Only the status is set; the store-side message is converted from Windows-1252, because the
  // check's output is UTF-8.
  SignatureCheck check;
  check.status = status;
  return Says(Utf8FromCp1252(SignatureFailureMessage(check, kManifestName)));
}

// The published manifest made two days stale, signed again by the publisher.
void SignExpired(PublishProgramTest& t) {
  // Moving issued back 16 days with a 14-day validity makes the manifest expire two days before
  // now. It is signed again, so the expiry is the only fault.
  ReleaseManifest manifest = t.Manifest();
  manifest.issued -= std::chrono::days(16);
  manifest.expires = manifest.issued + std::chrono::days(14);
  WriteFile(t.manifestPath(), FormatReleaseManifest(manifest));
  t.keys().Sign(t.manifestPath(), "publisher");
}

class PublishCheckTest : public PublishProgramTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PublishCheckTest, NamesWhatAStoreWouldRefuse) {
  // Each case publishes first, then changes the tree or catalogue, then runs the check.
  ASSERT_EQ(Publish(), 0) << output_;
  GetParam().change(*this);
  EXPECT_EQ(Check(GetParam().checkKey), 1) << output_;
  const std::string expected = GetParam().expected(*this);
  EXPECT_NE(output_.find(expected), std::string::npos) << "expected: " << expected << "\n" << output_;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PublishCheckTest,
    ::testing::Values(
        ChangeCase{"ChangedFile",
                   [](PublishProgramTest& t) {
                     // Appending one byte changes both the size and the hash.
                     std::ofstream(t.lumo() / "filiais" / "Tecelo.rar", std::ios::binary | std::ios::app) << "x";
                   },
                   "publisher", Says("Arquivo filiais/Tecelo.rar diferente do manifesto")},
        ChangeCase{"SameSizeOtherBytes",
                   [](PublishProgramTest& t) { WriteFile(t.lumo() / "filiais" / "Tecelo.rar", "Rar!\x1A\x07 LOJA"); },
                   "publisher", Says("Arquivo filiais/Tecelo.rar diferente do manifesto")},
        ChangeCase{"FileNotListed", [](PublishProgramTest& t) { WriteFile(t.lumo() / "folha" / "Pagora.rar", "Rar!"); },
                   "publisher", Says("Arquivo folha/Pagora.rar fora do manifesto")},
        ChangeCase{"ListedFileRemoved",
                   [](PublishProgramTest& t) { std::filesystem::remove(t.lumo() / "matriz" / "TeceloLoja.rar"); },
                   "publisher", Says("Arquivo matriz/TeceloLoja.rar do manifesto não está no servidor")},
        ChangeCase{"ScriptChangedInTheCatalogue",
                   [](PublishProgramTest& t) {
                     // Adding a space changes the stored text of LUMOMATRIZ 0001, so its hash no
                     // longer matches the manifest.
                     test::RunMariadbSql(
                         "UPDATE scripts SET texto = CONCAT(texto, ' ') WHERE versao = '0001' AND "
                         "programa = 'LUMOMATRIZ';",
                         t.database());
                   },
                   "publisher", Says("Script LUMOMATRIZ 0001 alterado no catálogo depois da publicação 1")},
        ChangeCase{"ScriptReleasedAfterThePublication",
                   [](PublishProgramTest& t) {
                     // Releasing 0002 after publication makes the catalogue hold a released script
                     // that the manifest lacks.
                     test::RunMariadbSql("UPDATE scripts SET liberado = 'S' WHERE versao = '0002';", t.database());
                   },
                   "publisher", Says("Script LUMOFILIAIS 0002 fora do manifesto da publicação 1")},
        ChangeCase{"UnsignedManifest",
                   [](PublishProgramTest& t) { std::filesystem::remove(t.lumo() / kManifestSignatureName); },
                   "publisher", StoreRefusal(SignatureStatus::kMissing)},
        ChangeCase{"SignedByAnotherKey", [](PublishProgramTest&) {}, "other", StoreRefusal(SignatureStatus::kOtherKey)},
        ChangeCase{"ExpiredManifest", SignExpired, "publisher",
                   [](const PublishProgramTest& t) {
                     // Computed after the change, so it uses the expiry that SignExpired wrote.
                     return Utf8FromCp1252(ExpiredReleaseMessage(1, t.Manifest().expires));
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A published tree whose wave is widened by `vanta-publish rollout`, with
// the stores' run reports in the catalogue.
class PublishRolloutTest : public PublishProgramTest {
 protected:
  // Rollout reads the stores' run reports, so this fixture adds their table to the test database.
  void SetUp() override {
    PublishProgramTest::SetUp();
    test::CreateRunReportTable(database());
  }

  // Publishes release 1 with its wave at `percent`% (signed again by the
  // publisher as the tool would).
  void PublishWave(int percent) {
    // The share is set by rewriting the manifest and signing it again with the comment built by
    // ReleaseComment, so the widened manifest can be verified afterwards.
    ASSERT_EQ(Publish(), 0) << output_;
    ReleaseManifest manifest = Manifest();
    manifest.rolloutPercent = percent;
    WriteFile(manifestPath(), FormatReleaseManifest(manifest));
    keys().Sign(manifestPath(), "publisher", false, ReleaseComment(manifest));
  }
  // Gives, for example, "vanta-release 1 issued <time> expires <time>", with both times written by
  // FormatUtcTime.
  static std::string ReleaseComment(const ReleaseManifest& manifest) {
    return "vanta-release " + std::to_string(manifest.release) + " issued " + FormatUtcTime(manifest.issued) +
           " expires " + FormatUtcTime(manifest.expires);
  }
  // The command word goes first, and Run keeps it ahead of the catalogue options.
  int Rollout(int percent) {
    return Run(
        {"rollout", "--percent", std::to_string(percent), "--secret-key", keys().SecretKeyFile("publisher").string()});
  }
  // The share of the published manifest.
  std::optional<int> Share() const { return Manifest().rolloutPercent; }
};

// `reporting` stores reporting release 1, the first `failed` of them with a
// failure (the three kinds in turn), the others a success.
std::vector<test::RunReport> Wave(int reporting, int failed) {
  // Failing stores take these statuses in turn: store 1 tente-denovo, store 2 contactar, store 3
  // bloqueado, store 4 tente-denovo again.
  static const char* const kFailures[] = {"tente-denovo", "contactar", "bloqueado"};
  std::vector<test::RunReport> reports;
  for (int i = 1; i <= reporting; ++i) {
    char loja[16];
    // %03d gives "Loja 001" to "Loja 999", which fits the 16-byte buffer.
    std::snprintf(loja, sizeof loja, "Loja %03d", i);
    const bool fails = i <= failed;
    // Every report names release 1. Only failing reports carry the "falhou" text.
    reports.push_back({loja, "2026-12-13 10:00:00", fails ? kFailures[(i - 1) % 3] : "sucesso", 1,
                       fails ? std::optional<std::string>("falhou") : std::nullopt});
  }
  return reports;
}

// A wave's reports and what widening it from 10% to 25% gives.
struct WaveCase {
  const char* name;
  int reporting;
  int failed;
  // Whether the rollout may go from 10% to 25%; if not, it must exit 1 and leave the manifest
  // unchanged.
  bool widened;
  const char* said;  // a part of the output (UTF-8)
};

void PrintTo(const WaveCase& wave, std::ostream* out) { *out << wave.name; }

class PublishWaveLimitTest : public PublishRolloutTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(PublishWaveLimitTest, WidensOnlyWhileFailuresStayBelowTheLimit) {
  PublishWave(10);
  const std::string before = ReadWholeFile(manifestPath());
  test::InsertRunReports(database(), Wave(GetParam().reporting, GetParam().failed));
  const int status = Rollout(25);
  EXPECT_NE(output_.find(GetParam().said), std::string::npos) << output_;
  // A refused rollout must leave the manifest's bytes exactly as before, signature included.
  if (!GetParam().widened) {
    EXPECT_EQ(status, 1) << output_;
    EXPECT_EQ(ReadWholeFile(manifestPath()), before);
    return;
  }
  ASSERT_EQ(status, 0) << output_;
  // Widening keeps the release number and re-signs the same release, as the verified comment
  // shows.
  EXPECT_EQ(Manifest().release, 1);
  EXPECT_EQ(Share(), 25);
  std::string verified;
  EXPECT_EQ(
      RunCommand({"minisign", "-V", "-p", keys().PublicKeyFile("publisher").string(), "-m", manifestPath().string()},
                 &verified),
      0)
      << verified;
  EXPECT_NE(verified.find("vanta-release 1 issued"), std::string::npos) << verified;
}

// The limit is under 2% and under 3 failing stores. For example: 1/100 widens; 2/100 is 2% and
// does not; 2/101 is about 1.98% and widens; 3/200 is 1.5% but three stores, so it does not; 1/50
// is 2% and does not; no reports never widens.
INSTANTIATE_TEST_SUITE_P(
    Waves, PublishWaveLimitTest,
    ::testing::Values(
        WaveCase{"OneFailureInAHundred", 100, 1, true,
                 "Publicação 1 liberada para 25% das lojas (antes 10%): 100 lojas da onda a informaram, 1 com falha."},
        WaveCase{"TwoPercent", 100, 2, false,
                 "Publicação 1 não ampliada: 2 de 100 lojas da onda falharam (o limite é menos de 2% e menos de 3 "
                 "lojas): Loja 001, Loja 002."},
        WaveCase{"JustBelowTwoPercent", 101, 2, true, "101 lojas da onda a informaram, 2 com falha."},
        WaveCase{"ThreeStores", 200, 3, false,
                 "3 de 200 lojas da onda falharam (o limite é menos de 2% e menos de 3 lojas): Loja 001, Loja 002, "
                 "Loja 003."},
        WaveCase{"OneFailureInFifty", 50, 1, false, "1 de 50 lojas da onda falharam"},
        WaveCase{"NobodyReported", 0, 0, false, "Publicação 1 não ampliada: nenhuma loja da onda a informou ainda."}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

TEST_F(PublishRolloutTest, CountsEachStoresLatestReportOfThePublicationInItsWave) {
  PublishWave(10);
  // Only each store's latest report for release 1 counts. Loja Recuperada ends in success, Loja
  // Falhou ends in failure, Loja Antiga names no release, and Loja Fora reports "aguardando". That
  // gives 50 + 2 = 52 reporting stores with 1 failure, about 1.9%, so the wave widens to 30%.
  std::vector<test::RunReport> reports = Wave(50, 0);
  reports.push_back({"Loja Recuperada", "2026-12-13 08:00:00", "tente-denovo", 1, "falhou"});
  reports.push_back({"Loja Recuperada", "2026-12-13 09:00:00", "sucesso", 1, std::nullopt});
  reports.push_back({"Loja Antiga", "2026-12-13 09:00:00", "contactar", std::nullopt, "falhou"});
  reports.push_back({"Loja Fora", "2026-12-13 09:00:00", "aguardando", 1, std::nullopt});
  reports.push_back({"Loja Falhou", "2026-12-13 09:00:00", "sucesso", 1, std::nullopt});
  reports.push_back({"Loja Falhou", "2026-12-13 11:00:00", "bloqueado", 1, "falhou"});
  test::InsertRunReports(database(), reports);
  ASSERT_EQ(Rollout(30), 0) << output_;
  EXPECT_NE(output_.find("(antes 10%): 52 lojas da onda a informaram, 1 com falha."), std::string::npos) << output_;
  EXPECT_EQ(Share(), 30);
}

TEST_F(PublishRolloutTest, NeverNarrowsAWave) {
  // A smaller share is refused with status 1. The same share exits 0 and changes nothing.
  PublishWave(50);
  test::InsertRunReports(database(), Wave(100, 0));
  const std::string before = ReadWholeFile(manifestPath());
  EXPECT_EQ(Rollout(30), 1) << output_;
  EXPECT_NE(output_.find("A publicação 1 já está liberada para 50% das lojas: uma onda não diminui (--percent 30)."),
            std::string::npos)
      << output_;
  EXPECT_EQ(Rollout(50), 0) << output_;
  EXPECT_NE(output_.find("A publicação 1 já está liberada para 50% das lojas."), std::string::npos) << output_;
  EXPECT_EQ(ReadWholeFile(manifestPath()), before);

  // A publication made without --percent is out to every store, so any rollout of it is a
  // narrowing.
  ASSERT_EQ(Publish(), 0) << output_;  // release 2 reaches every store
  EXPECT_EQ(Rollout(60), 1) << output_;
  EXPECT_NE(output_.find("A publicação 2 já está liberada para 100% das lojas"), std::string::npos) << output_;
}

// A publication starts its wave at the given share with its canaries; one
// that starts at 0% without canaries has nobody to report on it and widens
// without reports.
TEST_F(PublishRolloutTest, APublicationStartsItsWaveAndAnEmptyWaveWidensWithoutReports) {
  // The canary name with an accent is stored in the manifest as Windows-1252 bytes. Widening waits
  // until a canary has reported.
  ASSERT_EQ(Run({"--percent", "0", "--canary", "Loja São João", "--canary", "loja-002", "--secret-key",
                 keys().SecretKeyFile("publisher").string()}),
            0)
      << output_;
  EXPECT_EQ(Share(), 0);
  EXPECT_EQ(Manifest().canaries, (std::vector<std::string>{"Loja São João"_cp1252, "loja-002"}));
  EXPECT_EQ(Rollout(10), 1) << output_;  // the canaries have not reported yet
  EXPECT_NE(output_.find("nenhuma loja da onda a informou ainda."), std::string::npos) << output_;

  // At 0% with no canaries the wave holds no store, so widening to 10% needs no reports.
  ASSERT_EQ(Run({"--percent", "0", "--secret-key", keys().SecretKeyFile("publisher").string()}), 0) << output_;
  EXPECT_EQ(Share(), 0);
  EXPECT_TRUE(Manifest().canaries.empty());
  EXPECT_EQ(Rollout(10), 0) << output_;
  EXPECT_EQ(Share(), 10);
}

TEST_F(PublishRolloutTest, WantsAPercentFromOneToAHundred) {
  PublishWave(10);
  // 0, 101 and a word are each refused with status 2 and name the option. Leaving --percent out is
  // refused with status 2 as well.
  for (const char* percent : {"0", "101", "dez"}) {
    EXPECT_EQ(Run({"rollout", "--percent", percent, "--secret-key", keys().SecretKeyFile("publisher").string()}), 2)
        << output_;
    EXPECT_NE(output_.find("Valor inválido para --percent"), std::string::npos) << output_;
  }
  EXPECT_EQ(Run({"rollout", "--secret-key", keys().SecretKeyFile("publisher").string()}), 2) << output_;
  EXPECT_NE(output_.find("(--percent)"), std::string::npos) << output_;
}

}  // namespace
}  // namespace vanta
