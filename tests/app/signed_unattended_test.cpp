// The update without windows on a signed publication (UpdatePublicKey), in
// process, on real parts: a multi-company installation with an embedded
// Firebird branch database, the catalogue on the run's MariaDB server, a
// pyftpdlib update server, the stand-in archiver, and a manifest signed with
// the real minisign.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/unattended_run.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/update_fixture.h"
#include "update/publication_fetch.h"
#include "update/release_manifest.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript1 = "CREATE TABLE CAIXA (ID INTEGER);\r\n";
constexpr const char* kScript2 = "CREATE TABLE PRECOS (ID INTEGER);\r\n";

const test::MinisignKeys& Keys() { return test::SharedMinisignKeys(); }

class SignedUnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.server().AddRar("grupex", "Grupex.rar", {{"Grupex.exe", "new Grupex.exe"}}, test::LocalMinute(4, 9, 0));
    inst_.WriteFile("Grupex.exe", "old Grupex.exe");
    inst_.server().AddRar("filiais", "Tecelo.rar", {{"Tecelo.exe", "new Tecelo.exe"}}, test::LocalMinute(4, 9, 7));
    inst_.WriteFile("C:\\Lumo\\Filial\\Tecelo.exe", "old Tecelo.exe");
    inst_.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
    inst_.AddEmpresas("MULTLUMO", {{2, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"}});
    inst_.AddScript("LUMOFILIAIS", "0001", kScript1);
    inst_.AddScript("LUMOFILIAIS", "0002", kScript2);
    inst_.AddSettingLines("\"UpdatePublicKey\"=\"" + Keys().KeyLine("publisher") + "\"\r\n");
    manifest_.release = 7;
    manifest_.issued = UtcNow() - std::chrono::hours(1);
    manifest_.expires = UtcNow() + std::chrono::days(14);
    manifest_.scripts = {{"LUMOFILIAIS", "0001", Sha256Hex(kScript1)}, {"LUMOFILIAIS", "0002", Sha256Hex(kScript2)}};
  }

  // Lists every file of the server's five folders in the manifest, then
  // writes and signs it.
  void Publish() {
    const fs::path lumo = inst_.server().Folder("filiais").parent_path();
    for (const std::string& folder : ManifestFolders()) {
      if (!fs::exists(lumo / folder)) continue;
      for (const auto& entry : fs::directory_iterator(lumo / folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string content = test::ReadWholeFile(entry.path());
        manifest_.files.push_back(
            {folder, entry.path().filename().string(), static_cast<std::int64_t>(content.size()), Sha256Hex(content)});
      }
    }
    std::ofstream(lumo / kManifestName, std::ios::binary) << FormatReleaseManifest(manifest_);
    Keys().Sign(lumo / kManifestName, "publisher", false, "publicacao 7");
  }

  int Run(bool preview = false) {
    out_.str("");
    err_.str("");
    UnattendedOptions options;
    options.preview = preview;
    options.programVersion = "9.9.9";
    return RunUnattended(options, out_, err_);
  }

  // Public: the cases below change what is published.
 public:
  bool HasTable(const std::string& table) const {
    const std::string out = inst_.CompanySql(
        "LOJA_FILIAL", "SELECT 'N=' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table + "';");
    return out.find("N=1") != std::string::npos;
  }
  std::string Installed() const { return test::ReadWholeFile(inst_.Host("C:\\Lumo\\Filial\\Tecelo.exe")); }
  std::string State() const { return test::ReadWholeFile(inst_.workingFolder() / kReleaseStateFile); }
  std::string Log() const { return test::ReadWholeFile(inst_.workingFolder() / "VantaUpdate.log"); }
  bool SavedScript() const {
    for (const auto& entry : fs::directory_iterator(inst_.workingFolder()))
      if (entry.path().filename().string().rfind("SCRIPT_ERRO", 0) == 0) return true;
    return false;
  }

  test::UpdateInstallation inst_;
  ReleaseManifest manifest_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(SignedUnattendedTest, AVerifiedPublicationIsInstalledAndRecorded) {
  Publish();
  ASSERT_EQ(Run(), kExitSuccess) << err_.str();
  EXPECT_TRUE(test::WaitForContent(inst_.Host("C:\\Lumo\\Filial\\Tecelo.exe"), "new Tecelo.exe"));
  EXPECT_TRUE(HasTable("PRECOS"));
  EXPECT_EQ(State(), "7\n");
  EXPECT_NE(Log().find(" publicacao numero=7 comentario=\"publicacao 7\" resultado=aceita"), std::string::npos)
      << Log();
  // The run's report names the publication it installed.
  EXPECT_EQ(test::RunMariadbSql("SELECT resultado, publicacao FROM atualizacoes", inst_.catalogue()), "sucesso\t7\n");
}

TEST_F(SignedUnattendedTest, AnOlderPublicationChangesNothing) {
  Publish();
  inst_.WriteFile(kReleaseStateFile, "8\n");
  EXPECT_EQ(Run(), kExitRetry) << out_.str();
  const std::string message = "Publicação 7 mais antiga que a instalada (8)."_cp1252;
  EXPECT_NE(err_.str().find(Utf8FromCp1252(message)), std::string::npos) << err_.str();
  EXPECT_EQ(Installed(), "old Tecelo.exe");
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Tecelo.rar"));
  EXPECT_FALSE(HasTable("VERSAO"));
  EXPECT_EQ(State(), "8\n");
  EXPECT_NE(Log().find("resultado=recusada motivo=\"" + Utf8FromCp1252(message) + "\""), std::string::npos) << Log();
  // A refused publication is none: the report has no release.
  EXPECT_EQ(test::RunMariadbSql("SELECT resultado, publicacao FROM atualizacoes", inst_.catalogue()),
            "tente-denovo\tNULL\n");

  // The preview says the run would refuse it.
  ASSERT_EQ(Run(/*preview=*/true), kExitSuccess) << err_.str();
  EXPECT_NE(out_.str().find(Utf8FromCp1252(std::string("A atualização recusaria: "_cp1252) + message) + "\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(State(), "8\n");
  // A preview is not reported.
  EXPECT_EQ(test::RunMariadbSql("SELECT COUNT(*) FROM atualizacoes", inst_.catalogue()), "1\n");
}

// A record of the highest release that does not read as a number (a disk
// fault, an edit by hand) leaves no floor to judge a rollback by: the run
// takes nothing, says which file is at fault and does not end in success;
// the record is left as it is for support to look at.
TEST_F(SignedUnattendedTest, ADamagedRecordOfTheHighestReleaseTakesNothing) {
  Publish();
  inst_.WriteFile(kReleaseStateFile, std::string("7\x00x\n", 4));
  EXPECT_NE(Run(), kExitSuccess) << out_.str();
  EXPECT_NE(err_.str().find(Utf8FromCp1252("O arquivo VantaUpdate.publicacao está danificado."_cp1252)),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(Installed(), "old Tecelo.exe");
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Tecelo.rar"));
  EXPECT_FALSE(HasTable("VERSAO"));
  EXPECT_EQ(State(), std::string("7\x00x\n", 4));
}

// A publication released to a fifth of the stores, with this store
// (StoreId loja-001, place 90 for release 7) outside it: the store keeps
// what it has and says so as the run's last line and in the log, exit
// status 0; nothing is fetched, installed or run, the release is not
// recorded. The preview says the same.
TEST_F(SignedUnattendedTest, AStoreOutsideTheWaveWaitsAndEndsWithSuccess) {
  inst_.AddSettingLines("\"StoreId\"=\"loja-001\"\r\n");
  manifest_.rolloutPercent = 20;
  Publish();
  const std::string sentence = Utf8FromCp1252("Publicação 7 ainda não liberada para esta loja."_cp1252);

  ASSERT_EQ(Run(), kExitSuccess) << err_.str();
  EXPECT_TRUE(out_.str().ends_with("\n" + sentence + "\n")) << out_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Installed(), "old Tecelo.exe");
  EXPECT_EQ(test::ReadWholeFile(inst_.workingFolder() / "Grupex.exe"), "old Grupex.exe");
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Tecelo.rar"));
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / "Grupex.rar"));
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / kReleaseStateFile));
  EXPECT_FALSE(HasTable("VERSAO"));
  EXPECT_NE(Log().find(" fim resultado=aguardando frase=\"" + sentence + "\" duracao="), std::string::npos) << Log();
  // Its report: this store waits for the publication, with nothing fetched,
  // installed or applied, and no error.
  const std::string report = "loja-001\tsem-janela\taguardando\t0\t7\t0\t\t\tNULL\n";
  const std::string columns = "SELECT loja, modo, resultado, codigo_saida, publicacao, bytes, programas, bancos, erro";
  EXPECT_EQ(test::RunMariadbSql(columns + " FROM atualizacoes", inst_.catalogue()), report);

  ASSERT_EQ(Run(/*preview=*/true), kExitSuccess) << err_.str();
  EXPECT_NE(out_.str().find(sentence + "\n"), std::string::npos) << out_.str();
  EXPECT_FALSE(fs::exists(inst_.workingFolder() / kReleaseStateFile));
  EXPECT_EQ(test::RunMariadbSql(columns + " FROM atualizacoes", inst_.catalogue()), report);
}

// A pending script that does not belong to the publication stops its
// database's stage before anything runs on it: no table, no VERSAO, no
// saved script; the programs of the publication are installed; the retry
// outcome.
struct ScriptCase {
  const char* name;
  std::function<void(SignedUnattendedTest& test)> spoil;
  const char* message;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ScriptRefusalTest : public SignedUnattendedTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptRefusalTest, NothingRunsOnTheDatabase) {
  GetParam().spoil(*this);
  Publish();
  EXPECT_EQ(Run(), kExitRetry) << out_.str();
  EXPECT_NE(err_.str().find(Utf8FromCp1252(GetParam().message)), std::string::npos) << err_.str();
  EXPECT_TRUE(test::WaitForContent(inst_.Host("C:\\Lumo\\Filial\\Tecelo.exe"), "new Tecelo.exe"));
  EXPECT_FALSE(HasTable("CAIXA"));
  EXPECT_FALSE(HasTable("VERSAO"));
  EXPECT_FALSE(SavedScript());
  EXPECT_EQ(State(), "7\n");

  // The preview says the same instead of promising the scripts.
  ASSERT_EQ(Run(/*preview=*/true), kExitSuccess) << err_.str();
  EXPECT_NE(out_.str().find(Utf8FromCp1252(std::string("A atualização recusaria: "_cp1252) + GetParam().message)),
            std::string::npos)
      << out_.str();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRefusalTest,
    ::testing::Values(
        ScriptCase{"ChangedInTheCatalogueAfterPublication",
                   [](SignedUnattendedTest& t) {
                     test::RunMariadbSql("UPDATE scripts SET texto = 'DROP TABLE CLIENTES;' WHERE versao = '0002';",
                                         t.inst_.catalogue());
                   },
                   "O script 0002 de LUMOFILIAIS não confere com a publicação 7: nada foi executado no banco "
                   "F-LOJA_FILIAL."_cp1252},
        ScriptCase{"MissingFromTheManifest", [](SignedUnattendedTest& t) { t.manifest_.scripts.pop_back(); },
                   "O script 0002 de LUMOFILIAIS não consta da publicação 7: nada foi executado no banco "
                   "F-LOJA_FILIAL."_cp1252}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vanta
