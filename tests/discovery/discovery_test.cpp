/*
 * Tests DiscoverInstallation on installations built by InstallationFixture. A FakeDiscoveryView
 * records each front-end call in order, and the tests check the returned UpdatePlan: which program
 * rows are updated and their captions, the databases of each kind with their ticks, whether the
 * plan is ready, and which connections stay open. Discover loads the settings once, builds the
 * DiscoveryDatabases from them, and runs discovery on the real file system; one test passes a
 * MemoryFileSystem instead, to make the INI fail to open. Multi-company installations come from
 * MultiCompany, single stores from SingleStore, and the Expect helpers compare the plan.
 */
#include "discovery/installation_discovery.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"
#include "tests/discovery/discovery_fake_view.h"
#include "tests/support/installation_fixture.h"
#include "tests/support/memory_file_system.h"

namespace vanta::test {
namespace {

using Items = std::vector<std::pair<std::string, bool>>;
using Kind = CompanyDatabaseKind;

// The suffix an updated row's caption carries after the program path.
const std::string kWill = " - Será atualizado"_cp1252;
// The caption that kinds absent from a single-store installation get.
const std::string kNotFound = "Não encontrado"_cp1252;
// The status line shown when discovery is ready to update.
const std::string kReady = "status: Clique em Atualizar agora ou pressione <ENTER>.";
// What the database layer reports when the MULTLUMO alias has no database; single-store runs show
// it twice, once per attempt.
const std::string kUnknownMultlumo = "message: Unknown database. Alias: MULTLUMO";

// Matches the "message: " prefix that FakeDiscoveryView records.
std::string Message(const std::string& text) { return "message: " + text; }

// The root passed to discovery; the plan hands it back in archiverRoot, and the in-memory test
// puts the archiver's program under it.
constexpr const char* kArchiverRoot = "C:\\Program Files";

class DiscoveryTest : public ::testing::Test {
 protected:
  // The settings are shared by the databases and the discovery call. databases_ is kept as a
  // member so tests can look at its connections after discovery.
  void Discover() {
    const Settings settings = LoadSettings();
    databases_ = std::make_unique<DiscoveryDatabases>(settings);
    plan_ = DiscoverInstallation(view_, *databases_, settings, kArchiverRoot, RealFileSystem());
  }

  // A multi-company installation: Grupex.exe, the catalogue and EMPRESAS of
  // MULTLUMO with `rows`; with `programs`, every row's program exists.
  void MultiCompany(const std::vector<CompanyRow>& rows, bool programs = true) {
    inst_.WriteWorkingFile("Grupex.exe");
    inst_.AddCatalogue();
    inst_.AddEmpresas("MULTLUMO", rows);
    // Without programs the test writes only the program files it wants, to make one of them
    // missing.
    if (!programs) return;
    for (const CompanyRow& row : rows) {
      std::string dir = row.dirSist;
      // A backslash is added only when dirSist is empty or lacks one: "C:\\Lumo\\Emp1" becomes
      // "C:\\Lumo\\Emp1\\", "C:\\Lumo\\Emp30\\" is kept, and "" becomes "\\", as the empty-dirSist
      // test expects.
      if (dir.empty() || dir.back() != '\\') dir += '\\';
      inst_.WriteDriveFile(dir + row.executa);
    }
  }

  // A single-store installation whose INI's first line is `firstLine`.
  void SingleStore(const std::string& firstLine) {
    inst_.WriteWorkingFile("Tecelo.exe");
    // CRLF line ends and a second section, so only the first line can give the alias.
    inst_.WriteWorkingFile("Tecelo.INI", firstLine + "\r\n[Outros]\r\nX=1\r\n");
    inst_.AddCatalogue();
  }

  // The kind is updated and replaces `program`; its row says so.
  void ExpectUpdated(ProgramKind kind, const std::string& program) {
    // The kind is printed as a number on failure, to tell the checked rows apart.
    const ProgramPlan& row = plan_.program(kind);
    EXPECT_TRUE(row.update) << static_cast<int>(kind);
    EXPECT_EQ(row.program, program) << static_cast<int>(kind);
    EXPECT_EQ(row.caption, program + kWill) << static_cast<int>(kind);
  }

  // The kind is not updated; its row says `caption` ("" when untouched).
  void ExpectNotUpdated(ProgramKind kind, const std::string& caption) {
    const ProgramPlan& row = plan_.program(kind);
    EXPECT_FALSE(row.update) << static_cast<int>(kind);
    EXPECT_EQ(row.program, "") << static_cast<int>(kind);
    EXPECT_EQ(row.caption, caption) << static_cast<int>(kind);
  }

  // The databases of each kind, in discovery order, as (alias, ticked).
  static Items OfKind(const UpdatePlan& plan, DatabaseKind kind) {
    // Keeps discovery order and duplicates, so a database listed twice shows twice.
    Items items;
    for (const DatabasePlan& database : plan.databases) {
      if (database.kind == kind) items.emplace_back(database.alias, database.ticked);
    }
    return items;
  }

  // Compares all four lists at once, so a database under the wrong kind fails two of them.
  void ExpectLists(const Items& matriz, const Items& filiais, const Items& fabrica, const Items& folha) {
    EXPECT_EQ(OfKind(plan_, DatabaseKind::kHeadOffice), matriz);
    EXPECT_EQ(OfKind(plan_, DatabaseKind::kBranch), filiais);
    EXPECT_EQ(OfKind(plan_, DatabaseKind::kFactory), fabrica);
    EXPECT_EQ(OfKind(plan_, DatabaseKind::kPayroll), folha);
    // What the front end was last shown is the plan returned.
    EXPECT_EQ(view_.shown.databases.size(), plan_.databases.size());
  }

  // No database of any kind, as when discovery stops before listing.
  void ExpectNothingListed() { ExpectLists({}, {}, {}, {}); }

  InstallationFixture inst_;
  FakeDiscoveryView view_;
  std::unique_ptr<DiscoveryDatabases> databases_;
  // What DiscoverInstallation returned; the view's own record is in view_.
  UpdatePlan plan_;
};

// Codes 49 and 25 and the row with a fifth field are all skipped; the rest must come out in the
// query's order, each under its own kind.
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
  // With the multi-company table flag off, code 25 is skipped here too and code 2 becomes the
  // payroll program.
  inst_.AddEmpresas("MULTFOLHA", {{25, "C:\\Folha", "X.exe", "NOALIASF"}, {2, "C:\\Folha", "Folha.exe", "FOLHA2"}},
                    /*multiCompanyTable=*/false);
  // Written by hand because MultiCompany writes programs only for the MULTLUMO rows.
  inst_.WriteDriveFile("C:\\Folha\\Folha.exe");

  Discover();

  // No message at all: the schema engine is created, then the ready status, then focus on the
  // button.
  EXPECT_EQ(view_.events, (std::vector<std::string>{"schema engine", kReady, "update button focused"}));
  ExpectUpdated(ProgramKind::kMultiCompany, "Grupex.exe");
  ExpectUpdated(ProgramKind::kHeadOffice, "C:\\Lumo\\Emp1\\Matriz.exe");
  // The trailing backslash in this row's dirSist is not doubled.
  ExpectUpdated(ProgramKind::kFactory, "C:\\Lumo\\Emp30\\Fabrica.exe");
  ExpectUpdated(ProgramKind::kBranches, "C:\\Lumo\\Emp40\\Filial.exe");
  ExpectUpdated(ProgramKind::kPayroll, "C:\\Folha\\Folha.exe");
  ExpectLists({{"EMP1", true}}, {{"EMP40", true}}, {{"EMP30", true}}, {{"FOLHA2", true}});
  EXPECT_TRUE(plan_.ready);
  EXPECT_TRUE(plan_.multiCompany);
  EXPECT_EQ(plan_.archiverRoot, kArchiverRoot);
  // Every database opened: its file is the one its alias names.
  for (const DatabasePlan& database : plan_.databases)
    EXPECT_EQ(database.file, "C:\\Dados\\" + database.alias + ".fdb");
  // The multi-company database stays connected; the wait window's
  // connections are as discovery left them.
  EXPECT_TRUE(databases_->companiesDatabase.Connected());
  EXPECT_EQ(databases_->companiesDatabase.AliasName(), "MULTLUMO");
  EXPECT_TRUE(view_.engine->catalogue.Connected());
  EXPECT_FALSE(view_.engine->companyDatabase.Connected());
}

// Two head offices and EMP1 named by two rows: the head-office row takes the first head office's
// program, and EMP1 is listed twice, ticked both times.
TEST_F(DiscoveryTest, TwoHeadOfficesAndADatabaseListedTwice) {
  inst_.AddCompanyDatabase("EMP1", Kind::kHeadOffice);
  inst_.AddCompanyDatabase("EMP2", Kind::kHeadOffice);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz1.exe", "EMP1"},
                {2, "C:\\Lumo\\Emp2", "Matriz2.exe", "EMP2"},
                {3, "C:\\Lumo\\Emp3", "Matriz3.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{"schema engine", kReady, "update button focused"}));
  ExpectUpdated(ProgramKind::kHeadOffice, "C:\\Lumo\\Emp1\\Matriz1.exe");
  ExpectLists({{"EMP1", true}, {"EMP2", true}, {"EMP1", true}}, {}, {}, {});
}

// Fabrica.exe is missing while Matriz.exe exists. The multi-company row is already set, but
// discovery stops before any company row or database is filled and before the schema engine is
// created.
TEST_F(DiscoveryTest, MissingCompanyProgramStopsDiscovery) {
  inst_.AddCompanyDatabase("EMP1", Kind::kHeadOffice);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}, {30, "C:\\Lumo\\Emp30\\", "Fabrica.exe", "EMP30"}},
               /*programs=*/false);
  inst_.WriteDriveFile("C:\\Lumo\\Emp1\\Matriz.exe");
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                Message("Arquivo C:\\Lumo\\Emp30\\Fabrica.exe não encontrado para fazer atualização."_cp1252),
                "close timer"}));
  EXPECT_FALSE(plan_.ready);
  ExpectUpdated(ProgramKind::kMultiCompany, "Grupex.exe");
  // The window behind the message already showed the multi-company row.
  ASSERT_EQ(view_.shownAtMessages.size(), 1u);
  EXPECT_TRUE(view_.shownAtMessages[0].program(ProgramKind::kMultiCompany).update);
  ExpectNotUpdated(ProgramKind::kHeadOffice, "");
  ExpectNothingListed();
}

// An empty dirSist becomes a lone backslash before the program name, as the message shows.
TEST_F(DiscoveryTest, EmptyDirSistGivesABackslash) {
  MultiCompany({{1, "", "Matriz.exe", "EMP1"}}, /*programs=*/false);
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{Message("Arquivo \\Matriz.exe não encontrado para fazer atualização."_cp1252),
                                      "close timer"}));
}

// Every row is one that is skipped, so no company is left to update. The companies database stays
// connected, and nothing is listed.
TEST_F(DiscoveryTest, MultiCompanyWithoutCompaniesStops) {
  MultiCompany({{25, "C:\\A", "A.exe", "A"}, {49, "C:\\B", "B.exe", "B"}, {3, "C:\\C", "C.exe", "C", "S"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{Message("Não encontrado empresas no mult-empresa para atualizar."_cp1252),
                                      "close timer"}));
  EXPECT_TRUE(databases_->companiesDatabase.Connected());  // left open: the window closes anyway
  ExpectNothingListed();
}

// EMPRESAS exists but the multi-company program does not; the button is disabled before the
// message, and the multi-company row stays untouched.
TEST_F(DiscoveryTest, MultiCompanyWithoutGrupexDisablesTheButtonAndStops) {
  inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"update button disabled",
                                      Message("Quando há mult-empresa instalado a atualização tem que "
                                              "estar junto com o arquivo \"Grupex.exe\". Verifique"_cp1252),
                                      "close timer"}));
  ExpectNotUpdated(ProgramKind::kMultiCompany, "");
}

struct StoreCase {
  const char* what;
  std::string firstLine;
  const char* alias;
};

// Names each parameter in gtest output by its label.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.what; }

class SingleStoreAliasTest : public DiscoveryTest, public ::testing::WithParamInterface<StoreCase> {};

// The alias is read from the INI's first line after 14 characters and is at most 30 long. "Alias
// da loja:" and "BancoDeDados1=" are both 14 long; the 33 characters of the "cut" case keep 30,
// and spaces are trimmed.
TEST_P(SingleStoreAliasTest, TheStoreDatabaseIsCharacters15To44OfTheIni) {
  inst_.AddCompanyDatabase(GetParam().alias, Kind::kBranch);
  SingleStore(GetParam().firstLine);
  Discover();
  // No multi-company database: its two attempts show the database layer's
  // text, then the store's program row names Tecelo.exe.
  EXPECT_EQ(view_.events, (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo, "schema engine", kReady,
                                                    "update button focused"}));
  // Every kind but the branches gets the not-found caption in a single-store installation.
  for (ProgramKind kind :
       {ProgramKind::kMultiCompany, ProgramKind::kHeadOffice, ProgramKind::kFactory, ProgramKind::kPayroll}) {
    ExpectNotUpdated(kind, kNotFound);
  }
  ExpectUpdated(ProgramKind::kBranches, "Tecelo.exe");
  ExpectLists({}, {{GetParam().alias, true}}, {}, {});
  // The two multi-company attempts failed, so the companies database was never left connected.
  EXPECT_FALSE(databases_->companiesDatabase.Connected());
}

// In "trimmed", xyz lies past the cut and the surrounding spaces are trimmed; "short" is shorter
// than 30 characters.
INSTANTIATE_TEST_SUITE_P(Lines, SingleStoreAliasTest,
                         ::testing::Values(StoreCase{"trimmed", "BancoDeDados1=  LOJA_CENTRO                  xyz",
                                                     "LOJA_CENTRO"},
                                           StoreCase{"cut", "BancoDeDados1=ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567",
                                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"},
                                           StoreCase{"short", "Alias da loja:LOJA9", "LOJA9"}),
                         [](const auto& info) { return std::string(info.param.what); });

// An empty first line gives an empty alias; the message then holds two spaces where the alias
// would be, and discovery stops.
TEST_F(DiscoveryTest, EmptyIniLineGivesAnEmptyAlias) {
  SingleStore("");
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo, "schema engine",
                                                    Message("Alias  do BDE não encontrado."_cp1252), "close timer"}));
  ExpectNothingListed();
}

// The in-memory files hold the archiver, the store program and the INI, but opening the INI fails
// with ENOENT. The error propagates out of DiscoverInstallation as an Error naming the file.
TEST_F(DiscoveryTest, IniThatCannotBeOpenedRaises) {
  // The store's files are there, but the INI is gone when it is opened.
  test::MemoryFileSystem files;
  files.Put(std::string(kArchiverRoot) + "\\winrar\\winrar.exe", "");
  files.Put("Tecelo.exe", "");
  files.Put("Tecelo.INI", "Alias da loja:LOJA1\r\n");
  files.faults.unopenable["Tecelo.INI"] = ENOENT;
  const Settings settings = LoadSettings();
  DiscoveryDatabases databases(settings);
  try {
    DiscoverInstallation(view_, databases, settings, kArchiverRoot, files);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The system text for ENOENT follows the file name in the message.
    EXPECT_EQ(e.Message(),
              "Cannot open file \"Tecelo.INI\". O sistema não pode encontrar o arquivo especificado."_cp1252);
  }
  // The error comes after the multi-company attempts and before the schema engine is created.
  EXPECT_EQ(view_.events, (std::vector<std::string>{kUnknownMultlumo, kUnknownMultlumo}));
  // The window keeps what was found before the error: the store's rows.
  EXPECT_EQ(view_.shown.program(ProgramKind::kHeadOffice).caption, kNotFound);
  EXPECT_EQ(view_.shown.program(ProgramKind::kBranches).caption, "");
}

// A head-office database found by a single store is listed and ticked, yet the head-office row
// keeps the not-found caption and the branches row stays untouched.
TEST_F(DiscoveryTest, HeadOfficeStoreIsListedButItsLabelKeepsNaoEncontrado) {
  inst_.AddCompanyDatabase("LOJA", Kind::kHeadOffice);
  SingleStore("BancoDeDados1=LOJA");
  Discover();
  ExpectLists({{"LOJA", true}}, {}, {}, {});
  ExpectNotUpdated(ProgramKind::kHeadOffice, kNotFound);
  ExpectNotUpdated(ProgramKind::kBranches, "");
  EXPECT_EQ(view_.events.back(), "update button focused");
}

// With online.cfg present, the multi-company attempts use the alias shown in the two messages
// instead of MULTLUMO, so the MULTLUMO rows are never read. MULTFOLHA has only a skipped row, so
// its own message comes, and the store still follows.
TEST_F(DiscoveryTest, OnlineCfgWithoutItsAliasFallsBackToTheStore) {
  inst_.WriteWorkingFile("online.cfg", "");
  inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});  // not used
  inst_.AddEmpresas("MULTFOLHA", {{49, "C:\\Folha", "F.exe", "F"}}, /*multiCompanyTable=*/false);
  inst_.AddCompanyDatabase("LOJA", Kind::kFactory);
  SingleStore("BancoDeDados1=LOJA");
  Discover();
  const std::string unknown = "message: Unknown database. Alias: @91527272H1";
  EXPECT_EQ(view_.events, (std::vector<std::string>{
                              unknown, unknown, Message("Não encontrado empresas no mult-folha para atualizar."_cp1252),
                              "schema engine", kReady, "update button focused"}));
  ExpectLists({}, {}, {{"LOJA", true}}, {});
  ExpectNotUpdated(ProgramKind::kFactory, kNotFound);
  EXPECT_FALSE(databases_->companiesDatabase.Connected());
}

// The store program without its INI disables the button and stops.
TEST_F(DiscoveryTest, StoreWithoutItsFilesDisablesTheButtonAndStops) {
  inst_.WriteWorkingFile("Tecelo.exe");  // no Tecelo.INI
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                kUnknownMultlumo, kUnknownMultlumo, "update button disabled",
                Message("Quando não há mult-empresa instalado a atualização tem que estar junto com o "
                        "sistema da loja \"Tecelo.exe\" e com o arquivo \"Tecelo.INI\". Verifique"_cp1252),
                "close timer"}));
  ExpectNotUpdated(ProgramKind::kMultiCompany, "");
}

// EMP1's file cannot be read. It is listed unticked under the branches with a message naming the
// file, and discovery goes on to EMP30 and ends ready.
TEST_F(DiscoveryTest, UnreadableDatabaseIsListedUntickedUnderBranchesAndDiscoveryGoesOn) {
  const std::string file = inst_.AddCompanyDatabase("EMP1", Kind::kUnreadable);
  inst_.AddCompanyDatabase("EMP30", Kind::kFactory);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}, {30, "C:\\Lumo\\Emp30", "Fabrica.exe", "EMP30"}});
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{"schema engine",
                                                    Message("Alias EMP1 encontrado, mas arquivo apontado por ele " +
                                                            file + " não foi encontrado ou inválido."_cp1252),
                                                    kReady, "update button focused"}));
  // Listed under the branches, though its row says Matriz.exe; the branches row itself stays
  // untouched.
  ExpectLists({}, {{"EMP1", false}}, {{"EMP30", true}}, {});
  EXPECT_TRUE(plan_.ready);
  // Behind its message the unopenable database was already listed, alone.
  ASSERT_EQ(view_.shownAtMessages.size(), 1u);
  ASSERT_EQ(view_.shownAtMessages[0].databases.size(), 1u);
  EXPECT_EQ(view_.shownAtMessages[0].databases[0].alias, "EMP1");
  EXPECT_EQ(view_.shownAtMessages[0].databases[0].file, file);
  ExpectNotUpdated(ProgramKind::kBranches, "");
  ExpectUpdated(ProgramKind::kFactory, "C:\\Lumo\\Emp30\\Fabrica.exe");
  EXPECT_FALSE(view_.engine->companyDatabase.Connected());
}

// The catalogue is reached through the schema engine; when it is down, discovery stops before EMP1
// is examined.
TEST_F(DiscoveryTest, CatalogueDownStopsBeforeAnyDatabaseIsExamined) {
  inst_.AddCompanyDatabase("EMP1", Kind::kUnreadable);
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  inst_.AddCatalogue(/*reachable=*/false);
  Discover();
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{
                "schema engine", Message("Conexão com o MYSQL da internet não localizado."_cp1252), "close timer"}));
  ExpectNothingListed();
  EXPECT_FALSE(view_.engine->catalogue.Connected());
  // The plan carries the connection error as its stop code.
  EXPECT_EQ(plan_.stopCode, ErrorCode::kConnectionRefused);  // an outage, not a configuration to fix
}

// Without the archiver, discovery opens the download address and stops, before the companies
// database is connected.
TEST_F(DiscoveryTest, MissingArchiverOpensTheDownloadAddressAndStops) {
  inst_.RemoveArchiver();
  MultiCompany({{1, "C:\\Lumo\\Emp1", "Matriz.exe", "EMP1"}});
  Discover();
  EXPECT_EQ(view_.events, (std::vector<std::string>{Message("Favor fazer a instalação do Winrar Primeiro. Voce será "
                                                            "redirecionado para o download."_cp1252),
                                                    "open: https://example.invalid/winrar.exe", "close timer"}));
  EXPECT_FALSE(databases_->companiesDatabase.Connected());
  EXPECT_FALSE(plan_.ready);
  // The root is recorded even though discovery stopped.
  EXPECT_EQ(plan_.archiverRoot, kArchiverRoot);
}

}  // namespace
}  // namespace vanta::test
