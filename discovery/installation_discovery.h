#pragma once

#include <string>

#include "discovery/discovery_view.h"
#include "platform/file_system.h"
#include "platform/settings.h"
#include "database/alias_database.h"

// Installation discovery: what the main window finds out when it is first
// shown, once the user has confirmed that every program is closed. It tells a
// multi-company installation from a single-store one, reads the companies of
// the multi-company and payroll databases, checks that each company's program
// exists, opens each company database to tell its kind, and leaves the result
// in the window: green status labels for the programs to update, ticked
// aliases in the four database lists. The first problem stops it with a
// message, after which the close timer ends the program.
namespace vanta {

// The main window's own databases: Database1, opened by alias on the
// multi-company databases (database name "SISMULT", the multi-company user
// and password of the settings), and Query1 on it. The main window owns one;
// after a multi-company discovery Database1 stays connected.
struct MainWindowData {
  explicit MainWindowData(const Settings& settings);
  MainWindowData(const MainWindowData&) = delete;
  MainWindowData& operator=(const MainWindowData&) = delete;

  AliasDatabase Database1;
  AliasQuery Query1;
};

// The messages of discovery (Windows-1252).
inline constexpr const char* kArchiverMissingMessage =
    "Favor fazer a instala\xE7\xE3o do Winrar Primeiro. Voce ser\xE1 redirecionado para o download.";
inline constexpr const char* kGrupexMissingMessage =
    "Quando h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que estar junto com o arquivo "
    "\"Grupex.exe\". Verifique";
inline constexpr const char* kNoMultiCompanyCompaniesMessage =
    "N\xE3o encontrado empresas no mult-empresa para atualizar.";
inline constexpr const char* kNoPayrollCompaniesMessage =
    "N\xE3o encontrado empresas no mult-folha para atualizar.";
inline constexpr const char* kStoreFilesMissingMessage =
    "Quando n\xE3o h\xE1 mult-empresa instalado a atualiza\xE7\xE3o tem que estar junto com o sistema "
    "da loja \"Tecelo.exe\" e com o arquivo \"Tecelo.INI\". Verifique";
inline constexpr const char* kCatalogueDownMessage = "Conex\xE3o com o MYSQL da internet n\xE3o localizado.";
inline constexpr const char* kWillBeUpdated = " - Ser\xE1 atualizado";
inline constexpr const char* kNotFound = "N\xE3o encontrado";
inline constexpr const char* kReadyHint = "Clique em Atualizar agora ou pressione <ENTER>.";

// "Arquivo <path> não encontrado para fazer atualização."
std::string ProgramMissingMessage(const std::string& path);
// "Alias <alias> do BDE não encontrado."
std::string AliasNotFoundMessage(const std::string& alias);
// "Alias <alias> encontrado, mas arquivo apontado por ele <file> não foi
// encontrado ou inválido."
std::string DatabaseInvalidMessage(const std::string& alias, const std::string& file);

// Discovery, from the archiver test on (the archiver's folder is the view's
// WinrarRoot, looked up before the confirmation gate). Every stop shows its
// message and starts Timer2; the normal end sets the ready hint and focuses
// Button1. Program files, "online.cfg" and "Tecelo.INI" are tested through
// `files`, relative to the working folder. Raises (ending the show handler
// through the default error report) what the steps that are not guarded
// raise: the company queries, reading "Tecelo.INI", the alias lookups of a
// malformed user.reg, the creation of the wait window.
void DiscoverInstallation(DiscoveryView& view, MainWindowData& data, const Settings& settings,
                          FileSystem& files = RealFileSystem());

}  // namespace vanta
