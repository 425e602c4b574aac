/*
 * Writes the run log's records. Each public method builds name=value fields with LogField. Write
 * takes the lock, and WriteLocked then stamps the line with the local time and the process id,
 * scrubs secrets from the whole line, converts it from Windows-1252 to UTF-8 and appends it. The
 * end-of-run methods take their result words through EndOf so that the log and the report agree,
 * and several methods also feed the RunReportRecorder. RunInterrupted writes a last record under
 * the same lock and sets a flag that makes Write drop every later record.
 */
#include "installation/run_log.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/strings.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

namespace vanta {
namespace {

// An empty value is quoted so that a field never ends bare as name=. Any byte at or below the
// blank (control bytes included), DEL, a quote, a backslash or an equals sign forces quotes, which
// keeps a record splittable on blanks and on each field's first equals sign. Bytes from 0x80 up,
// such as Windows-1252 accented letters, stay bare.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || c == '"' || c == '\\' || c == '=' || byte == 0x7F) return true;
  }
  return false;
}

// A backslash, a quote and a tab are escaped as in C, and every other control byte or DEL as
// backslash, x and two upper-case hex digits. For example, byte 0x01 becomes \x01 and the text a"b
// becomes "a\"b". Bytes from 0x80 up pass unchanged.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < ' ' || byte == 0x7F) {
          char hex[5];
          // hex holds four characters plus the terminator; byte is unsigned, so %02X always gives
          // exactly two digits.
          std::snprintf(hex, sizeof hex, "\\x%02X", byte);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The local time now, to the millisecond, with the offset from UTC:
// 2026-12-13T06:40:01.123-03:00.
std::string LocalTimestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the current second, taken from the same instant as the seconds so that
  // the two agree.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32], offset[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(offset, sizeof offset, "%z", &local);  // -0300
  char text[64];
  // %z gives -0300; printing its first three characters and then the two after them inserts the
  // colon, so -03 and 00 give -03:00.
  std::snprintf(text, sizeof text, "%s.%03d%.3s:%.2s", date, static_cast<int>(millis), offset, offset + 3);
  return text;
}

// Milliseconds are printed as seconds with three decimals: 412 ms gives 0.412s and 3201 ms gives
// 3.201s.
std::string Seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fs", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

const char* YesNo(bool value) { return value ? "sim" : "nao"; }

// These words go both into the log's modo field and into the report's mode, through RunStarted.
const char* ModeName(RunMode mode) {
  switch (mode) {
    case RunMode::kWindow:
      return "janela";
    case RunMode::kUnattended:
      return "sem-janela";
    case RunMode::kPreview:
      return "previa";
  }
  return "?";
}

// What the report writes for a run that ended as `end`: empty for a run
// that is not reported.
const char* ReportedResult(const RunEnd& end) { return end.result ? ResultWord(*end.result) : ""; }

// Indexed by the plan's program kind; any index outside 0 to kProgramKindCount-1 gives ?.
const char* ProgramKindName(int kind) {
  static const char* const names[kProgramKindCount] = {"multiempresa", "matriz", "filiais", "fabrica", "folha"};
  return kind >= 0 && kind < kProgramKindCount ? names[kind] : "?";
}

const char* DatabaseKindName(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kHeadOffice:
      return "matriz";
    case DatabaseKind::kBranch:
      return "filial";
    case DatabaseKind::kFactory:
      return "fabrica";
    case DatabaseKind::kPayroll:
      return "folha";
  }
  return "?";
}

// Goes through EndOf so that the fim record's resultado for an outcome is the same word the report
// gets. EndOf gives a result for every outcome, so this text is never empty.
const char* OutcomeName(RunOutcome outcome) { return ReportedResult(EndOf(outcome)); }

// A stop is logged under its own word, which the report does not use; the report takes EndOf's
// result instead (see RunEnded).
const char* StopName(RunStop stop) {
  switch (stop) {
    case RunStop::kNotConfirmed:
      return "nao-confirmada";
    case RunStop::kBlockedByScript:
      return "bloqueada-por-script";
    case RunStop::kAlreadyRunning:
      return "ja-em-andamento";
    case RunStop::kDiscoveryStopped:
      return "descoberta-interrompida";
    case RunStop::kBadConfiguration:
      return "configuracao-invalida";
    case RunStop::kClosedWithoutUpdate:
      return "fechada-sem-atualizar";
    case RunStop::kPreviewDone:
      return "previa-concluida";
  }
  return "?";
}

// "2 (SIGINT)": a signal's number and name.
std::string SignalText(int signal) {
  // sigabbrev_np gives the name without its SIG prefix, or null for a number it does not know; in
  // that case only the number is written.
  const char* name = ::sigabbrev_np(signal);
  return std::to_string(signal) + (name != nullptr ? " (SIG" + std::string(name) + ")" : std::string());
}

// An empty outcome means the archiver never ran. Otherwise the words tell how its process ended:
// exit status 2 gives saiu-com-2 and signal 9 gives sinal-9.
std::string ArchiverStatus(const std::optional<ProcessOutcome>& archiver) {
  if (!archiver) return "nao-executado";
  switch (archiver->end) {
    case ProcessOutcome::End::kNotStarted:
      return "nao-iniciado";
    case ProcessOutcome::End::kExited:
      return "saiu-com-" + std::to_string(archiver->exitStatus);
    case ProcessOutcome::End::kKilledBySignal:
      return "sinal-" + std::to_string(archiver->signal);
    case ProcessOutcome::End::kTimedOut:
      return "tempo-esgotado";
  }
  return "?";
}

}  // namespace

std::string LogField(std::string_view name, std::string_view value) {
  // The value is first made one line by OneLine and only then checked for quoting. The name is
  // written as given and never quoted.
  const std::string line = OneLine(value);
  return std::string(name) + "=" + (NeedsQuotes(line) ? Quoted(line) : line);
}

RunLog::RunLog(std::filesystem::path file, std::function<void(const std::string&)> reportFailure)
    : file_(std::move(file)), reportFailure_(std::move(reportFailure)) {}

void RunLog::AddSecret(std::string_view secret) { ProgramSecrets().AddSecret(secret); }

void RunLog::AddSecrets(const Settings& settings) {
  ProgramSecrets().AddSecret(settings.multiCompanyPassword);
  ProgramSecrets().AddSecret(settings.firebirdPassword);
  // The catalogue password is optional in the settings and is taught only when present.
  if (settings.cataloguePassword) ProgramSecrets().AddSecret(*settings.cataloguePassword);
}

void RunLog::Write(std::string_view kind, const std::string& fields) {
  std::lock_guard<std::mutex> guard(writeLock_);
  // Checking interrupted_ under the lock means a record that races with RunInterrupted is either
  // written before the interrupted fim record or dropped, never written after it.
  if (!interrupted_) WriteLocked(kind, fields);
}

void RunLog::WriteLocked(std::string_view kind, const std::string& fields) {
  // The process id lets records from two copies that append to the same log be told apart.
  std::string line = LocalTimestamp() + " [" + std::to_string(::getpid()) + "] " + std::string(kind);
  if (!fields.empty()) line += " " + fields;
  // Every record passes the scrubber whole: a secret is hidden wherever it is.
  const std::string text = Utf8FromCp1252(WithoutSecrets(line));
  // A successful append returns. After the first failure, every later failure is dropped silently,
  // so reportFailure_ is called at most once.
  if (file_.Append(text) || failureReported_) return;
  // The flag is set before the callback, so a callback that throws still leaves the failure
  // reported only once.
  failureReported_ = true;
  if (!reportFailure_) return;
  try {
    // The text is built in Windows-1252, which is what the callback receives, and the log file's
    // last error is appended to it.
    reportFailure_("Não foi possível gravar o registro da execução ("_cp1252 + file_.LastError() + ").");
  } catch (...) {
    // Reporting is best effort too: the run goes on.
  }
}

void RunLog::RunStarted(std::string_view programVersion, RunMode mode) {
  // The start time is reset here, so every fim duration is measured from RunStarted, not from
  // construction.
  started_ = std::chrono::steady_clock::now();
  Write("inicio", LogField("versao", programVersion) + " " + LogField("modo", ModeName(mode)));
  // Starting the report clears whatever it gathered before; a preview is flagged so that Finish
  // never reports it.
  report_.Started(ModeName(mode), mode == RunMode::kPreview);
}

void RunLog::InstallationFound(const UpdatePlan& plan) {
  Write("instalacao", LogField("tipo", plan.multiCompany ? "multiempresa" : "loja") + " " +
                          LogField("pasta-arquivador", plan.archiverRoot) + " " +
                          LogField("descoberta-completa", YesNo(plan.ready)));
  // Every program kind gets a record, including those not updated; the file name is added only
  // when the plan has one.
  for (int kind = 0; kind < kProgramKindCount; ++kind) {
    const ProgramPlan& program = plan.programs[kind];
    std::string fields = LogField("tipo", ProgramKindName(kind)) + " " + LogField("atualiza", YesNo(program.update));
    if (!program.program.empty()) fields += " " + LogField("arquivo", program.program);
    Write("programa", fields);
  }
  for (const DatabasePlan& database : plan.databases) {
    Write("banco", LogField("alias", database.alias) + " " + LogField("arquivo", database.file) + " " +
                       LogField("tipo", DatabaseKindName(database.kind)) + " " +
                       LogField("marcado", YesNo(database.ticked)));
  }
}

void RunLog::ServerConnected(std::string_view host, int port, bool tls, std::string_view certificateSubject) {
  std::string fields =
      LogField("host", host) + " " + LogField("porta", std::to_string(port)) + " " + LogField("tls", YesNo(tls));
  // The certificate field appears only for a TLS connection.
  if (tls) fields += " " + LogField("certificado", certificateSubject);
  Write("servidor", fields);
}

void RunLog::FileFetched(std::string_view name, std::uint64_t size, DateTime serverTime,
                         std::chrono::milliseconds duration) {
  Write("arquivo", LogField("nome", name) + " " + LogField("tamanho", std::to_string(size)) + " " +
                       LogField("hora-servidor", FormatDateTime("yyyy-mm-dd'T'hh:nn:ss", serverTime)) + " " +
                       LogField("duracao", Seconds(duration)));
}

void RunLog::ProgramInstalled(std::string_view program, bool backupMade, const std::optional<ProcessOutcome>& archiver,
                              bool installed) {
  Write("instalado", LogField("programa", program) + " " + LogField("copia", YesNo(backupMade)) + " " +
                         LogField("arquivador", ArchiverStatus(archiver)) + " " +
                         LogField("resultado", installed ? "instalado" : "falhou"));
}

void RunLog::ProgramInstalled(std::string_view program, bool backupMade, std::string_view archiverOutcome,
                              bool installed) {
  // Same record as the other overload; an empty outcome text is written as nao-executado, as an
  // empty optional is there.
  Write("instalado", LogField("programa", program) + " " + LogField("copia", YesNo(backupMade)) + " " +
                         LogField("arquivador", archiverOutcome.empty() ? "nao-executado" : archiverOutcome) + " " +
                         LogField("resultado", installed ? "instalado" : "falhou"));
}

void RunLog::ScriptApplied(std::string_view database, std::string_view version, std::chrono::milliseconds duration,
                           bool succeeded) {
  Write("script", LogField("banco", database) + " " + LogField("versao", version) + " " +
                      LogField("duracao", Seconds(duration)) + " " +
                      LogField("resultado", succeeded ? "aplicado" : "falhou"));
}

void RunLog::PreviewFound(std::string_view text) { Write("previa", LogField("texto", text)); }

void RunLog::MessageShown(std::string_view text) {
  Write("mensagem", LogField("texto", text));
  // Messages also feed the report, where the first one stands in for the error of a failed run
  // that reported none.
  report_.MessageShown(text);
}

void RunLog::PublicationChecked(std::int64_t release, std::string_view trustedComment, bool accepted,
                                std::string_view reason) {
  // Kept so that a waiting run's fim record can name this publication; a negative release is
  // logged as ?.
  release_ = release;
  std::string fields = LogField("numero", release < 0 ? std::string("?") : std::to_string(release)) + " " +
                       LogField("comentario", trustedComment) + " " +
                       LogField("resultado", accepted ? "aceita" : "recusada");
  // The reason is written only for a refused publication.
  if (!accepted) fields += " " + LogField("motivo", reason);
  Write("publicacao", fields);
}

void RunLog::PatchTried(std::string_view name, std::string_view patchName, std::int64_t patchSize, bool applied,
                        std::string_view reason) {
  std::string fields = LogField("nome", name) + " " + LogField("remendo", patchName) + " " +
                       LogField("tamanho", std::to_string(patchSize)) + " " +
                       LogField("resultado", applied ? "aplicado" : "recusado");
  // The reason is written only for a refused patch.
  if (!applied) fields += " " + LogField("motivo", reason);
  Write("remendo", fields);
}

void RunLog::ErrorReported(std::string_view text) {
  Write("erro", LogField("texto", text));
  report_.ErrorSeen(text);
}

void RunLog::SupportAdvised(std::string_view text) {
  Write("suporte", LogField("texto", text));
  // Support's advice counts as an error in the report, but the report keeps only the first error
  // it sees.
  report_.ErrorSeen(text);
}

void RunLog::RunEnded(RunOutcome outcome) {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  // A waiting run's sentence uses the release PublicationChecked recorded last; release_ is still
  // -1 when no publication was checked.
  const std::string sentence = outcome == RunOutcome::kWaiting ? WaitingSentence(release_) : OutcomeSentence(outcome);
  Write("fim", LogField("resultado", OutcomeName(outcome)) + " " + LogField("frase", sentence) + " " +
                   LogField("duracao", Seconds(took)));
  // The log and the report get the same result word, taken from EndOf.
  report_.Ended(OutcomeName(outcome));
}

void RunLog::RunEnded(RunStop stop) {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  Write("fim", LogField("resultado", StopName(stop)) + " " + LogField("duracao", Seconds(took)));
  // The report gets EndOf's result, not the stop's own word. For a stop that is not reported, this
  // is the empty text, so Finish returns nothing.
  report_.Ended(ReportedResult(EndOf(stop)));
}

void RunLog::RunInterrupted(int signal) {
  // The duration is measured before waiting for the lock, so the time spent behind a record in
  // progress is not counted.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  std::lock_guard<std::mutex> guard(writeLock_);
  // A second signal writes nothing, so only one interrupted fim record is ever written.
  if (interrupted_) return;
  WriteLocked("fim", LogField("resultado", "interrompido") + " " + LogField("sinal", SignalText(signal)) + " " +
                         LogField("duracao", Seconds(took)));
  // Set after the record, because WriteLocked does not look at the flag; from here on Write drops
  // every record. The report is not told of the interruption.
  interrupted_ = true;
}

}  // namespace vanta
