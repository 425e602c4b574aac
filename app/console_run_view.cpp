#include "app/console_run_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/secret_scrubber.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

constexpr int kBarWidth = 30;

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string result = text;
  std::replace(result.begin(), result.end(), '.', ',');
  return result;
}

// 1234567 as "1.234.567".
std::string Thousands(std::int64_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ".");
  return digits;
}

}  // namespace

void ConsoleDiscoveryView::ShowMessage(const std::string& text) {
  err_ << ConsoleText(text) << '\n' << std::flush;
  if (shown_) shown_(text);
}

SchemaEngine& ConsoleDiscoveryView::CreateSchemaEngine() {
  engine_ = std::make_unique<SchemaEngine>();
  return *engine_;
}

void ConsoleDiscoveryView::OpenUrl(const std::string& url) { err_ << ConsoleText(url) << '\n' << std::flush; }

void ConsoleRunView::EntryStateChanged(ProgramKind, int, EntryState state) {
  if (state == EntryState::kFetching) {
    fetching_ = true;
    received_ = 0;
    expected_ = size_;
    started_ = std::chrono::steady_clock::now();
    return;
  }
  if (fetching_) EndOfFetch(state == EntryState::kCurrent);
}

void ConsoleRunView::RunFinished(const std::string& sentence) { out_ << ConsoleText(sentence) << '\n' << std::flush; }

void ConsoleRunView::ShowInformation(const std::string& text) {
  if (barShown_) out_ << '\n' << std::flush;
  barShown_ = false;
  err_ << ConsoleText(text) << '\n' << std::flush;
  if (shown_) shown_(text);
}

void ConsoleRunView::TransferBegan(WorkMode, std::int64_t announced) {
  if (fetching_ && announced > 0) expected_ = announced;
}

void ConsoleRunView::TransferProgressed(WorkMode, std::int64_t count) {
  if (!fetching_) return;
  received_ = count;
  if (!liveBar_ || expected_ <= 0) return;
  const int filled = static_cast<int>(std::min<std::int64_t>(kBarWidth, count * kBarWidth / expected_));
  const int percent = static_cast<int>(std::min<std::int64_t>(100, count * 100 / expected_));
  out_ << '\r' << ConsoleText(entry_) << " [" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ')
       << "] " << percent << '%' << std::flush;
  barShown_ = true;
}

void ConsoleRunView::EndOfFetch(bool fetched) {
  fetching_ = false;
  if (barShown_) out_ << "\r\033[K";
  barShown_ = false;
  if (fetched) {
    out_ << ConsoleText(entry_) << ": "
         << FetchFigures(std::max(received_, expected_), std::chrono::steady_clock::now() - started_) << '\n';
  } else {
    out_ << ConsoleText(entry_) << ": não baixado\n";
  }
  out_ << std::flush;
}

std::string ConsoleText(std::string_view cp1252) { return Utf8FromCp1252(WithoutSecrets(cp1252)); }

std::string FetchFigures(std::int64_t bytes, std::chrono::duration<double> elapsed) {
  const double seconds = std::max(elapsed.count(), 0.001);
  return Thousands(bytes) + " bytes em " + Decimal(seconds) + " s (" + Decimal(bytes / 1024.0 / seconds) + " KB/s)";
}

}  // namespace vanta
