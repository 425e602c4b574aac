#include "publish/wave_reports.h"

#include <memory>
#include <optional>

#include "installation/run_result.h"

namespace vanta {
namespace {

constexpr int kMaxFailedPercent = 2;
constexpr std::size_t kMaxFailedStores = 3;

}  // namespace

bool IsFailedOutcome(const std::string& resultado) {
  const std::optional<ReportResult> result = ResultOfWord(resultado);
  return result && IsFailure(*result);
}

WaveReports ReadWaveReports(const CatalogueAddress& catalogue, std::int64_t release) {
  // Each store's latest report of the release (its reports found by the
  // index on (publicacao, resultado)), then the row of that report.
  const std::string sql =
      "select a.loja, a.resultado from"
      " (select loja, max(fim) as fim from atualizacoes"
      "  where publicacao = ? and resultado <> 'aguardando' group by loja) u"
      " join atualizacoes a on a.loja = u.loja and a.fim = u.fim"
      " where a.publicacao = ? and a.resultado <> 'aguardando' order by a.loja, a.id";
  const std::string number = std::to_string(release);
  const AliasDatabase::Result result = ConnectCatalogue(catalogue)->Run(sql, {number, number});
  WaveReports wave;
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const std::string loja = result.rows[i][0].value_or("");
    // Of two reports ending in the same second the later inserted stands.
    const bool last = i + 1 == result.rows.size() || result.rows[i + 1][0].value_or("") != loja;
    if (!last) continue;
    ++wave.reporting;
    if (IsFailedOutcome(result.rows[i][1].value_or(""))) wave.failed.push_back(loja);
  }
  return wave;
}

bool WaveMayGrow(const WaveReports& wave) {
  const std::size_t failed = wave.failed.size();
  return wave.reporting > 0 && failed * 100 < static_cast<std::size_t>(wave.reporting) * kMaxFailedPercent &&
         failed < kMaxFailedStores;
}

}  // namespace vanta
