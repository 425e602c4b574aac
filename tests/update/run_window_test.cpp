// The whole update run in the main window, under Qt's off-screen platform:
// the window as installation discovery leaves it (multi-company databases and
// the catalogue on the test run's MariaDB server, company databases on
// embedded Firebird), "&Atualizar agora" pressed, pyftpdlib serving "lumo"
// with real RAR archives, the stand-in archiver unpacking them and the wait
// window running the catalogue's scripts.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/discovery_window_view.h"
#include "app/main_window.h"
#include "app/script_error_window.h"
#include "app/update_application.h"
#include "app/wait_window.h"
#include "installation/run_log.h"
#include "tests/app/modal_driver.h"
#include "platform/handler_guard.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"
#include "tests/support/mariadb_env.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/update_fixture.h"
#include "update/release_manifest.h"
#include "update/run_preview.h"
#include "update/update_run.h"
#include "widgets/qt_text.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Answers every modal window that comes up while the test runs (message
// boxes: OK; the script error window: "&Cont.."), and records it. The wait
// window closes by itself and is left alone. Nothing can wait forever.
class ModalDriver {
 public:
  struct Seen {
    std::string window;  // "box" or "script error"
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };

  ModalDriver() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  std::vector<Seen> seen;

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back({"box", Cp1252Text(box->windowTitle()), Cp1252Text(box->text()), box->icon()});
      box->button(QMessageBox::Ok)->click();
    } else if (auto* errorWindow = dynamic_cast<ScriptErrorWindow*>(modal)) {
      seen.push_back({"script error", Cp1252Text(errorWindow->windowTitle()),
                      Cp1252Text(errorWindow->controls().savedScriptLabel->text())});
      errorWindow->controls().continueButton->click();
    }
  }

  QTimer timer_;
};

// The state index of the item of `tree` whose listing line ends with `name`;
// -2 when there is no such item.
int StateOf(QTreeWidget* tree, const std::string& name) {
  const QString suffix = QtText(" " + name);
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (tree->topLevelItem(i)->text(0).endsWith(suffix)) return ItemState(tree, i);
  }
  return -2;
}

struct Program {
  const char* folder;     // remote folder
  const char* archive;    // archive served there
  const char* exe;        // executable inside it (and in the installation)
  const char* installed;  // the installed executable's Windows path
  const char* backup;     // its backup's Windows path after the installation
};

const Program kPrograms[] = {
    {"grupex", "Grupex.rar", "Grupex.exe", "Grupex.exe", "Grupex.old"},
    {"matriz", "TeceloLoja.rar", "TeceloLoja.exe", "C:\\Lumo\\Matriz\\TeceloLoja.exe",
     "C:\\Lumo\\Matriz\\TeceloLoja.old"},
    {"filiais", "Tecelo.rar", "Tecelo.exe", "C:\\Lumo\\Filial\\Tecelo.exe", "C:\\Lumo\\Filial\\Tecelo.old"},
    // The factory's backup takes the branches' name.
    {"fabrica", "TeceloF.rar", "TeceloF.exe", "C:\\Lumo\\Fabrica\\TeceloF.exe", "C:\\Lumo\\Fabrica\\Tecelo.old"},
};

std::string Old(const Program& p) { return std::string("old ") + p.exe; }
std::string New(const Program& p) { return std::string("new ") + p.exe; }

class RunWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorReporter([this](const std::string& message) { errors_.push_back(message); });
    ServeFiles();
    InstallPrograms();
    AddScripts();
    Discover();
  }

  void TearDown() override {
    window_.reset();
    SetErrorReporter([](const std::string& message) { ADD_FAILURE() << Utf8FromCp1252(message); });
  }

  // lumo: an archive per program (the payroll's too, though no payroll is
  // installed), a text beside the head office's archive, and the two
  // folders of the multi-company folder that are never fetched.
  void ServeFiles() {
    test::UpdateServerFiles& server = inst_.server();
    int minute = 0;
    for (const Program& p : kPrograms) {
      std::vector<RarEntry> entries = {{p.exe, New(p)}};
      if (std::string(p.folder) == "grupex") entries.push_back({"docs\\Leiame.txt", "leia-me"});
      if (std::string(p.folder) == "matriz") entries.push_back({"ajuda.txt", "ajuda"});
      times_[p.archive] = test::LocalMinute(4, 9, minute += 7);
      server.AddRar(p.folder, p.archive, entries, times_[p.archive]);
    }
    times_["Notas.txt"] = test::LocalMinute(6, 17, 45);
    server.AddFile("matriz", "Notas.txt", "notas da versão"_cp1252, times_["Notas.txt"]);
    server.AddRar("folha", "Pagora.rar", {{"Pagora.exe", "new Pagora.exe"}}, test::LocalMinute(4, 11, 0));
    server.AddSubfolder("grupex", "Arquivos_dlls", test::LocalMinute(5, 8, 0));
    server.AddSubfolder("grupex", "NFe", test::LocalMinute(5, 8, 0));
  }

  // A multi-company installation: Grupex.exe in the working folder, three
  // companies (head office, branch, factory) with their programs and
  // databases.
  void InstallPrograms() {
    for (const Program& p : kPrograms) inst_.WriteFile(p.installed, Old(p));
    inst_.AddCompanyDatabase("LOJA_MATRIZ", "CREATE TABLE TOTAL_FAT (MES INTEGER);");
    inst_.AddCompanyDatabase("LOJA_FILIAL", "CREATE TABLE CLIENTES (ID INTEGER);");
    inst_.AddCompanyDatabase("FABRICA1", "CREATE TABLE SHIMA_ECON (ID INTEGER);");
    inst_.AddEmpresas("MULTLUMO", {{1, "C:\\Lumo\\Matriz", "TeceloLoja.exe", "LOJA_MATRIZ"},
                                   {2, "C:\\Lumo\\Filial", "Tecelo.exe", "LOJA_FILIAL"},
                                   {3, "C:\\Lumo\\Fabrica", "TeceloF.exe", "FABRICA1"}});
  }

  virtual void AddScripts() {
    inst_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE PRECOS (ID INTEGER, VALOR INTEGER);\r\n");
    inst_.AddScript("LUMOMATRIZ", "0002", "INSERT INTO PRECOS VALUES (1, 10);\r\n");
    inst_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CAIXA (ID INTEGER);\r\n");
    inst_.AddScript("LUMOFABRICA", "0001", "CREATE TABLE TEARES (ID INTEGER);\r\n");
  }

  // The main window as discovery leaves it; the user then unticks the
  // factory's database.
  void Discover(MainWindow::Options options = {}) {
    window_.reset();
    window_ = std::make_unique<MainWindow>(options);
    InstallDiscovery(
        *window_, [this]() -> SchemaEngine& { return application_.CreateSchemaEngine(); }, [](const std::string&) {});
    window_->SetConfirmed(true);
    window_->OnShow();
    ASSERT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
    ASSERT_EQ(controls().databaseList(DatabaseKind::kFactory)->count(), 1);
    controls().databaseList(DatabaseKind::kFactory)->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_NE(waitWindow(), nullptr);
    // The failed-script report pauses a second; not here.
    FailedScriptHooks hooks;
    hooks.pause = [](std::chrono::milliseconds) {};
    waitWindow()->SetFailedScriptHooks(hooks);
  }

  WaitWindow* waitWindow() const { return window_->waitWindow(); }
  const MainWindow::Controls& controls() const { return window_->controls(); }

  // "&Atualizar agora", and the window's message loop until the run on its
  // worker thread has ended.
  void PressUpdate() {
    controls().updateButton->click();
    ASSERT_TRUE(test::RunEventsUntil([this] { return !window_->RunActive(); }));
  }

  // The archiver runs on its own: waits until it has written `content`.
  void ExpectUnpacked(const std::string& windowsPath, const std::string& content) {
    EXPECT_TRUE(test::WaitForContent(inst_.Host(windowsPath), content)) << windowsPath;
  }

  std::string Caption(QLabel* label) const { return Cp1252Text(label->text()); }

  // The version recorded in a company database; "none" without the table.
  std::string Versao(const std::string& alias) const {
    try {
      const std::string out = inst_.CompanySql(alias, "SELECT 'V=' || VERSAO FROM VERSAO;");
      const size_t at = out.find("V=");
      return at == std::string::npos ? "empty" : out.substr(at + 2, out.find_first_of(" \r\n", at) - at - 2);
    } catch (const std::exception&) {
      return "none";
    }
  }

  bool HasTable(const std::string& alias, const std::string& table) const {
    const std::string out =
        inst_.CompanySql(alias, "SELECT 'N=' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='" + table + "';");
    return out.find("N=1") != std::string::npos;
  }

  fs::path Work(const std::string& name) const { return inst_.workingFolder() / name; }

  test::UpdateInstallation inst_;
  std::map<std::string, std::time_t> times_;
  ModalDriver driver_;
  std::vector<std::string> errors_;
  UpdateApplication application_;
  std::unique_ptr<MainWindow> window_;
};

// The run log records the server and the run's end as soon as the outcome
// is known, while the window is still open.
TEST_F(RunWindowTest, TheRunLogEndsWhenTheRunEndsNotWhenTheWindowCloses) {
  test::TempDir dir;
  RunLog log(dir.path() / kRunLogFile);
  Discover({&log, false});
  PressUpdate();
  window_.reset();
  const std::string text = test::ReadWholeFile(dir.path() / kRunLogFile);
  EXPECT_NE(
      text.find(" servidor host=" + inst_.ftp().Host() + " porta=" + std::to_string(inst_.ftp().Port()) + " tls=nao\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(" fim resultado=sucesso "), std::string::npos) << text;
}

TEST_F(RunWindowTest, DiscoveryLeavesTheKindsToUpdate) {
  EXPECT_EQ(Caption(controls().statusLabel(ProgramKind::kMultiCompany)), "Grupex.exe - Será atualizado"_cp1252);
  EXPECT_EQ(Caption(controls().statusLabel(ProgramKind::kHeadOffice)),
            "C:\\Lumo\\Matriz\\TeceloLoja.exe - Será atualizado"_cp1252);
  EXPECT_EQ(LabelColor(controls().statusLabel(ProgramKind::kFactory)), QColor(0, 128, 0));
  EXPECT_NE(LabelColor(controls().statusLabel(ProgramKind::kPayroll)), QColor(0, 128, 0));
  EXPECT_TRUE(controls().updateButton->isEnabled());
}

// A whole run: every active kind's folder marked, fetched, stamped and
// installed, the scripts run in the ticked databases; then a second run that
// finds everything current.
TEST_F(RunWindowTest, UpdatesEverythingThenFindsNothingToFetch) {
  PressUpdate();

  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(Caption(controls().counterLabel), "");
  EXPECT_EQ(Caption(controls().entryLabel), "");
  EXPECT_EQ(window_->StatusText(), "Desconectado!");
  EXPECT_EQ(controls().transferGauge->Progress(), 0);
  EXPECT_TRUE(controls().updateButton->isEnabled());
  EXPECT_FALSE(window_->Connected());
  EXPECT_TRUE(errors_.empty()) << errors_[0];
  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;

  // The marks: fetched entries green; "Arquivos_dlls" green, "NFe" red (no
  // local copy) and never fetched; no payroll installed, so folha unlisted.
  EXPECT_EQ(controls().programTree(ProgramKind::kMultiCompany)->topLevelItemCount(), 3);
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kMultiCompany), "Grupex.rar"),
            StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kMultiCompany), "Arquivos_dlls"),
            StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kMultiCompany), "NFe"), StateImage(EntryState::kDiffers));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), "TeceloLoja.rar"),
            StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), "Notas.txt"), StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kBranches), "Tecelo.rar"), StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kFactory), "TeceloF.rar"), StateImage(EntryState::kCurrent));
  EXPECT_EQ(controls().programTree(ProgramKind::kPayroll)->topLevelItemCount(), 0);
  EXPECT_FALSE(fs::exists(Work("NFe")));
  EXPECT_FALSE(fs::exists(Work("Pagora.rar")));

  // Fetched files with the server's times; backups; unpacked executables.
  for (const auto& [name, time] : times_) EXPECT_EQ(test::ModifiedTime(Work(name)), time) << name;
  EXPECT_EQ(test::ReadWholeFile(Work("Notas.txt")), "notas da versão"_cp1252);
  for (const Program& p : kPrograms) {
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.backup)), Old(p)) << p.backup;
    ExpectUnpacked(p.installed, New(p));
  }
  ExpectUnpacked("Leiame.txt", "leia-me");  // the multi-company archive unpacks flat and whole
  EXPECT_FALSE(fs::exists(inst_.Host("C:\\Lumo\\Matriz\\ajuda.txt")));  // only executables elsewhere

  // Scripts in the ticked databases only.
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0002");
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0001");
  EXPECT_EQ(Versao("FABRICA1"), "none");
  EXPECT_TRUE(HasTable("LOJA_MATRIZ", "PRECOS"));
  EXPECT_FALSE(HasTable("FABRICA1", "TEARES"));

  // Second run: all current, nothing fetched, nothing installed again.
  PressUpdate();
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kMultiCompany), "Grupex.rar"),
            StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kMultiCompany), "NFe"), StateImage(EntryState::kDiffers));
  for (QTreeWidget* tree :
       {controls().programTree(ProgramKind::kHeadOffice), controls().programTree(ProgramKind::kBranches),
        controls().programTree(ProgramKind::kFactory)}) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) EXPECT_EQ(ItemState(tree, i), StateImage(EntryState::kCurrent));
  }
  for (const Program& p : kPrograms) {
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.backup)), Old(p)) << p.backup;
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.installed)), New(p)) << p.installed;
  }
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(driver_.seen.empty());
}

class RunWindowScriptFailureTest : public RunWindowTest {
 protected:
  void AddScripts() override {
    inst_.AddScript("LUMOMATRIZ", "0001", "CREATE TABLE PRECOS (ID INTEGER);\r\n");
    inst_.AddScript("LUMOMATRIZ", "0002", "INSERT INTO TABELA_QUE_NAO_EXISTE VALUES (1);\r\n");
    inst_.AddScript("LUMOMATRIZ", "0003", "CREATE TABLE DEPOIS (ID INTEGER);\r\n");
    inst_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CAIXA (ID INTEGER);\r\n");
  }
};

// A failing script: saved, shown in the script error window; the other
// databases go on; the outcome asks to contact the maker.
TEST_F(RunWindowScriptFailureTest, FailedScriptIsSavedAndReported) {
  PressUpdate();

  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_EQ(driver_.seen[0].window, "script error");
  const std::vector<std::string> saved = RealFileSystem().FindNames("SCRIPT_ERRO_DT_*M-LOJA_MATRIZ.TXT");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(test::ReadWholeFile(Work(saved[0])).find("TABELA_QUE_NAO_EXISTE"), std::string::npos);
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0002");
  EXPECT_FALSE(HasTable("LOJA_MATRIZ", "DEPOIS"));
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0001");

  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kContact));
  EXPECT_TRUE(waitWindow()->ScriptFailed());
  EXPECT_TRUE(controls().updateButton->isEnabled());
  EXPECT_TRUE(errors_.empty()) << errors_[0];
  for (const Program& p : kPrograms) ExpectUnpacked(p.installed, New(p));
}

// A fetch that fails (a folder stands where the head office's archive would
// be written): the item turns red, the error is shown, later kinds are
// fetched but not installed, and the wait window is not shown. Their
// archives are not kept, so that the next run, once the obstacle is gone,
// fetches and installs every one of them.
TEST_F(RunWindowTest, PreviewMarksAndListsButFetchesInstallsAndRunsNothing) {
  Discover({nullptr, true});
  PressUpdate();

  EXPECT_TRUE(window_->previewDone());
  EXPECT_FALSE(window_->lastOutcome().has_value());
  EXPECT_EQ(Caption(controls().runStatusLabel), kPreviewDoneSentence);
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kBranches), "Tecelo.rar"), StateImage(EntryState::kDiffers));
  // What the run would do, in one message box.
  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_NE(driver_.seen[0].text.find("Tecelo.rar"), std::string::npos) << driver_.seen[0].text;
  EXPECT_NE(driver_.seen[0].text.find("seria reinstalado"), std::string::npos) << driver_.seen[0].text;
  EXPECT_NE(driver_.seen[0].text.find("0002"), std::string::npos) << driver_.seen[0].text;
  // Nothing fetched, installed or changed in the databases.
  for (const auto& [name, time] : times_) EXPECT_FALSE(fs::exists(Work(name))) << name;
  for (const Program& p : kPrograms) {
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.installed)), Old(p)) << p.installed;
    EXPECT_FALSE(fs::exists(inst_.Host(p.backup))) << p.backup;
  }
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");
  EXPECT_FALSE(HasTable("LOJA_MATRIZ", "PRECOS"));
  EXPECT_TRUE(errors_.empty()) << errors_[0];
}

// A signed publication released to no store but its canaries, this store
// (StoreId loja-001) not among them: the status line says so as the run's
// outcome, no message box comes up, nothing is fetched, installed or run.
TEST_F(RunWindowTest, AStoreOutsideTheWaveSaysSoAndChangesNothing) {
  const test::MinisignKeys& keys = test::SharedMinisignKeys();
  inst_.AddSettingLines("\"UpdatePublicKey\"=\"" + keys.KeyLine("publisher") + "\"\r\n\"StoreId\"=\"loja-001\"\r\n");
  ReleaseManifest manifest;
  manifest.release = 42;
  manifest.issued = UtcNow() - std::chrono::hours(1);
  manifest.expires = UtcNow() + std::chrono::days(14);
  manifest.rolloutPercent = 0;
  manifest.canaries = {"loja-002"};
  const fs::path published = inst_.server().Folder("filiais").parent_path() / kManifestName;
  std::ofstream(published, std::ios::binary) << FormatReleaseManifest(manifest);
  keys.Sign(published, "publisher", false, "publicacao 42");

  PressUpdate();

  EXPECT_EQ(window_->lastOutcome(), RunOutcome::kWaiting);
  EXPECT_EQ(Caption(controls().runStatusLabel), "Publicação 42 ainda não liberada para esta loja."_cp1252);
  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
  EXPECT_TRUE(errors_.empty()) << errors_[0];
  for (const auto& [name, time] : times_) EXPECT_FALSE(fs::exists(Work(name))) << name;
  for (const Program& p : kPrograms) EXPECT_EQ(test::ReadWholeFile(inst_.Host(p.installed)), Old(p)) << p.installed;
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");
  EXPECT_TRUE(controls().updateButton->isEnabled());
}

TEST_F(RunWindowTest, FailedFetchStopsInstallationsAndTheWaitWindow) {
  fs::create_directory(Work("TeceloLoja.rar"));

  PressUpdate();

  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_EQ(driver_.seen[0].title, "Information");
  EXPECT_EQ(driver_.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(driver_.seen[0].text.rfind("Cannot create file \".\\TeceloLoja.rar\"", 0), 0u) << driver_.seen[0].text;
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), "TeceloLoja.rar"),
            StateImage(EntryState::kFailed));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), "Notas.txt"), StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kBranches), "Tecelo.rar"), StateImage(EntryState::kCurrent));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kFactory), "TeceloF.rar"), StateImage(EntryState::kCurrent));
  EXPECT_FALSE(fs::exists(Work("Tecelo.rar")));
  EXPECT_FALSE(fs::exists(Work("TeceloF.rar")));

  // The multi-company kind came first and was installed; none after the
  // failure.
  ExpectUnpacked("Grupex.exe", New(kPrograms[0]));
  for (const Program* p : {&kPrograms[1], &kPrograms[2], &kPrograms[3]}) {
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p->installed)), Old(*p)) << p->installed;
    EXPECT_FALSE(fs::exists(inst_.Host(p->backup))) << p->backup;
  }
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");  // no wait window, no scripts
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kRetry));
  EXPECT_TRUE(controls().updateButton->isEnabled());
  EXPECT_TRUE(errors_.empty()) << errors_[0];

  fs::remove(Work("TeceloLoja.rar"));
  driver_.seen.clear();
  PressUpdate();

  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  for (const Program* p : {&kPrograms[1], &kPrograms[2], &kPrograms[3]}) ExpectUnpacked(p->installed, New(*p));
}

// A damaged archive on the server (its data no longer match their CRC): the
// real archiver refuses it, the previous program is put back and the failure
// shown; the archive is not kept, so the next run, once the server holds a
// sound archive again, fetches and installs it.
TEST_F(RunWindowTest, DamagedArchiveIsUndoneAndTheNextRunInstallsAgain) {
  const Program& headOffice = kPrograms[1];
  const fs::path served = inst_.server().Folder("matriz") / headOffice.archive;
  std::string bytes = test::ReadWholeFile(served);
  bytes[bytes.rfind(New(headOffice)) + 4] ^= 0x20;
  std::ofstream(served, std::ios::binary | std::ios::trunc) << bytes;

  PressUpdate();

  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_EQ(driver_.seen[0].text,
            "Não foi possível instalar C:\\Lumo\\Matriz\\TeceloLoja.exe: o programa de extração terminou "
            "com o código 2 (arquivo compactado danificado). O programa anterior foi restaurado de "
            "C:\\Lumo\\Matriz\\TeceloLoja.old."_cp1252);
  EXPECT_EQ(test::ReadWholeFile(inst_.Host(headOffice.installed)), Old(headOffice));
  EXPECT_EQ(test::ReadWholeFile(inst_.Host(headOffice.backup)), Old(headOffice));
  EXPECT_FALSE(fs::exists(Work(headOffice.archive)));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), headOffice.archive),
            StateImage(EntryState::kFailed));
  EXPECT_EQ(test::ReadWholeFile(inst_.Host(kPrograms[0].installed)), New(kPrograms[0]));  // installed before
  for (const Program* p : {&kPrograms[2], &kPrograms[3]})
    EXPECT_EQ(test::ReadWholeFile(inst_.Host(p->installed)), Old(*p)) << p->installed;
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");  // no wait window, no scripts
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kRetry));

  inst_.server().AddRar("matriz", headOffice.archive, {{headOffice.exe, New(headOffice)}}, times_[headOffice.archive]);
  driver_.seen.clear();
  PressUpdate();

  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(test::ReadWholeFile(inst_.Host(headOffice.installed)), New(headOffice));
  EXPECT_EQ(test::ReadWholeFile(inst_.Host(headOffice.backup)), Old(headOffice));
  EXPECT_EQ(StateOf(controls().programTree(ProgramKind::kHeadOffice), headOffice.archive),
            StateImage(EntryState::kCurrent));
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0002");
  EXPECT_TRUE(errors_.empty()) << errors_[0];
}

// A missing remote folder of an updated kind (the factory's, the last one)
// ends the run through the default error report: no outcome, updateButton
// left disabled, the session left open; pressing the button's handler again
// only says so; "&Sair" disconnects and closes.
TEST_F(RunWindowTest, ErrorOutsideTheEntriesEndsTheRunWithButton1Disabled) {
  const Program& factory = kPrograms[3];
  fs::remove_all(inst_.server().Folder(factory.folder));

  PressUpdate();

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("No such file or directory"), std::string::npos) << errors_[0];  // the LIST refusal
  EXPECT_FALSE(controls().updateButton->isEnabled());
  EXPECT_NE(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_NE(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kRetry));
  EXPECT_TRUE(window_->Connected());
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");
  for (const Program& p : kPrograms) ExpectUnpacked(p.installed, &p == &factory ? Old(p) : New(p));

  RunHandler([this] { window_->OnUpdateClicked(); });
  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_EQ(driver_.seen[0].text, "Conectado no FTP");

  controls().exitButton->click();
  ASSERT_TRUE(test::RunEventsUntil([this] { return !window_->RunActive(); }));
  EXPECT_FALSE(window_->Connected());
  EXPECT_EQ(window_->StatusText(), "Desconectado!");
  EXPECT_EQ(waitWindow(), nullptr);  // released when the window closed
}

class RunWindowRejectedStatementTest : public RunWindowTest {
 protected:
  void AddScripts() override {
    inst_.AddScript("LUMOMATRIZ", "0001",
                    "CREATE TABLE PRECOS (ID INTEGER);\r\nINSERT INTO PRECOS VALUES (1);\r\n"
                    "RECREATE TABLE RECRIADA (ID INTEGER);\r\nINSERT INTO PRECOS VALUES (2);\r\n");
    inst_.AddScript("LUMOMATRIZ", "0002", "CREATE TABLE DEPOIS (ID INTEGER);\r\n");
    inst_.AddScript("LUMOFILIAIS", "0001", "CREATE TABLE CAIXA (ID INTEGER);\r\n");
  }
};

// A statement the script language rejects, in the middle of a script: the
// script is saved with the splitter's error and shown, nothing after it runs,
// the version stops there, and the outcome asks to contact the maker.
TEST_F(RunWindowRejectedStatementTest, RejectedStatementFailsItsScript) {
  PressUpdate();

  ASSERT_EQ(driver_.seen.size(), 1u);
  EXPECT_EQ(driver_.seen[0].window, "script error");
  const std::vector<std::string> saved = RealFileSystem().FindNames("SCRIPT_ERRO_DT_*M-LOJA_MATRIZ.TXT");
  ASSERT_EQ(saved.size(), 1u);
  const std::string text = test::ReadWholeFile(Work(saved[0]));
  EXPECT_EQ(text.rfind("/* ERRO: \r\n \r\nInvalid statement\r\nRECREATE TABLE RECRIADA (ID INTEGER)\r\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("INSERT INTO PRECOS VALUES (2);"), std::string::npos);

  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0001");
  const std::string rows = inst_.CompanySql("LOJA_MATRIZ", "SELECT 'ID=' || ID FROM PRECOS;");
  EXPECT_NE(rows.find("ID=1"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("ID=2"), std::string::npos) << rows;
  EXPECT_FALSE(HasTable("LOJA_MATRIZ", "RECRIADA"));
  EXPECT_FALSE(HasTable("LOJA_MATRIZ", "DEPOIS"));
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0001");

  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kContact));
  EXPECT_TRUE(waitWindow()->ScriptFailed());
  EXPECT_TRUE(errors_.empty()) << errors_[0];
}

// A company database removed between discovery and the schema stage: its
// error is shown, the database before it keeps its scripts, no script is
// saved, and the run ends asking to try again.
TEST_F(RunWindowTest, DatabaseGoneBeforeTheSchemaStageFailsTheRun) {
  const fs::path filial = inst_.Host("C:\\Dados\\LOJA_FILIAL.fdb");
  ASSERT_TRUE(fs::remove(filial));

  PressUpdate();

  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kRetry));
  EXPECT_FALSE(waitWindow()->ScriptFailed());
  EXPECT_TRUE(controls().updateButton->isEnabled());
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0002");
  EXPECT_FALSE(fs::exists(filial));  // not made anew
  EXPECT_TRUE(RealFileSystem().FindNames("SCRIPT_ERRO*.*").empty());
  for (const Program& p : kPrograms) ExpectUnpacked(p.installed, New(p));
}

// The catalogue's server ends the catalogue connection's session while the
// download runs, as it ends one left idle beyond its wait_timeout.
class RunWindowIdleCatalogueTest : public RunWindowTest {
 protected:
  // When the first transfer begins (the progress display reads its clock
  // then): `meanwhile`, then the server ends the catalogue's session.
  void StallTheDownload(std::function<void()> meanwhile = [] {}) {
    window_->SetClock([this, meanwhile] {
      if (!stalled_) {
        stalled_ = true;
        meanwhile();
        test::KillMariadbSession(SessionId());
      }
      return Now();
    });
  }

  std::string SessionId() {
    AliasQuery query(&waitWindow()->engine().catalogue);
    query.SetSQL("SELECT CONNECTION_ID() id");
    query.Open();
    return query.FieldAsString("id");
  }

  bool stalled_ = false;
};

TEST_F(RunWindowIdleCatalogueTest, DroppedCatalogueIsOpenedAgainForTheScripts) {
  const std::string before = SessionId();
  StallTheDownload();

  PressUpdate();

  EXPECT_TRUE(stalled_);
  EXPECT_NE(SessionId(), before);  // the server did drop the first session
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kSuccess));
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "0002");
  EXPECT_EQ(Versao("LOJA_FILIAL"), "0001");
  EXPECT_TRUE(errors_.empty()) << errors_[0];
  EXPECT_TRUE(driver_.seen.empty()) << driver_.seen[0].text;
}

// Dropped, and refused when opened again: the refusal is shown, no database
// is changed, and the run ends asking to try again.
TEST_F(RunWindowIdleCatalogueTest, RefusedCatalogueFailsTheRunAndChangesNothing) {
  StallTheDownload([this] { waitWindow()->engine().catalogue.Params()[1] = "PASSWORD=errada"; });

  PressUpdate();

  EXPECT_TRUE(stalled_);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Access denied"), std::string::npos) << errors_[0];
  EXPECT_EQ(Caption(controls().runStatusLabel), OutcomeSentence(RunOutcome::kRetry));
  EXPECT_EQ(Versao("LOJA_MATRIZ"), "none");
  EXPECT_EQ(Versao("LOJA_FILIAL"), "none");
  EXPECT_TRUE(RealFileSystem().FindNames("SCRIPT_ERRO*.*").empty());
  EXPECT_TRUE(controls().updateButton->isEnabled());
}

}  // namespace
}  // namespace vanta
