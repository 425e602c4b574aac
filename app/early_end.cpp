/*
 * Builds the single line a windowless run ends with after an early error. Each of the four place
 * texts is a place phrase (update server, catalogue alias with its parameters, settings file under
 * the prefix, working folder) joined by WithCause to ". Causa: " and the cause flattened by
 * OneLine. UpdateEndText chooses the place from the error's code. It prefers the server whenever
 * the error came from the server or network and a host is known.
 */
#include "app/early_end.h"

#include <filesystem>
#include <system_error>

#include "ftp/network_errors.h"
#include "platform/aliases.h"
#include "platform/error.h"
#include "platform/host_path.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

constexpr const char* kCatalogueAlias = "Check";

// The cause goes through OneLine so a multi-line error text still fits on the single end line,
// after the place.
std::string WithCause(const std::string& place, std::string_view cause) { return place + ". Causa: " + OneLine(cause); }

// ", servidor 127.0.0.1:3306, banco sistema_my": what the catalogue alias
// names; empty when it cannot be read.
std::string CatalogueParams() {
  // Any std::exception while reading the alias gives empty text, so the catalogue line still names
  // the alias and building it never fails over a bad alias.
  try {
    const std::vector<std::string> params = GetAliasParams(kCatalogueAlias);
    const std::string host = Trim(ParamValue(params, "SERVER NAME"));
    const std::string port = Trim(ParamValue(params, "PORT"));
    const std::string socket = Trim(ParamValue(params, "SOCKET"));
    const std::string database = Trim(ParamValue(params, "DATABASE NAME"));
    std::string text;
    // The port is written only after a host, so a port without a host is dropped; host "db" with
    // port "3050" gives ", servidor db:3050".
    if (!host.empty()) text += ", servidor " + host + (port.empty() ? "" : ":" + port);
    if (!socket.empty()) text += ", socket " + socket;
    if (!database.empty()) text += ", banco " + database;
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string ServerEndText(const ServerPlace& server, std::string_view cause) {
  return WithCause("Falha no servidor de atualização "_cp1252 + server.host + ":" + std::to_string(server.port) +
                       " (usuário "_cp1252 + server.user + ")",
                   cause);
}

std::string CatalogueEndText(std::string_view cause) {
  return WithCause("Falha no catálogo (alias "_cp1252 + std::string(kCatalogueAlias) + CatalogueParams() + ")", cause);
}

std::string SettingsEndText(std::string_view cause) {
  return WithCause("Configuração inválida em "_cp1252 + ProgramName(Prefix() / "system.reg"), cause);
}

std::string FileEndText(std::string_view cause) {
  // With the error_code overload, a failing current_path gives an empty path instead of throwing.
  std::error_code ignored;
  return WithCause("Falha em um arquivo da pasta " + ProgramName(std::filesystem::current_path(ignored)), cause);
}

std::string UpdateEndText(const std::exception& error, const ServerPlace& server) {
  const ErrorCode code = CodeOf(error);
  // The server test runs before the switch, so a server or network code with an empty host falls
  // to the default and gives only the error's text.
  if (FromServerOrNetwork(code) && !server.host.empty()) return ServerEndText(server, error.what());
  switch (code) {
    case ErrorCode::kConfiguration:
      return SettingsEndText(error.what());
    case ErrorCode::kFileSystem:
      return FileEndText(error.what());
    default:
      return OneLine(error.what());
  }
}

}  // namespace vanta
