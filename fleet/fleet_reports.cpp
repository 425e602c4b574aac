#include "fleet/fleet_reports.h"

#include <charconv>
#include <map>
#include <memory>
#include <tuple>

#include "publish/wave_reports.h"

namespace vanta {
namespace {

std::optional<std::int64_t> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (failure != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The last run's end of each store (a loose scan of the index on (loja,
// fim)), the row that ended then, the store's highest successfully installed
// release (its rows by the same index) and the newest release of the table
// (the first entry of the index on (publicacao, resultado), from the end).
std::string FleetStatusSql(bool oneStore) {
  return std::string(
             "select a.loja, a.fim, a.resultado, a.publicacao, a.erro,"
             " (select max(s.publicacao) from atualizacoes s where s.loja = a.loja and s.resultado = 'sucesso')"
             " as instalada,"
             " (select max(n.publicacao) from atualizacoes n) as mais_nova"
             " from (select loja, max(fim) as fim from atualizacoes") +
         (oneStore ? " where loja = ?" : "") +
         " group by loja) u"
         " join atualizacoes a on a.loja = u.loja and a.fim = u.fim"
         " order by a.loja, a.id";
}

}  // namespace

std::string SqlTime(UtcTime time) {
  const std::string iso = FormatUtcTime(time);  // 2026-12-13T10:00:00Z
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

FleetStatus ReadFleetStatus(const CatalogueAddress& catalogue, const StoreFilter& filter) {
  std::vector<std::optional<std::string>> params;
  if (filter.loja) params.push_back(*filter.loja);
  const AliasDatabase::Result result =
      ConnectCatalogue(catalogue)->Run(FleetStatusSql(filter.loja.has_value()), params);
  FleetStatus status;
  for (const auto& row : result.rows) {
    StoreStatus store{Text(row[0]), Text(row[1]), Text(row[2]), Number(row[3]), Number(row[5]), Text(row[4])};
    status.newest = Number(row[6]);
    // Rows come by store, then in insertion order: of two runs ending in the
    // same second the later one stands.
    if (!status.stores.empty() && status.stores.back().loja == store.loja) {
      status.stores.back() = std::move(store);
    } else {
      status.stores.push_back(std::move(store));
    }
  }
  if (filter.onlyFailed)
    std::erase_if(status.stores, [](const StoreStatus& store) { return !IsFailedOutcome(store.resultado); });
  return status;
}

std::vector<DailyCount> ReadDailyCounts(const CatalogueAddress& catalogue, UtcTime from, UtcTime to,
                                        const StoreFilter& filter) {
  // Each store's last run of each day (the runs of the days by the index on
  // fim), by day and store, then in insertion order.
  const std::string sql =
      std::string(
          "select date_format(d.dia, '%Y-%m-%d'), a.loja, a.resultado, a.publicacao"
          " from (select loja, date(fim) as dia, max(fim) as fim from atualizacoes where fim >= ? and fim < ?") +
      (filter.loja ? " and loja = ?" : "") +
      " group by loja, date(fim)) d"
      " join atualizacoes a on a.loja = d.loja and a.fim = d.fim"
      " order by d.dia, a.loja, a.id";
  std::vector<std::optional<std::string>> params = {SqlTime(from), SqlTime(to)};
  if (filter.loja) params.push_back(*filter.loja);
  const AliasDatabase::Result result = ConnectCatalogue(catalogue)->Run(sql, params);
  std::map<std::tuple<std::string, std::string, std::optional<std::int64_t>>, int> counts;
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const auto& row = result.rows[i];
    // Of two runs of a store ending in the same second the later inserted
    // stands.
    const bool last = i + 1 == result.rows.size() || result.rows[i + 1][0] != row[0] || result.rows[i + 1][1] != row[1];
    if (last) ++counts[{Text(row[0]), Text(row[2]), Number(row[3])}];
  }
  std::vector<DailyCount> daily;
  for (const auto& [key, lojas] : counts)
    daily.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), lojas});
  return daily;
}

}  // namespace vanta
