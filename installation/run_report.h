#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/date_time.h"

// The report of one run that a store sends to the catalogue's table
// atualizacoes (fleet/atualizacoes.sql), and what gathers it while the run
// goes. Texts are Windows-1252. No password ever reaches a report: the error
// passes through the program's scrubber (platform/secret_scrubber.h).
namespace vanta {

// One row of atualizacoes, by column.
struct RunReport {
  std::string id;                       // relatorio: 32 random hex digits, the report's own identity
  std::string store;                    // loja
  std::string machine;                  // maquina
  std::string folder;                   // pasta: the installation folder
  std::time_t start = 0;                // inicio (seconds since the epoch; written in UTC)
  std::time_t end = 0;                  // fim
  std::string mode;                     // modo: janela, sem-janela
  std::string result;                   // resultado: sucesso, tente-denovo, contactar, bloqueado, aguardando
  int exitStatus = 0;                   // codigo_saida
  std::optional<std::int64_t> release;  // publicacao: the accepted manifest's release
  std::uint64_t bytes = 0;              // bytes fetched
  std::string programs;                 // "Tecelo.exe 2026-12-10 10:00; ..."
  std::string databases;                // "LOJA LUMOFILIAIS 0002; ..."
  std::optional<std::string> error;     // erro: the first error's text
  friend bool operator==(const RunReport&, const RunReport&) = default;
};

// 32 hex digits from the system's random source.
std::string NewReportId();

// "2026-12-13 21:05:09": `t` in UTC, as a DATETIME literal's text.
std::string UtcDateTimeText(std::time_t t);

// Gathers the report of the current run. The run log feeds it (its start, its
// errors and its end) and so do the run's events (update/run_log_events.h).
// Only the run's own thread calls it.
class RunReportRecorder {
 public:
  // A run starts: everything gathered before is forgotten. A preview is
  // never reported.
  void Started(std::string_view mode, bool preview);
  void PublicationAccepted(std::int64_t release);
  void FileFetched(std::uint64_t size);
  // `program` is the executable replaced (a Windows path: only its name is
  // kept); `version` the server's time of its archive, when known.
  void ProgramInstalled(std::string_view program, const std::optional<DateTime>& version);
  void ScriptApplied(std::string_view alias, std::string_view catalogueKey, std::string_view version);
  // An error of the run; only the first one is kept.
  void ErrorSeen(std::string_view text);
  // A message the run showed; the first one stands for the error of a run
  // that failed without reporting one.
  void MessageShown(std::string_view text);
  // The run's result; empty: a run that is not reported (nothing was tried).
  void Ended(std::string_view result);

  // The report of the run that ended, or nothing for a run that did not
  // start, a preview, or a run that is not reported.
  std::optional<RunReport> Finish(const std::string& store, const std::string& machine, const std::string& folder,
                                  int exitStatus) const;

 private:
  bool started_ = false;
  bool preview_ = false;
  std::time_t start_ = 0;
  std::time_t end_ = 0;
  std::string mode_;
  std::string result_;
  std::optional<std::int64_t> release_;
  std::uint64_t bytes_ = 0;
  std::string programs_;
  std::string databases_;
  std::optional<std::string> error_;
  std::optional<std::string> firstMessage_;
};

}  // namespace vanta
