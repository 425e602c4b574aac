#include "discovery/installation_discovery.h"

#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/strings.h"
#include "schema/schema_engine.h"

namespace vanta {
namespace {

constexpr const char* kArchiverFile = "\\winrar\\winrar.exe";
constexpr const char* kMultiCompanyAlias = "MULTLUMO";
constexpr const char* kOnlineMultiCompanyAlias = "@91527272H1";
constexpr const char* kPayrollAlias = "MULTFOLHA";
constexpr const char* kMultiCompanyQuery =
    "SELECT * FROM EMPRESAS WHERE NUMERO NOT IN (25,49) AND LUMO_COM_COR_TAM='N' ORDER BY NUMERO";
constexpr const char* kPayrollQuery = "SELECT * FROM EMPRESAS WHERE NUMERO NOT IN (25,49) ORDER BY NUMERO";
constexpr const char* kIniFile = "Tecelo.INI";

// The first line of a Windows-1252 text file (up to CR or LF). Raises
// vanta::Error when the file cannot be opened or read.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  if (!in) {
    const int code = errno == EACCES ? 5 : 2;
    throw OsError(code, "Cannot open file \"" + path + "\". " + SystemErrorMessage(code));
  }
  std::string line;
  char c = 0;
  while (in.get(c) && c != '\r' && c != '\n') line += c;
  if (in.bad()) throw OsError(0, "Cannot read file \"" + path + "\".");
  return line;
}

// The kind of a company database: where its alias is listed and which
// program row it names.
struct Kind {
  DatabaseList list;
  StatusLabel label;
};

constexpr Kind kFactory{DatabaseList::CheckListBox3, StatusLabel::Label14};
constexpr Kind kHeadOffice{DatabaseList::CheckListBox1, StatusLabel::Label8};
constexpr Kind kPayroll{DatabaseList::CheckListBox4, StatusLabel::Label16};
constexpr Kind kBranch{DatabaseList::CheckListBox2, StatusLabel::Label9};

// Tells the kind of the database the engine's IBDatabase1 has open: the
// first table found with its column decides.
Kind ClassifyOpenDatabase(SchemaEngine& engine) {
  if (engine.ColumnExists("ID", "SHIMA_ECON")) return kFactory;
  if (engine.ColumnExists("MES", "TOTAL_FAT")) return kHeadOffice;
  if (engine.ColumnExists("MES", "MES_VALE")) return kPayroll;
  return kBranch;
}

// One run of discovery. Each step returns false when discovery stopped.
class Discovery {
 public:
  Discovery(DiscoveryView& view, MainWindowData& data, const Settings& settings, FileSystem& files)
      : view_(view), data_(data), settings_(settings), files_(files) {}

  void Run() {
    if (!ArchiverPresent()) return;
    view_.SetTransferSize(0);
    mainAlias_ = files_.FileExists("online.cfg") ? kOnlineMultiCompanyAlias : kMultiCompanyAlias;

    OpenByAlias(mainAlias_, /*showErrors=*/true);
    if (data_.Database1.Connected()) {
      multiCompanyFound_ = true;
      if (!MultiCompanyPrograms()) return;
    } else {
      multiCompanyFound_ = false;
      if (!StoreProgram()) return;
    }
    if (!PayrollPrograms()) return;
    if (multiCompanyFound_) OpenByAlias(mainAlias_, /*showErrors=*/false);

    SchemaEngine& engine = view_.CreateAguarde();
    for (std::size_t i = 0; i < aliasList_.size(); ++i) {
      if (!ExamineDatabase(engine, i)) return;
    }
    view_.SetStatusText(kReadyHint);
    view_.FocusButton1();
  }

 private:
  // Shows the message of a stop and starts the close timer.
  bool Stop(const std::string& message) {
    view_.ShowMessage(message);
    view_.StartTimer2();
    return false;
  }

  bool ArchiverPresent() {
    if (files_.FileExists(view_.WinrarRoot() + kArchiverFile)) return true;
    view_.ShowMessage(kArchiverMissingMessage);
    view_.OpenUrl(settings_.archiverDownloadUrl);
    view_.StartTimer2();
    return false;
  }

  // Opens Database1 on `alias` in two attempts; a failed attempt shows the
  // database layer's text when `showErrors`.
  void OpenByAlias(const std::string& alias, bool showErrors) {
    AliasDatabase& db = data_.Database1;
    try {
      db.SetAliasName(alias);
      db.Open();
    } catch (const std::exception& e) {
      if (showErrors) view_.ShowMessage(e.what());
      db.SetAliasName(alias);
    }
    if (db.Connected()) return;
    try {
      db.Open();
    } catch (const std::exception& e) {
      if (showErrors) view_.ShowMessage(e.what());
    }
  }

  bool MultiCompanyPrograms() {
    if (!files_.FileExists("Grupex.exe")) {
      view_.DisableButton1();
      return Stop(kGrupexMissingMessage);
    }
    view_.SetCaption(StatusLabel::Label7, std::string("Grupex.exe") + kWillBeUpdated);
    view_.SetColor(StatusLabel::Label7, StatusColor::clGreen);
    data_.Query1.SetSQL(kMultiCompanyQuery);
    data_.Query1.Open();
    // Without companies the query and the database stay open: the window
    // closes anyway.
    if (data_.Query1.IsEmpty()) return Stop(kNoMultiCompanyCompaniesMessage);
    if (!WalkCompanies()) return false;
    data_.Query1.Close();
    data_.Database1.Close();
    return true;
  }

  bool StoreProgram() {
    if (!files_.FileExists("Tecelo.exe") || !files_.FileExists(kIniFile)) {
      view_.DisableButton1();
      return Stop(kStoreFilesMissingMessage);
    }
    // The branch row is left as it is: the store's own database names it.
    for (StatusLabel label : {StatusLabel::Label7, StatusLabel::Label8, StatusLabel::Label14,
                              StatusLabel::Label16}) {
      view_.SetCaption(label, kNotFound);
    }
    exeList_.push_back("Tecelo.exe");
    aliasList_.push_back(Trim(Copy(ReadFirstLine(kIniFile), 15, 30)));
    return true;
  }

  bool PayrollPrograms() {
    OpenByAlias(kPayrollAlias, /*showErrors=*/false);
    if (!data_.Database1.Connected()) return true;  // no payroll companies
    data_.Query1.SetSQL(kPayrollQuery);
    data_.Query1.Open();
    if (data_.Query1.IsEmpty()) {
      view_.ShowMessage(kNoPayrollCompaniesMessage);
    } else if (!WalkCompanies()) {
      return false;
    }
    data_.Query1.Close();
    data_.Database1.Close();
    return true;
  }

  // Every company of Query1: its database alias and its program, which must
  // exist.
  bool WalkCompanies() {
    AliasQuery& q = data_.Query1;
    for (; !q.Eof(); q.Next()) {
      std::string path = q.FieldAsString("dir_sist");
      if (path.empty() || path.back() != '\\') path += '\\';
      path += q.FieldAsString("executa");
      aliasList_.push_back(q.FieldAsString("cam_pri"));
      if (!files_.FileExists(path)) return Stop(ProgramMissingMessage(path));
      exeList_.push_back(path);
    }
    return true;
  }

  // Opens the database of entry i and lists it under its kind; the first
  // database of a kind names that kind's program.
  bool ExamineDatabase(SchemaEngine& engine, std::size_t i) {
    const std::string& alias = aliasList_[i];
    const std::string file = AliasDatabasePath(alias);
    if (file.empty()) return Stop(AliasNotFoundMessage(alias));
    engine.IBDatabase1.SetDatabaseName(file);
    if (i == 0 && !OpenCatalogue(engine)) return Stop(kCatalogueDownMessage);
    try {
      engine.IBDatabase1.Open();
      const Kind kind = ClassifyOpenDatabase(engine);
      view_.AddDatabase(kind.list, alias, /*ticked=*/true);
      if (Trim(view_.Caption(kind.label)).empty()) {
        view_.SetCaption(kind.label, exeList_.at(i) + kWillBeUpdated);
        view_.SetColor(kind.label, StatusColor::clGreen);
      }
    } catch (const std::exception&) {
      CloseQuietly(engine.IBDatabase1);
      view_.AddDatabase(DatabaseList::CheckListBox2, alias, /*ticked=*/false);
      view_.ShowMessage(DatabaseInvalidMessage(alias, file));
      return true;
    }
    engine.IBDatabase1.Close();
    return true;
  }

  // The wait window's catalogue connection must open before any database is
  // examined; a failed attempt leaves it closed.
  static bool OpenCatalogue(SchemaEngine& engine) {
    try {
      engine.Database1.Open();
      return true;
    } catch (const std::exception&) {
      try {
        if (engine.Database1.Connected()) engine.Database1.Close();
      } catch (const std::exception&) {
        // Already failing: the stop's message says what matters.
      }
      return false;
    }
  }

  static void CloseQuietly(FirebirdDatabase& db) {
    try {
      if (db.Connected()) db.Close();
    } catch (const std::exception&) {
      // The database is reported as invalid whatever closing it says.
    }
  }

  DiscoveryView& view_;
  MainWindowData& data_;
  const Settings& settings_;
  FileSystem& files_;
  std::vector<std::string> aliasList_;
  std::vector<std::string> exeList_;
  bool multiCompanyFound_ = false;
  std::string mainAlias_;
};

}  // namespace

MainWindowData::MainWindowData(const Settings& settings) : Query1(&Database1) {
  Database1.SetAliasName(kMultiCompanyAlias);
  Database1.databaseName = "SISMULT";
  Database1.Params() = {"USERNAME=" + settings.multiCompanyUser,
                        "PASSWORD=" + settings.multiCompanyPassword};
}

std::string ProgramMissingMessage(const std::string& path) {
  return "Arquivo " + path + " n\xE3o encontrado para fazer atualiza\xE7\xE3o.";
}

std::string AliasNotFoundMessage(const std::string& alias) {
  return "Alias " + alias + " do BDE n\xE3o encontrado.";
}

std::string DatabaseInvalidMessage(const std::string& alias, const std::string& file) {
  return "Alias " + alias + " encontrado, mas arquivo apontado por ele " + file +
         " n\xE3o foi encontrado ou inv\xE1lido.";
}

void DiscoverInstallation(DiscoveryView& view, MainWindowData& data, const Settings& settings,
                          FileSystem& files) {
  Discovery(view, data, settings, files).Run();
}

}  // namespace vanta
