/*
 * Builds the advice support gets about a saved failed script that blocks the installation.
 * DescribeBlockingScript reads the file's origin and maps its alias to a database path.
 * ReadBlockingScriptDatabase then needs that path and origin.version: it opens the Firebird
 * database to read VERSAO and the script's last history row, and keeps any failure in
 * databaseError instead of raising. BlockingScriptAdvice turns the filled struct into Windows-1252
 * lines.
 */
#include "schema/blocking_script.h"

#include <exception>

#include "database/firebird_database.h"
#include "database/firebird_statement.h"
#include "installation/lookups.h"
#include "platform/error.h"
#include "platform/regular_file.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "platform/windows_1252_literal.h"
#include "schema/schema_engine.h"
#include "schema/schema_lock.h"
#include "schema/stage_tables.h"

namespace vanta {
namespace {

FailedScriptOrigin ReadOrigin(const std::string& fileName) {
  std::string bytes;
  // An unreadable file counts as empty, so the origin falls back to what the file name gives.
  if (ReadRegularFile(fileName, bytes) != 0) bytes.clear();
  return FindFailedScriptOrigin(SplitScriptLines(bytes), fileName);
}

std::optional<std::string> ReadStoredVersion(FirebirdDatabase& database, FirebirdTransaction& transaction) {
  const StageTableState state = InspectStageTable(database, transaction, VersionStageTable());
  // No table gives nullopt, but a table without a row gives "". VersionLine reports these two
  // cases differently.
  if (state == StageTableState::kAbsent || state == StageTableState::kLeftByCut) return std::nullopt;
  FirebirdStatement query(&database);
  query.SetTransaction(&transaction);
  query.SetSQL("select versao from versao");
  query.ExecQuery();
  std::string version = query.FieldAsString("versao");  // "" when the table has no row
  query.Close();
  // Ends the transaction used for the query without committing it, since only a read was done.
  transaction.Rollback();
  return version;
}

// For example, 0 gives "nenhum comando dele foi gravado", 1 gives the singular, and 3 gives "3
// comandos dele foram gravados".
std::string Statements(int count) {
  if (count <= 0) return "nenhum comando dele foi gravado";
  if (count == 1) return "1 comando dele foi gravado";
  return std::to_string(count) + " comandos dele foram gravados";
}

// "O script 0002 do banco LOJA" (the version may be unknown).
std::string ScriptName(const std::string& version, const std::string& alias) {
  return std::string("O script") + (version.empty() ? "" : " " + version) + " do banco " + alias;
}

std::string HistoryLine(const BlockingScript& script, const std::string& version) {
  const std::string name = ScriptName(version, script.alias);
  if (!script.lastRun) return name + " falhou; VERSAO_HISTORICO não diz quantos comandos dele foram gravados."_cp1252;
  const ScriptRunRecord& run = *script.lastRun;
  // RESULTADO is named only when the outcome differs from kRunFailed, so a plain failure cites
  // just VERSAO_HISTORICO.
  const std::string source =
      run.outcome == kRunFailed ? std::string("VERSAO_HISTORICO") : "VERSAO_HISTORICO, RESULTADO " + run.outcome;
  return name + " falhou: " + Statements(run.statements) + " (" + source + "), o restante não."_cp1252;
}

std::string VersionLine(const BlockingScript& script, const std::string& version) {
  const std::string table = "VERSAO do banco " + script.alias;
  // The checks run in order: no table, then an empty table, then an unknown script version, then a
  // match or a mismatch with the script's version.
  if (!script.storedVersion) return "O banco " + script.alias + " não tem a tabela VERSAO."_cp1252;
  const std::string& stored = *script.storedVersion;
  if (stored.empty()) return "A tabela " + table + " está vazia."_cp1252;
  if (version.empty()) return table + " está em "_cp1252 + stored + ".";
  if (stored == version) {
    return table + " já está em "_cp1252 + stored +
           ": o script que falhou conta como aplicado e não roda de novo."_cp1252;
  }
  return table + " está em "_cp1252 + stored + ", não em "_cp1252 + version +
         ": a próxima atualização rodaria o script "_cp1252 + version + " de novo.";
}

}  // namespace

void ReadBlockingScriptDatabase(BlockingScript& script, const DatabaseLogin& login) {
  FirebirdDatabase database;
  FirebirdTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  database.SetDefaultTransaction(&transaction);
  database.Params() = {"user_name=" + login.user, "password=" + login.password};
  database.SetSQLDialect(1);
  try {
    // Raising here routes a missing path into the catch below, so it is reported like any failure
    // to open.
    if (script.databasePath.empty()) throw Error(ErrorCode::kConfiguration, "alias sem banco de dados");
    database.SetDatabaseName(script.databasePath);
    database.Open();
    script.storedVersion = ReadStoredVersion(database, transaction);
    // A version of "" from the file is passed on as it stands.
    script.lastRun = ScriptHistory(database, transaction).LastRunOf(script.origin.version);
    database.Close();
  } catch (const std::exception& error) {
    script.databaseError = error.what();
    // Cleanup runs in its own try so that a second failure cannot overwrite the first error or
    // escape, which keeps the no-raise promise.
    try {
      if (transaction.InTransaction()) transaction.Rollback();
      database.Close();
    } catch (const std::exception&) {
      // Already reported: the database could not be read.
    }
  }
}

BlockingScript DescribeBlockingScript(const std::string& fileName) {
  BlockingScript script;
  script.fileName = fileName;
  script.origin = ReadOrigin(fileName);
  // This keeps the text from the third character on: "M-LOJA1" gives "LOJA1".
  script.alias = Copy(script.origin.entry, 3, 100);
  // An empty alias leaves databasePath empty, which ReadBlockingScriptDatabase then reports as a
  // configuration error.
  if (!script.alias.empty()) script.databasePath = AliasDatabasePath(script.alias);
  return script;
}

BlockingScript InspectBlockingScript(const std::string& fileName, const DatabaseLogin& login) {
  BlockingScript script = DescribeBlockingScript(fileName);
  ReadBlockingScriptDatabase(script, login);
  return script;
}

std::vector<std::string> AdviceOnBlockingScript(const std::string& fileName) {
  BlockingScript script = DescribeBlockingScript(fileName);
  try {
    const Settings settings = LoadSettings();
    // A failure in LoadSettings is caught below and reported as the database's error, so the
    // advice is still produced.
    ReadBlockingScriptDatabase(script, {settings.firebirdUser, settings.firebirdPassword});
  } catch (const std::exception& error) {
    script.databaseError = error.what();
  }
  return BlockingScriptAdvice(script);
}

std::vector<std::string> BlockingScriptAdvice(const BlockingScript& script) {
  // The file's version comes first, then the version in the history row, and otherwise "" (no
  // version is named).
  const std::string version =
      !script.origin.version.empty() ? script.origin.version : (script.lastRun ? script.lastRun->version : "");
  std::vector<std::string> lines;
  if (script.alias.empty()) {
    lines.push_back("O arquivo " + script.fileName + " não diz de qual banco de dados é o script."_cp1252);
  } else if (!script.databaseError.empty()) {
    lines.push_back("Não foi possível ler o banco de dados "_cp1252 + script.alias + " (" + script.databasePath +
                    "): " + script.databaseError);
    lines.push_back(ScriptName(version, script.alias) +
                    " falhou; não se sabe quantos comandos dele foram gravados."_cp1252);
  } else {
    lines.push_back(HistoryLine(script, version));
    lines.push_back(VersionLine(script, version));
  }
  // This line is added on every branch, so the file to delete is always named.
  lines.push_back("O suporte deve concluir ou desfazer o restante do script" + (version.empty() ? "" : " " + version) +
                  " antes de apagar " + script.fileName + ".");
  return lines;
}

}  // namespace vanta
