#pragma once

#include <string>

#include "database/alias_database.h"
#include "discovery/discovery_view.h"
#include "platform/file_system.h"
#include "platform/settings.h"
#include "platform/windows_1252_literal.h"

// Installation discovery: what the main window finds out when it is first
// shown, once the user has confirmed that every program is closed. It tells a
// multi-company installation from a single-store one, reads the companies of
// the multi-company and payroll databases, checks that each company's program
// exists, opens each company database to tell its kind, and returns what it
// found as an update plan: the program kinds to update with their programs,
// and every company database with its kind, ticked. The first problem stops
// it with a message, after which the close timer ends the program.
namespace vanta {

// The databases that list the companies: `companiesDatabase` is opened by
// alias on the multi-company and then the payroll databases (database name
// "SISMULT", the multi-company user and password of the settings), and
// `companiesQuery` reads their EMPRESAS table. The front end owns them for
// as long as it lives: after a multi-company discovery the database stays
// connected.
struct DiscoveryDatabases {
  explicit DiscoveryDatabases(const Settings& settings);
  DiscoveryDatabases(const DiscoveryDatabases&) = delete;
  DiscoveryDatabases& operator=(const DiscoveryDatabases&) = delete;

  AliasDatabase companiesDatabase;
  AliasQuery companiesQuery;
};

// The messages of discovery (Windows-1252).
inline constexpr const char* kArchiverMissingMessage =
    "Favor fazer a instalação do Winrar Primeiro. Voce será redirecionado para o download."_cp1252;
inline constexpr const char* kGrupexMissingMessage =
    "Quando há mult-empresa instalado a atualização tem que estar junto com o arquivo "
    "\"Grupex.exe\". Verifique"_cp1252;
inline constexpr const char* kNoMultiCompanyCompaniesMessage =
    "Não encontrado empresas no mult-empresa para atualizar."_cp1252;
inline constexpr const char* kNoPayrollCompaniesMessage =
    "Não encontrado empresas no mult-folha para atualizar."_cp1252;
inline constexpr const char* kStoreFilesMissingMessage =
    "Quando não há mult-empresa instalado a atualização tem que estar junto com o sistema "
    "da loja \"Tecelo.exe\" e com o arquivo \"Tecelo.INI\". Verifique"_cp1252;
inline constexpr const char* kCatalogueDownMessage = "Conexão com o MYSQL da internet não localizado."_cp1252;
inline constexpr const char* kWillBeUpdated = " - Será atualizado"_cp1252;
inline constexpr const char* kNotFound = "Não encontrado"_cp1252;
inline constexpr const char* kReadyHint = "Clique em Atualizar agora ou pressione <ENTER>.";

// "Arquivo <path> não encontrado para fazer atualização."
std::string ProgramMissingMessage(const std::string& path);
// "Alias <alias> do BDE não encontrado."
std::string AliasNotFoundMessage(const std::string& alias);
// "Alias <alias> encontrado, mas arquivo apontado por ele <file> não foi
// encontrado ou inválido."
std::string DatabaseInvalidMessage(const std::string& alias, const std::string& file);

// Discovery, from the archiver test on. `archiverRoot` is the base folder
// under which the archiver lies as winrar\winrar.exe (looked up before the
// confirmation gate); the plan carries it. Every stop shows its message and
// starts the close timer, and the plan returned says so (not ready; it holds
// what was found before the stop). The normal end sets the ready hint and
// focuses the update button. Program files, "online.cfg" and "Tecelo.INI"
// are tested through `files`, relative to the working folder. Raises (ending
// the show handler through the default error report) what the steps that are
// not guarded raise: the company queries, reading "Tecelo.INI", the alias
// lookups of a malformed user.reg, the creation of the schema engine; the
// view has then been shown everything found before the error.
UpdatePlan DiscoverInstallation(DiscoveryView& view, DiscoveryDatabases& databases, const Settings& settings,
                                const std::string& archiverRoot, FileSystem& files);

}  // namespace vanta
