/*
 * Builds the fleet page as one UTF-8 string: a summary line, two stacked-bar SVG charts of the
 * daily counts, and the stores' table. FleetPage calls Chart twice over the same counts, once
 * keyed by outcome word and once by release number. Each chart folds the counts into per-day maps
 * (CountsBy), scales every bar to the busiest charted day, then draws the axis, the bars and a
 * legend. A chart's series order fixes both the stacking order from the bottom and the legend
 * order. Windows-1252 texts from the reports pass through Escaped, which converts and then
 * escapes; the page's own literals are already UTF-8.
 */
#include "fleet/html_page.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "installation/run_result.h"
#include "platform/text_encoding.h"
#include "platform/windows_1252_literal.h"

// The page is UTF-8: its own texts are written here as UTF-8 literals, the
// reports' Windows-1252 texts are converted before they are escaped.
namespace vanta {
namespace {

// The chart's geometry, in pixels.
constexpr int kChartWidth = 760;
// The plot spans x from 44 to 748 (704 px wide) and y from 12 to 162; day labels and the legend
// sit below it.
constexpr int kPlotLeft = 44;
constexpr int kPlotTop = 12;
constexpr int kPlotHeight = 150;
constexpr int kPlotRight = 12;
// Legend entries sit (760 - 44) / 150 = 4 to a row, each row 18 px high.
constexpr int kLegendRowHeight = 18;
constexpr int kLegendColumnWidth = 150;

// Rows of class falha (failed stores) get a pink background, td.n right-aligns numeric cells, and
// only the last column (the error) may wrap.
constexpr const char* kStyle =
    "body{font-family:'DejaVu Sans',sans-serif;font-size:13px;color:#212121;background:#fff;margin:16px}"
    "h1{font-size:20px;margin:0 0 4px}h2{font-size:15px;margin:18px 0 6px}"
    "p.resumo{margin:0 0 8px;color:#424242}"
    "table{border-collapse:collapse}th,td{border:1px solid #bdbdbd;padding:3px 8px;text-align:left;"
    "vertical-align:top;white-space:nowrap}td:last-child{white-space:normal}th{background:#eeeeee}td.n{text-align:"
    "right}tr.falha td{background:#ffebee}"
    "svg text{font-family:'DejaVu Sans',sans-serif;font-size:11px;fill:#424242}";

// A stacked part of the bars: its key in the counts, its legend and colour.
struct Series {
  // Matched against resultado in the outcome chart, or against ReleaseKey(publicacao) in the
  // release chart.
  std::string key;
  std::string label;  // UTF-8, not yet escaped
  std::string colour;
};

// Count per day and series key.
using DayCounts = std::map<std::string, std::map<std::string, int>>;

std::string Utf8(const std::string& cp1252) { return Utf8FromCp1252(cp1252); }

// The conversion must come first: EscapeHtml works on UTF-8 bytes.
std::string Escaped(const std::string& cp1252) { return EscapeHtml(Utf8(cp1252)); }

// A missing release maps to the empty key, so all release-less counts share one series that no
// number can collide with.
std::string ReleaseKey(std::optional<std::int64_t> release) { return release ? std::to_string(*release) : ""; }

// Returns `days` midnights, oldest first, ending with now's day; e.g. 3 days at 2026-12-13 10:00
// give the 11th, 12th and 13th.
std::vector<UtcTime> ChartDays(UtcTime now, int days) {
  const auto today = std::chrono::floor<std::chrono::days>(now);
  std::vector<UtcTime> result;
  for (int i = days - 1; i >= 0; --i) result.push_back(today - std::chrono::days(i));
  return result;
}

// The first ten characters of SqlTime, "2026-12-13", the same form as DailyCount::dia, so chart
// days can look up their counts.
std::string DayKey(UtcTime day) { return SqlTime(day).substr(0, 10); }

// "13/12" of a day.
std::string DayLabel(UtcTime day) {
  const std::string key = DayKey(day);
  // "2026-12-13" gives day "13" and month "12", hence "13/12".
  return key.substr(8, 2) + "/" + key.substr(5, 2);
}

std::string Decimal(double value) {
  char text[32];
  // Bar positions and widths are fractional, so they are written with one decimal.
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }
std::string Quoted(int value) { return Quoted(std::to_string(value)); }

std::string Line(int x1, int y1, int x2, int y2, const char* colour) {
  return "<line x1=" + Quoted(x1) + " y1=" + Quoted(y1) + " x2=" + Quoted(x2) + " y2=" + Quoted(y2) +
         " stroke=" + Quoted(colour) + "/>";
}

// A text at (x, y); `anchor` "start", "middle" or "end"; `text` escaped.
std::string Text(const std::string& x, int y, const char* anchor, const std::string& escaped) {
  return "<text x=" + Quoted(x) + " y=" + Quoted(y) + " text-anchor=" + Quoted(anchor) + ">" + escaped + "</text>";
}

// The colour of a result's series: green to red as the store needs more help.
const char* ResultColour(ReportResult result) {
  switch (result) {
    case ReportResult::kSuccess:
      return "#2e7d32";
    case ReportResult::kWaiting:
      return "#9e9e9e";
    case ReportResult::kRetry:
      return "#f9a825";
    case ReportResult::kContact:
      return "#ef6c00";
    case ReportResult::kBlocked:
      return "#c62828";
  }
  // Reached only for values outside the listed cases; it is the same purple that OutcomeSeries
  // gives unknown outcome words.
  return "#6a1b9a";
}

// Every known result comes first, in AllReportResults order, whether or not it occurs (Legend
// hides the absent ones). Each outcome word in the counts that matches no known word is appended
// once, in purple, with its label converted to UTF-8.
std::vector<Series> OutcomeSeries(const std::vector<DailyCount>& counts) {
  std::vector<Series> series;
  for (const ReportResult result : AllReportResults()) {
    const std::string word = ResultWord(result);
    series.push_back({word, word, ResultColour(result)});
  }
  for (const DailyCount& count : counts) {
    const bool listed =
        std::any_of(series.begin(), series.end(), [&](const Series& s) { return s.key == count.resultado; });
    if (!listed) series.push_back({count.resultado, Utf8(count.resultado), "#6a1b9a"});
  }
  return series;
}

// The distinct releases sorted ascending; nullopt sorts first, so the grey "sem publicação" part
// sits at the bottom of each stack. Colours follow the sorted index and cycle after eight,
// counting the null entry: for {none, 5, 7}, release 5 takes palette[1] and 7 takes palette[2].
std::vector<Series> ReleaseSeries(const std::vector<DailyCount>& counts) {
  static const std::vector<std::string> palette = {"#1565c0", "#00838f", "#ad1457", "#558b2f",
                                                   "#4e342e", "#ff8f00", "#37474f", "#6a1b9a"};
  std::vector<std::optional<std::int64_t>> releases;
  for (const DailyCount& count : counts) releases.push_back(count.publicacao);
  std::sort(releases.begin(), releases.end());
  releases.erase(std::unique(releases.begin(), releases.end()), releases.end());
  std::vector<Series> series;
  for (std::size_t i = 0; i < releases.size(); ++i) {
    const std::string label = releases[i] ? "publicação " + std::to_string(*releases[i]) : "sem publicação";
    series.push_back({ReleaseKey(releases[i]), label, releases[i] ? palette[i % palette.size()] : "#bdbdbd"});
  }
  return series;
}

// Rows that share a key add up: in the outcome chart, one day's rows for the same outcome but
// different releases give a single sum.
DayCounts CountsBy(const std::vector<DailyCount>& counts, bool byOutcome) {
  DayCounts result;
  for (const DailyCount& count : counts)
    result[count.dia][byOutcome ? count.resultado : ReleaseKey(count.publicacao)] += count.lojas;
  return result;
}

// Zero for a day without runs, since such days have no rows.
int DayTotal(const DayCounts& counts, const std::string& day) {
  const auto found = counts.find(day);
  if (found == counts.end()) return 0;
  int total = 0;
  for (const auto& [key, lojas] : found->second) total += lojas;
  return total;
}

// Grid lines at 0, half and the top. unique drops the repeat when highest is 1 ({0, 0, 1} becomes
// {0, 1}). y = 162 - 150 * value / highest, e.g. highest 10 and value 5 give y 87. The halfway
// value is rounded down, e.g. 3 for highest 7.
std::string Axis(int highest) {
  std::vector<int> values = {0, highest / 2, highest};
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::string svg;
  for (const int value : values) {
    const int y = kPlotTop + kPlotHeight - kPlotHeight * value / highest;
    svg += Line(kPlotLeft, y, kChartWidth - kPlotRight, y, "#e0e0e0") +
           Text(std::to_string(kPlotLeft - 6), y + 4, "end", std::to_string(value));
  }
  return svg;
}

std::string Bars(const std::vector<UtcTime>& days, const DayCounts& counts, const std::vector<Series>& series,
                 int highest) {
  // Pixels per day: 704 / 14 ≈ 50.3 at 14 days. A bar fills 70% of its slot, starting 15% in, so
  // the label at x + 0.35 * slot stands under its centre.
  const double slot = static_cast<double>(kChartWidth - kPlotLeft - kPlotRight) / static_cast<double>(days.size());
  std::string svg;
  for (std::size_t d = 0; d < days.size(); ++d) {
    const std::string day = DayKey(days[d]);
    const double x = kPlotLeft + slot * static_cast<double>(d) + slot * 0.15;
    int below = 0;
    const auto found = counts.find(day);
    for (const Series& part : series) {
      const int lojas = found == counts.end() || !found->second.contains(part.key) ? 0 : found->second.at(part.key);
      if (lojas == 0) continue;
      // Both edges come from running totals, so each part's top is exactly the next part's bottom.
      // With highest 10, below 4 and lojas 3: top 57, bottom 102, height 45.
      const int top = kPlotTop + kPlotHeight - kPlotHeight * (below + lojas) / highest;
      const int bottom = kPlotTop + kPlotHeight - kPlotHeight * below / highest;
      // The label is already UTF-8, so it is only escaped here.
      svg += "<rect x=" + Quoted(Decimal(x)) + " y=" + Quoted(top) + " width=" + Quoted(Decimal(slot * 0.7)) +
             " height=" + Quoted(bottom - top) + " fill=" + Quoted(part.colour) + "><title>" + DayLabel(days[d]) + " " +
             EscapeHtml(part.label) + ": " + std::to_string(lojas) + " lojas</title></rect>";
      below += lojas;
    }
    svg += Text(Decimal(x + slot * 0.35), kPlotTop + kPlotHeight + 16, "middle", DayLabel(days[d]));
  }
  return svg;
}

// A series is listed when any day of the counts has it, including days outside the charted range.
std::string Legend(const std::vector<Series>& series, const DayCounts& counts, int top) {
  std::string svg;
  int shown = 0;
  const int perRow = (kChartWidth - kPlotLeft) / kLegendColumnWidth;
  for (const Series& part : series) {
    const bool present =
        std::any_of(counts.begin(), counts.end(), [&](const auto& day) { return day.second.contains(part.key); });
    if (!present) continue;
    // With 4 entries a row, the fifth entry goes to column 0 of row 1.
    const int x = kPlotLeft + (shown % perRow) * kLegendColumnWidth;
    const int y = top + (shown / perRow) * kLegendRowHeight;
    svg += "<rect x=" + Quoted(x) + " y=" + Quoted(y) + " width=\"12\" height=\"12\" fill=" + Quoted(part.colour) +
           "/>" + Text(std::to_string(x + 17), y + 10, "start", EscapeHtml(part.label));
    ++shown;
  }
  return svg;
}

// highest starts at 1, so a chart with no runs still scales without dividing by zero. Legend rows
// are reserved for every series, including ones the legend skips: 6 series take 2 rows, so height
// = 12 + 150 + 30 + 36 = 228.
std::string Chart(const FleetPageContent& content, const std::vector<Series>& series, bool byOutcome) {
  const std::vector<UtcTime> days = ChartDays(content.now, content.days);
  const DayCounts counts = CountsBy(content.counts, byOutcome);
  int highest = 1;
  for (const UtcTime day : days) highest = std::max(highest, DayTotal(counts, DayKey(day)));
  const int legendTop = kPlotTop + kPlotHeight + 30;
  const int perRow = (kChartWidth - kPlotLeft) / kLegendColumnWidth;
  const int legendRows = std::max<int>(1, (static_cast<int>(series.size()) + perRow - 1) / perRow);
  const int height = legendTop + legendRows * kLegendRowHeight;
  const std::string size = std::to_string(kChartWidth) + " " + std::to_string(height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=" + Quoted(kChartWidth) + " height=" + Quoted(height) +
         " viewBox=" + Quoted("0 0 " + size) + ">" + Axis(highest) +
         Line(kPlotLeft, kPlotTop + kPlotHeight, kChartWidth - kPlotRight, kPlotTop + kPlotHeight, "#757575") +
         Bars(days, counts, series, highest) + Legend(series, counts, legendTop) + "</svg>\n";
}

// failed is indexed by row and numeric by column, so they must be at least as long as the rows and
// the widest row, as MakeStatusTable makes them.
std::string TableHtml(const StatusTable& table) {
  std::string html = "<table>\n<tr>";
  for (const std::string& header : table.headers) html += "<th>" + Escaped(header) + "</th>";
  html += "</tr>\n";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    html += table.failed[r] ? "<tr class=\"falha\">" : "<tr>";
    for (std::size_t c = 0; c < table.rows[r].size(); ++c)
      html += (table.numeric[c] ? "<td class=\"n\">" : "<td>") + Escaped(table.rows[r][c]) + "</td>";
    html += "</tr>\n";
  }
  return html + "</table>\n";
}

std::string Summary(const FleetPageContent& content) {
  // Counts the true entries of failed, one for each failed store.
  const auto failed = std::count(content.table.failed.begin(), content.table.failed.end(), true);
  // Built from UTF-8 literals and digits, then escaped as a whole by FleetPage; DisplayTime gives
  // e.g. "13/12/2026 10:00:00".
  return "Gerado em " + DisplayTime(SqlTime(content.now)) +
         " UTC · publicação mais nova: " + (content.newest ? std::to_string(*content.newest) : std::string("-")) +
         " · " + std::to_string(content.table.rows.size()) + " lojas, " + std::to_string(failed) + " com falha";
}

}  // namespace

// Works byte by byte: every byte of a multibyte UTF-8 sequence is 0x80 or above and passes
// unchanged. Escaping both quote marks lets the result also stand inside quoted attribute values.
std::string EscapeHtml(std::string_view utf8) {
  std::string escaped;
  escaped.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string FleetPage(const FleetPageContent& content) {
  const std::string days = std::to_string(content.days);
  return std::string("<!DOCTYPE html>\n<html lang=\"pt-BR\">\n<head>\n<meta charset=\"utf-8\">\n") +
         "<title>Frota VantaUpdate</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" +
         "<h1>Frota VantaUpdate</h1>\n<p class=\"resumo\">" + EscapeHtml(Summary(content)) + "</p>\n" +
         "<h2>Lojas por resultado, últimos " + days + " dias</h2>\n" +
         Chart(content, OutcomeSeries(content.counts), true) + "<h2>Lojas por publicação, últimos " + days +
         " dias</h2>\n" + Chart(content, ReleaseSeries(content.counts), false) + "<h2>Lojas</h2>\n" +
         TableHtml(content.table) + "</body>\n</html>\n";
}

}  // namespace vanta
