#pragma once

#include <exception>
#include <string>
#include <string_view>

// The line a run without a window ends with when an error stops it early:
// where it happened (the update server, the catalogue, the settings, the
// working folder) and, after "Causa:", the error's own text on one line.
// Texts are Windows-1252. Nothing here raises except for lack of memory.
namespace vanta {

// The update server the run was talking to; empty host when none was set yet.
struct ServerPlace {
  std::string host;
  int port = 0;
  std::string user;
};

// "Falha no servidor de atualização <host>:<port> (usuário <user>). Causa: ..."
std::string ServerEndText(const ServerPlace& server, std::string_view cause);
// "Falha no catálogo (alias Check, servidor <host>:<port>, banco <name>).
// Causa: ...": the alias's parameters as aliases.ini gives them; what it
// lacks is left out.
std::string CatalogueEndText(std::string_view cause);
// "Configuração inválida em <prefix>/system.reg. Causa: ..."
std::string SettingsEndText(std::string_view cause);
// "Falha em um arquivo da pasta <working folder>. Causa: ..."
std::string FileEndText(std::string_view cause);

// The line for `error` raised by the update run, when it is not the
// catalogue's (an AliasDatabaseError, whose line is CatalogueEndText): the
// update server's (a network, protocol or TLS error once the server is set),
// the settings', a file's; any other error's text alone, on one line.
std::string UpdateEndText(const std::exception& error, const ServerPlace& server);

}  // namespace vanta
