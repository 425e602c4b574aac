#include "discovery/installation_discovery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/settings.h"
#include "tests/discovery/discovery_fake_view.h"
#include "tests/support/installation_fixture.h"

namespace vanta::test {
namespace {

using Items = FakeDiscoveryView::Items;
using Kind = CompanyDatabaseKind;

const std::string kBlanks = "     ";
const std::string kWill = " - Ser\xE1 atualizado";
const std::string kNotFound = "N\xE3o encontrado";
const std::string kReady = "status: Clique em Atualizar agora ou pressione <ENTER>.";
const std::string kUnknownMultlumo = "message: Unknown database. Alias: MULTLUMO";

std::string Message(const std::string& text) { return "message: " + text; }

class DiscoveryTest : public ::testing::Test {
 protected:
  void Discover() {
    const Settings settings = LoadSettings();
    data_ = std::make_unique<MainWindowData>(settings);
    DiscoverInstallation(view_, *data_, settings);
  }

  // A multi-company installation: Grupex.exe, the catalogue and EMPRESAS of
  // MULTLUMO with `rows`; with `programs`, every row's program exists.
  void MultiCompany(const std::vector<CompanyRow>& rows, bool programs = true) {
    inst_.WriteWorkingFile("Grupex.exe");
    inst_.AddCatalogue();
    inst_.AddEmpresas("MULTLUMO", rows);
    if (!programs) return;
    for (const CompanyRow& row : rows) {
      std::string dir = row.dirSist;
      if (dir.empty() || dir.back() != '\\') dir += '\\';
      inst_.WriteDriveFile(dir + row.executa);
    }
  }

  // A single-store installation whose INI's first line is `firstLine`.
  void SingleStore(const std::string& firstLine) {
    inst_.WriteWorkingFile("Tecelo.exe");
    inst_.WriteWorkingFile("Tecelo.INI", firstLine + "\r\n[Outros]\r\nX=1\r\n");
    inst_.AddCatalogue();
  }

  void ExpectLabel(StatusLabel label, const std::string& caption, StatusColor color) {
    EXPECT_EQ(view_.captions[label], caption) << static_cast<int>(label);
    EXPECT_EQ(view_.colors[label], color) << static_cast<int>(label);
  }

  void ExpectLists(const Items& matriz, const Items& filiais, const Items& fabrica, const Items& folha) {
    EXPECT_EQ(view_.lists[0], matriz);
    EXPECT_EQ(view_.lists[1], filiais);
    EXPECT_EQ(view_.lists[2], fabrica);
    EXPECT_EQ(view_.lists[3], folha);
  }

  void ExpectNothingListed() { ExpectLists({}, {}, {}, {}); }

  InstallationFixture inst_;
  FakeDiscoveryView view_;
  std::unique_ptr<MainWindowData> data_;
};

TEST_F(DiscoveryTest, MultiCompanyTakesTheCompaniesOfTheQueryInOrder) {
  inst_.AddCompanyDatabase("EMP1", Kind::kHeadOffice);
  inst_.AddCompanyDatabase("EMP30", Kind::kFactory);
  inst_.AddCompanyDatabase("EMP40", Kind::kBranch);
  inst_.AddCompanyDatabase("FOLHA2", Kind::kPayroll);
  // 25, 49 and a company with colours and sizes are never taken: their
  // aliases have no database, which would stop discovery.
  MultiCompany({{49, "C:\\Lumo\\Emp49", "X.exe", "NOALIAS49"},
                {30, "C:\\Lumo\\Emp30\\", "Fabrica.exe", "EMP30"},
                {25, "C:\\Lumo\\Emp25", "X.exe", "NOALIAS25"},
                {1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"},
                {7, "C:\\Lumo\\Emp7", "X.exe", "NOALIAS7", "S"},
                {40, "C:\\Lumo\\Emp40", "Filial.exe", "EMP40"}});
  inst_.AddEmpresas("MULTFOLHA", {{25, "C:\\Folha", "X.exe", "NOALIASF"}, {2, "C:\\Folha", "Folha.exe", "FOLHA2"}},
                    /*multiCompanyTable=*/false);
  inst_.WriteDriveFile("C:\\Folha\\Folha.exe");

  Discover();

  EXPECT_EQ(view_.events, (std::vector<std::string>{"aguarde", kReady, "Button1 focused"}));
  ExpectLabel(StatusLabel::Label7, "Grupex.exe" + kWill, StatusColor::clGreen);
  ExpectLabel(StatusLabel::Label8, "C:\\Lumo\\Emp1\\Matriz.exe" + kWill, StatusColor::clGreen);
  ExpectLabel(StatusLabel::Label14, "C:\\Lumo\\Emp30\\Fabrica.exe" + kWill, StatusColor::clGreen);
  ExpectLabel(StatusLabel::Label9, "C:\\Lumo\\Emp40\\Filial.exe" + kWill, StatusColor::clGreen);
  ExpectLabel(StatusLabel::Label16, "C:\\Folha\\Folha.exe" + kWill, StatusColor::clGreen);
  ExpectLists({{"EMP1", true}}, {{"EMP40", true}}, {{"EMP30", true}}, {{"FOLHA2", true}});
  EXPECT_EQ(view_.transferSize, 0);
  // The multi-company database stays connected; the wait window's
  // connections are as discovery left them.
  EXPECT_TRUE(data_->Database1.Connected());
  EXPECT_EQ(data_->Database1.AliasName(), "MULTLUMO");
  EXPECT_TRUE(view_.engine->Database1.Connected());
  EXPECT_FALSE(view_.engine->IBDatabase1.Connected());
}

TEST_F(DiscoveryTest, TwoHeadOfficesAndADatabaseListedTwice) {
  inst_.AddCompanyDatabase("EMP1", Kind::kHeadOffice);
  inst_.AddCompanyDatabase("EMP2", Kind::kHeadOffice);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz1.exe", "EMP1"},
                {2, "C:\\Lumo\\Emp2", "Matriz2.exe", "EMP2"},
                {3, "C:\\Lumo\\Emp3", "Matriz3.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{"aguarde", kReady, "Button1 focused"}));
  ExpectLabel(StatusLabel::Label8, "C:\\Lumo\\Emp1\\Matriz1.exe" + kWill, StatusColor::clGreen);
  ExpectLists({{"EMP1", true}, {"EMP2", true}, {"EMP1", true}}, {}, {}, {});
}

TEST_F(DiscoveryTest, MissingCompanyProgramStopsDiscovery) {
  inst_.AddCompanyDatabase("EMP1", Kind::kHeadOffice);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}, {30, "C:\\Lumo\\Emp30\\", "Fabrica.exe", "EMP30"}},
               /*programs=*/false);
  inst_.WriteDriveFile("C:\\Lumo\\Emp1\\Matriz.exe");
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                Message("Arquivo C:\\Lumo\\Emp30\\Fabrica.exe n\xE3o encontrado para fazer atualiza\xE7\xE3o."),
                "Timer2"}));
  ExpectLabel(StatusLabel::Label7, "Grupex.exe" + kWill, StatusColor::clGreen);
  ExpectLabel(StatusLabel::Label8, kBlanks, StatusColor::clRed);
  ExpectNothingListed();
}

TEST_F(DiscoveryTest, EmptyDirSistGivesABackslash) {
  MultiCompany({{1, "", "Matriz.exe", "EMP1"}}, /*programs=*/false);
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                Message("Arquivo \\Matriz.exe n\xE3o encontrado para fazer atualiza\xE7\xE3o."), "Timer2"}));
}

TEST_F(DiscoveryTest, MultiCompanyWithoutCompaniesStops) {
  MultiCompany({{25, "C:\\A", "A.exe", "A"}, {49, "C:\\B", "B.exe", "B"}, {3, "C:\\C", "C.exe", "C", "S"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{Message("N\xE3o encontrado empresas no mult-empresa para atualizar."),
                                      "Timer2"}));
  EXPECT_TRUE(data_->Database1.Connected());  // left open: the window closes anyway
  ExpectNothingListed();
}

TEST_F(DiscoveryTest, MultiCompanyWithoutGrupexDisablesTheButtonAndStops) {
  inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"Button1 disabled",
                                      Message("Quando h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que "
                                              "estar junto com o arquivo \"Grupex.exe\". Verifique"),
                                      "Timer2"}));
  ExpectLabel(StatusLabel::Label7, kBlanks, StatusColor::clRed);
}

struct StoreCase {
  const char* what;
  std::string firstLine;
  const char* alias;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.what; }

class SingleStoreAliasTest : public DiscoveryTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(SingleStoreAliasTest, TheStoreDatabaseIsCharacters15To44OfTheIni) {
  inst_.AddCompanyDatabase(GetParam().alias, Kind::kBranch);
  SingleStore(GetParam().firstLine);
  Discover();
  // No multi-company database: its two attempts show the database layer's
  // text, then the store's program row names Tecelo.exe.
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo, "aguarde", kReady, "Button1 focused"}));
  for (StatusLabel label : {StatusLabel::Label7, StatusLabel::Label8, StatusLabel::Label14, StatusLabel::Label16}) {
    ExpectLabel(label, kNotFound, StatusColor::clRed);
  }
  ExpectLabel(StatusLabel::Label9, "Tecelo.exe" + kWill, StatusColor::clGreen);
  ExpectLists({}, {{GetParam().alias, true}}, {}, {});
  EXPECT_FALSE(data_->Database1.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SingleStoreAliasTest,
    ::testing::Values(StoreCase{"trimmed", "BancoDeDados1=  LOJA_CENTRO                  xyz", "LOJA_CENTRO"},
                      StoreCase{"cut", "BancoDeDados1=ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"},
                      StoreCase{"short", "Alias da loja:LOJA9", "LOJA9"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(DiscoveryTest, EmptyIniLineGivesAnEmptyAlias) {
  SingleStore("");
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo, "aguarde",
                                                    Message("Alias  do BDE n\xE3o encontrado."), "Timer2"}));
  ExpectNothingListed();
}

// The host's files, except that "Tecelo.INI" is said to exist.
class IniSaidToExist : public FileSystem {
 public:
  bool FileExists(const std::string& path) override {
    return path == "Tecelo.INI" || real_.FileExists(path);
  }
  bool DeleteFile(const std::string& path) override { return real_.DeleteFile(path); }
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    return real_.CopyFile(from, to, failIfExists);
  }
  std::optional<DateTime> FileAge(const std::string& path) override { return real_.FileAge(path); }
  bool SetFileDate(const std::string& path, DateTime time) override { return real_.SetFileDate(path, time); }
  std::vector<std::string> FindNames(const std::string& mask) override { return real_.FindNames(mask); }

 private:
  FileSystem& real_ = RealFileSystem();
};

TEST_F(DiscoveryTest, IniThatCannotBeOpenedRaises) {
  inst_.WriteWorkingFile("Tecelo.exe");
  IniSaidToExist files;
  const Settings settings = LoadSettings();
  MainWindowData data(settings);
  try {
    DiscoverInstallation(view_, data, settings, files);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"Tecelo.INI\". O sistema n\xE3o pode encontrar o arquivo especificado.");
  }
  EXPECT_EQ(view_.events, (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo}));
}

TEST_F(DiscoveryTest, HeadOfficeStoreIsListedButItsLabelKeepsNaoEncontrado) {
  inst_.AddCompanyDatabase("LOJA", Kind::kHeadOffice);
  SingleStore("BancoDeDados1=LOJA");
  Discover();
  ExpectLists({{"LOJA", true}}, {}, {}, {});
  ExpectLabel(StatusLabel::Label8, kNotFound, StatusColor::clRed);
  ExpectLabel(StatusLabel::Label9, kBlanks, StatusColor::clRed);
  EXPECT_EQ(view_.events.back(), "Button1 focused");
}

TEST_F(DiscoveryTest, OnlineCfgWithoutItsAliasFallsBackToTheStore) {
  inst_.WriteWorkingFile("online.cfg", "");
  inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});  // not used
  inst_.AddEmpresas("MULTFOLHA", {{49, "C:\\Folha", "F.exe", "F"}}, /*multiCompanyTable=*/false);
  inst_.AddCompanyDatabase("LOJA", Kind::kFactory);
  SingleStore("BancoDeDados1=LOJA");
  Discover();
  const std::string unknown = "message: Unknown database. Alias: @91527272H1";
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{unknown, unknown,
                                      Message("N\xE3o encontrado empresas no mult-folha para atualizar."),
                                      "aguarde", kReady, "Button1 focused"}));
  ExpectLists({}, {}, {{"LOJA", true}}, {});
  ExpectLabel(StatusLabel::Label14, kNotFound, StatusColor::clRed);
  EXPECT_FALSE(data_->Database1.Connected());
}

TEST_F(DiscoveryTest, StoreWithoutItsFilesDisablesTheButtonAndStops) {
  inst_.WriteWorkingFile("Tecelo.exe");  // no Tecelo.INI
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                kUnknownMultlumo, kUnknownMultlumo, "Button1 disabled",
                Message("Quando n\xE3o h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que estar junto com o "
                        "sistema da loja \"Tecelo.exe\" e com o arquivo \"Tecelo.INI\". Verifique"),
                "Timer2"}));
  ExpectLabel(StatusLabel::Label7, kBlanks, StatusColor::clRed);
}

TEST_F(DiscoveryTest, UnreadableDatabaseIsListedUntickedUnderBranchesAndDiscoveryGoesOn) {
  const std::string file = inst_.AddCompanyDatabase("EMP1", Kind::kUnreadable);
  inst_.AddCompanyDatabase("EMP30", Kind::kFactory);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}, {30, "C:\\Lumo\\Emp30", "Fabrica.exe", "EMP30"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"aguarde",
                                      Message("Alias EMP1 encontrado, mas arquivo apontado por ele " + file +
                                              " n\xE3o foi encontrado ou inv\xE1lido."),
                                      kReady, "Button1 focused"}));
  ExpectLists({}, {{"EMP1", false}}, {{"EMP30", true}}, {});
  ExpectLabel(StatusLabel::Label9, kBlanks, StatusColor::clRed);
  ExpectLabel(StatusLabel::Label14, "C:\\Lumo\\Emp30\\Fabrica.exe" + kWill, StatusColor::clGreen);
  EXPECT_FALSE(view_.engine->IBDatabase1.Connected());
}

TEST_F(DiscoveryTest, CatalogueDownStopsBeforeAnyDatabaseIsExamined) {
  inst_.AddCompanyDatabase("EMP1", Kind::kUnreadable);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  inst_.AddCatalogue(/*reachable=*/false);
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"aguarde", Message("Conex\xE3o com o MYSQL da internet n\xE3o localizado."),
                                      "Timer2"}));
  ExpectNothingListed();
  EXPECT_FALSE(view_.engine->Database1.Connected());
}

TEST_F(DiscoveryTest, MissingArchiverOpensTheDownloadAddressAndStops) {
  inst_.RemoveArchiver();
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{Message("Favor fazer a instala\xE7\xE3o do Winrar Primeiro. Voce ser\xE1 "
                                              "redirecionado para o download."),
                                      "open: https://example.invalid/winrar.exe", "Timer2"}));
  EXPECT_FALSE(data_->Database1.Connected());
  EXPECT_EQ(view_.transferSize, -1);
}

}  // namespace
}  // namespace vanta::test
