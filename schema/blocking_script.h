#pragma once

#include <optional>
#include <string>
#include <vector>

#include "schema/failed_script.h"
#include "schema/script_history.h"

// What support needs to know about a saved failed script that blocks the
// installation: which database and script it is, how far the script got
// (its run in the database's history), what VERSAO holds, and what to do
// before removing the file. Read only: nothing is written to the database
// and no table is created.
namespace vanta {

struct BlockingScript {
  // The saved file's name, and what it says about where it ran.
  std::string fileName;
  FailedScriptOrigin origin;
  // The alias of origin.entry (the entry without its "M-" prefix), and the
  // database the alias names now ("" when the prefix has no such alias).
  std::string alias;
  std::string databasePath;
  // Why the database could not be read; "" when it was read.
  std::string databaseError;
  // VERSAO's value; none without the table (or when it was not read).
  std::optional<std::string> storedVersion;
  // The newest history row of the script (of the newest failed run when the
  // file does not give the version); none without a row or a table.
  std::optional<ScriptRunRecord> lastRun;
};

// The Firebird credentials the database is opened with.
struct DatabaseLogin {
  std::string user;
  std::string password;
};

// What the file `fileName` of the working folder says (read only when it is
// a regular file; an unreadable one gives the origin of its name), with the
// database its alias names through the prefix's aliases. Reads no database.
BlockingScript DescribeBlockingScript(const std::string& fileName);

// Reads VERSAO and the script's history row of `script`'s database. Never
// raises: a database that cannot be opened or read leaves databaseError set.
void ReadBlockingScriptDatabase(BlockingScript& script, const DatabaseLogin& login);

// DescribeBlockingScript, then ReadBlockingScriptDatabase.
BlockingScript InspectBlockingScript(const std::string& fileName, const DatabaseLogin& login);

// The lines of BlockingScriptAdvice for the saved file `fileName`, its
// database read with the Firebird login of the settings (LoadSettings); a
// settings error is reported as the database's. Never raises.
std::vector<std::string> AdviceOnBlockingScript(const std::string& fileName);

// The lines (Windows-1252) that tell support about `script`, e.g.
//   O script 0002 do banco LOJA falhou: 3 comandos dele foram gravados
//   (VERSAO_HISTORICO), o restante não.
//   VERSAO do banco LOJA: 0002, a versão do script que falhou ...
//   O suporte deve concluir ou desfazer o restante do script 0002 antes de
//   apagar SCRIPT_ERRO_DT_....TXT.
// The last line always names the file, also when the database could not be
// read (then a line says so) or the file names no database (then the first
// line says that instead).
std::vector<std::string> BlockingScriptAdvice(const BlockingScript& script);

}  // namespace vanta
