#include "discovery/installation_discovery.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <vector>

#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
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
// vanta::Error when the file cannot be opened or read: a name that opens but
// cannot be read as a file (a folder) or a read error is "Cannot read".
std::string ReadFirstLine(FileSystem& files, const std::string& path) {
  std::string text;
  const int error = files.ReadFile(path, text, SIZE_MAX);
  if (error == kNotARegularFile || error == EIO) {
    throw Error(ErrorCode::kFileSystem, "Cannot read file \"" + path + "\".");
  }
  if (error != 0) {
    const int code = error == EACCES ? 5 : 2;
    throw Error(ErrorCode::kFileSystem, "Cannot open file \"" + path + "\". " + SystemErrorMessage(code), error);
  }
  return text.substr(0, text.find_first_of("\r\n"));
}

// Tells the kind of the database the engine's company connection has open:
// the first table found with its column decides.
DatabaseKind ClassifyOpenDatabase(SchemaEngine& engine) {
  if (engine.ColumnExists("ID", "SHIMA_ECON")) return DatabaseKind::kFactory;
  if (engine.ColumnExists("MES", "TOTAL_FAT")) return DatabaseKind::kHeadOffice;
  if (engine.ColumnExists("MES", "MES_VALE")) return DatabaseKind::kPayroll;
  return DatabaseKind::kBranch;
}

// One run of discovery. Each step returns false when discovery stopped.
class Discovery {
 public:
  Discovery(DiscoveryView& view, DiscoveryDatabases& databases, const Settings& settings,
            const std::string& archiverRoot, FileSystem& files)
      : view_(view), databases_(databases), settings_(settings), files_(files) {
    plan_.archiverRoot = archiverRoot;
  }

  UpdatePlan Run() {
    try {
      plan_.ready = RunSteps();
    } catch (...) {
      // The front end keeps showing everything found up to the error.
      view_.ShowPlan(plan_);
      throw;
    }
    return plan_;
  }

 private:
  bool RunSteps() {
    if (!ArchiverPresent()) return false;
    mainAlias_ = files_.FileExists("online.cfg") ? kOnlineMultiCompanyAlias : kMultiCompanyAlias;

    OpenByAlias(mainAlias_, /*showErrors=*/true);
    plan_.multiCompany = databases_.companiesDatabase.Connected();
    if (plan_.multiCompany) {
      if (!MultiCompanyPrograms()) return false;
    } else {
      if (!StoreProgram()) return false;
    }
    if (!PayrollPrograms()) return false;
    if (plan_.multiCompany) OpenByAlias(mainAlias_, /*showErrors=*/false);

    SchemaEngine& engine = view_.CreateSchemaEngine();
    for (std::size_t i = 0; i < aliasList_.size(); ++i) {
      if (!ExamineDatabase(engine, i)) return false;
    }
    view_.ShowPlan(plan_);
    view_.SetStatusText(kReadyHint);
    view_.FocusUpdateButton();
    return true;
  }

  // Every message is shown over what was found before it.
  void Message(const std::string& text) {
    view_.ShowPlan(plan_);
    view_.ShowMessage(text);
  }

  // Shows the message of a stop and starts the close timer.
  bool Stop(const std::string& message) {
    Message(message);
    view_.StartCloseTimer();
    return false;
  }

  // The kind's program will be updated: its row names the program.
  void WillUpdate(ProgramKind kind, const std::string& program) {
    ProgramPlan& row = plan_.program(kind);
    row.update = true;
    row.program = program;
    row.caption = program + kWillBeUpdated;
  }

  bool ArchiverPresent() {
    if (files_.FileExists(plan_.archiverRoot + kArchiverFile)) return true;
    Message(kArchiverMissingMessage);
    view_.OpenUrl(settings_.archiverDownloadUrl);
    view_.StartCloseTimer();
    return false;
  }

  // Opens the companies database on `alias` in two attempts; a failed
  // attempt shows the database layer's text when `showErrors`.
  void OpenByAlias(const std::string& alias, bool showErrors) {
    AliasDatabase& db = databases_.companiesDatabase;
    try {
      db.SetAliasName(alias);
      db.Open();
    } catch (const std::exception& e) {
      if (showErrors) Message(e.what());
      db.SetAliasName(alias);
    }
    if (db.Connected()) return;
    try {
      db.Open();
    } catch (const std::exception& e) {
      if (showErrors) Message(e.what());
    }
  }

  bool MultiCompanyPrograms() {
    if (!files_.FileExists("Grupex.exe")) {
      view_.DisableUpdateButton();
      return Stop(kGrupexMissingMessage);
    }
    WillUpdate(ProgramKind::kMultiCompany, "Grupex.exe");
    AliasQuery& companies = databases_.companiesQuery;
    companies.SetSQL(kMultiCompanyQuery);
    companies.Open();
    // Without companies the query and the database stay open: the window
    // closes anyway.
    if (companies.IsEmpty()) return Stop(kNoMultiCompanyCompaniesMessage);
    if (!WalkCompanies()) return false;
    companies.Close();
    databases_.companiesDatabase.Close();
    return true;
  }

  bool StoreProgram() {
    if (!files_.FileExists("Tecelo.exe") || !files_.FileExists(kIniFile)) {
      view_.DisableUpdateButton();
      return Stop(kStoreFilesMissingMessage);
    }
    // The branch row is left as it is: the store's own database names it.
    for (ProgramKind kind :
         {ProgramKind::kMultiCompany, ProgramKind::kHeadOffice, ProgramKind::kFactory, ProgramKind::kPayroll}) {
      plan_.program(kind).caption = kNotFound;
    }
    exeList_.push_back("Tecelo.exe");
    aliasList_.push_back(Trim(Copy(ReadFirstLine(files_, kIniFile), 15, 30)));
    return true;
  }

  bool PayrollPrograms() {
    OpenByAlias(kPayrollAlias, /*showErrors=*/false);
    if (!databases_.companiesDatabase.Connected()) return true;  // no payroll companies
    AliasQuery& companies = databases_.companiesQuery;
    companies.SetSQL(kPayrollQuery);
    companies.Open();
    if (companies.IsEmpty()) {
      Message(kNoPayrollCompaniesMessage);
    } else if (!WalkCompanies()) {
      return false;
    }
    companies.Close();
    databases_.companiesDatabase.Close();
    return true;
  }

  // Every company of the companies query: its database alias and its
  // program, which must exist.
  bool WalkCompanies() {
    AliasQuery& q = databases_.companiesQuery;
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

  // Opens the database of entry i and lists it under its kind. The first
  // database of a kind whose row is still blank names that kind's program
  // (a single store's "Não encontrado" rows stay as they are).
  bool ExamineDatabase(SchemaEngine& engine, std::size_t i) {
    const std::string& alias = aliasList_[i];
    const std::string file = AliasDatabasePath(alias);
    if (file.empty()) return Stop(AliasNotFoundMessage(alias));
    engine.companyDatabase.SetDatabaseName(file);
    if (i == 0 && !OpenCatalogue(engine)) {
      plan_.stopCode = ErrorCode::kConnectionRefused;
      return Stop(kCatalogueDownMessage);
    }
    try {
      engine.companyDatabase.Open();
      const DatabaseKind kind = ClassifyOpenDatabase(engine);
      plan_.databases.push_back({alias, file, kind, /*ticked=*/true});
      const ProgramKind program = ProgramKindOf(kind);
      if (Trim(plan_.program(program).caption).empty()) WillUpdate(program, exeList_.at(i));
    } catch (const std::exception&) {
      CloseQuietly(engine.companyDatabase);
      // Listed, unticked, among the branches: the user sees it and the
      // schema stage leaves it alone.
      plan_.databases.push_back({alias, file, DatabaseKind::kBranch, /*ticked=*/false});
      Message(DatabaseInvalidMessage(alias, file));
      return true;
    }
    engine.companyDatabase.Close();
    return true;
  }

  // The catalogue connection must open before any database is examined; a
  // failed attempt leaves it closed and its error in the plan.
  bool OpenCatalogue(SchemaEngine& engine) {
    try {
      engine.catalogue.Open();
      return true;
    } catch (const std::exception& error) {
      plan_.catalogueFailure = error.what();
      try {
        if (engine.catalogue.Connected()) engine.catalogue.Close();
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
  DiscoveryDatabases& databases_;
  const Settings& settings_;
  FileSystem& files_;
  UpdatePlan plan_;
  std::vector<std::string> aliasList_;
  std::vector<std::string> exeList_;
  std::string mainAlias_;
};

}  // namespace

DiscoveryDatabases::DiscoveryDatabases(const Settings& settings) : companiesQuery(&companiesDatabase) {
  companiesDatabase.SetAliasName(kMultiCompanyAlias);
  companiesDatabase.databaseName = "SISMULT";
  companiesDatabase.Params() = {"USERNAME=" + settings.multiCompanyUser, "PASSWORD=" + settings.multiCompanyPassword};
}

std::string ProgramMissingMessage(const std::string& path) {
  return "Arquivo " + path + " não encontrado para fazer atualização."_cp1252;
}

std::string AliasNotFoundMessage(const std::string& alias) {
  return "Alias " + alias + " do BDE não encontrado."_cp1252;
}

std::string DatabaseInvalidMessage(const std::string& alias, const std::string& file) {
  return "Alias " + alias + " encontrado, mas arquivo apontado por ele " + file +
         " não foi encontrado ou inválido."_cp1252;
}

UpdatePlan DiscoverInstallation(DiscoveryView& view, DiscoveryDatabases& databases, const Settings& settings,
                                const std::string& archiverRoot, FileSystem& files) {
  return Discovery(view, databases, settings, archiverRoot, files).Run();
}

}  // namespace vanta
