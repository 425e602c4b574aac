#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "installation/run_end.h"
#include "installation/run_report.h"
#include "installation/update_plan.h"
#include "platform/date_time.h"
#include "platform/log_file.h"
#include "platform/process.h"
#include "platform/secret_scrubber.h"
#include "platform/settings.h"

// The record of every run (window, unattended or preview), appended to
// VantaUpdate.log in the installation folder, in UTF-8, one record a line:
//
//   2026-12-13T06:40:01.123-03:00 [4242] inicio versao=1.0.0 modo=sem-janela
//
// the local time with its offset, the process, the kind of record, then
// name=value fields. A value's line breaks (CR LF, LF, CR) become one blank,
// so that a record is one line. The value is then written bare when it holds
// no blank, quote, backslash, "=" or control character; otherwise in double
// quotes, where a backslash, a quote and a tab are written as in C and any
// other control byte as a backslash, "x" and two hex digits: every value
// follows this one rule. Kinds: inicio, instalacao, programa, banco,
// servidor, publicacao, arquivo, instalado, script, previa, mensagem, erro,
// suporte, fim (also for a run that a termination signal ended).
//
// No password is ever passed in, and every record goes through the program's
// scrubber (ProgramSecrets), which knows the settings' passwords and whatever
// the program has learnt since (the unscrambled catalogue password, the FTP
// password once read). Logging never fails the run: a record that
// cannot be written is dropped, and the first failure is reported once.
namespace vanta {

// The log's name in the installation (working) folder.
inline constexpr const char* kRunLogFile = "VantaUpdate.log";

enum class RunMode { kWindow, kUnattended, kPreview };

class RunLog {
 public:
  // Appends to `file` (a host path; normally kRunLogFile in the working
  // folder). `reportFailure`, when set, is called once, with the first
  // failure's Windows-1252 text, the first time a record cannot be written.
  explicit RunLog(std::filesystem::path file, std::function<void(const std::string&)> reportFailure = {});

  // Hides `secret` in every later record (and everywhere else: it is taught
  // to ProgramSecrets()).
  void AddSecret(std::string_view secret);
  // Hides the passwords the settings hold (as stored), the same way.
  void AddSecrets(const Settings& settings);

  void RunStarted(std::string_view programVersion, RunMode mode);
  // One instalacao record (multi-company or store), then one programa record
  // per kind and one banco record per database, in the plan's order.
  void InstallationFound(const UpdatePlan& plan);
  // The update server logged in to:
  //   servidor host=ftp.exemplo.com.br porta=21 tls=sim certificado="CN=..."
  void ServerConnected(std::string_view host, int port, bool tls, std::string_view certificateSubject);
  void FileFetched(std::string_view name, std::uint64_t size, DateTime serverTime, std::chrono::milliseconds duration);
  // `archiver` is empty when the installation failed before the archiver ran.
  void ProgramInstalled(std::string_view program, bool backupMade, const std::optional<ProcessOutcome>& archiver,
                        bool installed);
  // The same, with the archiver's end already put in words.
  void ProgramInstalled(std::string_view program, bool backupMade, std::string_view archiverOutcome, bool installed);
  void ScriptApplied(std::string_view database, std::string_view version, std::chrono::milliseconds duration,
                     bool succeeded);
  // A file brought up to date by a patch, or the patch that could not be
  // used and why (the whole file is fetched then):
  //   remendo nome="Tecelo.rar" remendo="Tecelo.rar.0123456789abcdef.zpatch" tamanho=41234 resultado=aplicado
  //   remendo nome="Tecelo.rar" remendo="..." tamanho=41234 resultado=recusado motivo="..."
  void PatchTried(std::string_view name, std::string_view patchName, std::int64_t patchSize, bool applied,
                  std::string_view reason);
  // The signed publication as the run judged it (release -1: unreadable):
  //   publicacao numero=42 comentario="..." resultado=aceita
  //   publicacao numero=41 comentario="..." resultado=recusada motivo="..."
  void PublicationChecked(std::int64_t release, std::string_view trustedComment, bool accepted,
                          std::string_view reason);
  // One line of what a preview found (update/run_preview.h):
  //   previa texto="Filiais: Tecelo.rar (local ..., servidor ..., 1.234 bytes)"
  void PreviewFound(std::string_view text);
  void MessageShown(std::string_view text);
  void ErrorReported(std::string_view text);
  // What support must know about a saved failed script that blocks the run
  // (schema/blocking_script.h), one record per line:
  //   suporte texto="O script 0002 do banco LOJA falhou: ..."
  void SupportAdvised(std::string_view text);
  // The end of the run, with its outcome and how long it took. A store
  // outside the publication's wave ends with the publication that
  // PublicationChecked recorded:
  //   fim resultado=aguardando frase="Publicação 42 ainda não liberada para esta loja." duracao=0.412s
  void RunEnded(RunOutcome outcome);
  void RunEnded(RunStop stop);
  // The end of a run that a termination signal cuts short:
  //   fim resultado=interrompido sinal="2 (SIGINT)" duracao=3.201s
  // It is the last record: any later one is dropped. May be called from
  // another thread than the run's (platform/termination.h).
  void RunInterrupted(int signal);

  // The report of the run (installation/run_report.h): the log feeds it its
  // start, errors, support's advice, messages and end; the run's events
  // feed it the rest. A run that a signal cuts short is not reported.
  RunReportRecorder& report() { return report_; }
  const RunReportRecorder& report() const { return report_; }

 private:
  void Write(std::string_view kind, const std::string& fields);
  // Write with writeLock_ held.
  void WriteLocked(std::string_view kind, const std::string& fields);

  LogFile file_;
  std::function<void(const std::string&)> reportFailure_;
  bool failureReported_ = false;
  std::mutex writeLock_;      // one record at a time, whatever the thread
  bool interrupted_ = false;  // guarded by writeLock_
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  // The release PublicationChecked recorded last; -1 before.
  std::int64_t release_ = -1;
  RunReportRecorder report_;
};

// The field `name=value` with the value quoted and escaped when it must be
// (Windows-1252 in, Windows-1252 out; the log converts whole lines).
std::string LogField(std::string_view name, std::string_view value);

}  // namespace vanta
