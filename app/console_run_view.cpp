/*
 * Turns run and discovery events into console text: messages go to the error stream, and per-file
 * results and the closing summary go to the output stream. A fetch is framed by entry states.
 * kFetching resets the counters and starts the clock, transfer events update the byte count, and
 * the entry's next state ends the fetch and prints one result line. The helpers format with a
 * decimal comma, dot thousands separators and units of 1024. Entry names and messages pass through
 * ConsoleText.
 */
#include "app/console_run_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/secret_scrubber.h"
#include "platform/text_encoding.h"

namespace vanta {
namespace {

// The live line is redrawn at most this often.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// One decimal place with the point replaced by a comma: 12.5 gives "12,5".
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
  // Inserts a dot every three digits, counting from the right: "1234567" gets a dot at index 4,
  // then at index 1, giving "1.234.567".
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ".");
  return digits;
}

}  // namespace

void ConsoleDiscoveryView::ShowMessage(const std::string& text) {
  err_ << ConsoleText(text) << '\n' << std::flush;
  if (shown_) shown_(text);
}

SchemaEngine& ConsoleDiscoveryView::CreateSchemaEngine() {
  // Each call makes a new engine and destroys the previous one, so a reference from an earlier
  // call no longer holds.
  engine_ = std::make_unique<SchemaEngine>(RealFileSystem());
  return *engine_;
}

void ConsoleDiscoveryView::OpenUrl(const std::string& url) { err_ << ConsoleText(url) << '\n' << std::flush; }

void ConsoleRunView::EntryStateChanged(ProgramKind, int, EntryState state) {
  if (state == EntryState::kFetching) {
    fetching_ = true;
    received_ = 0;
    // The entry's declared size is the expected total until TransferBegan reports a positive
    // announced size.
    expected_ = size_;
    started_ = std::chrono::steady_clock::now();
    return;
  }
  // Any later state ends an open fetch, and only kCurrent counts as fetched.
  if (fetching_) EndOfFetch(state == EntryState::kCurrent);
}

void ConsoleRunView::RunFinished(const std::string& sentence) {
  if (preview_) return;
  for (const std::string& line : summary_.Lines()) out_ << ConsoleText(line) << '\n';
  out_ << ConsoleText(sentence) << '\n' << std::flush;
}

void ConsoleRunView::ShowInformation(const std::string& text) {
  // Ends the live line with a newline first, so the message on the other stream does not land
  // inside the redrawn line.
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
  if (!liveBar_) return;
  const auto now = std::chrono::steady_clock::now();
  // Limits redraws to one per 100 ms. The first draw after a reset always happens, because
  // barShown_ is false then.
  if (barShown_ && now - lastRedraw_ < kRedrawInterval) return;
  lastRedraw_ = now;
  // "\r" returns to the start of the line and ESC[K clears it, so each redraw overwrites the
  // previous one.
  out_ << "\r\033[K" << ConsoleText(ProgressLine(entry_, count, expected_, now - started_)) << std::flush;
  barShown_ = true;
}

void ConsoleRunView::EndOfFetch(bool fetched) {
  fetching_ = false;
  if (barShown_) out_ << "\r\033[K";
  barShown_ = false;
  if (fetched) {
    // Reports the larger of received and expected, so the full size still shows when the last
    // progress event was short of it.
    out_ << ConsoleText(entry_) << ": "
         << FetchFigures(std::max(received_, expected_), std::chrono::steady_clock::now() - started_) << '\n';
  } else {
    out_ << ConsoleText(entry_) << ": não baixado\n";
  }
  out_ << std::flush;
}

std::string ConsoleText(std::string_view cp1252) { return Utf8FromCp1252(WithoutSecrets(cp1252)); }

std::string FetchFigures(std::int64_t bytes, std::chrono::duration<double> elapsed) {
  // Clamped to one millisecond so that an instant fetch does not divide by zero.
  const double seconds = std::max(elapsed.count(), 0.001);
  return Thousands(bytes) + " bytes em " + Decimal(seconds) + " s (" + RateText(bytes / seconds) + ")";
}

std::string SizeText(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 1024 * 1024) return Decimal(bytes / 1024.0) + " KB";
  return Decimal(bytes / 1024.0 / 1024.0) + " MB";
}

std::string RateText(double bytesPerSecond) {
  const double kilobytes = bytesPerSecond / 1024.0;
  return kilobytes < 1024.0 ? Decimal(kilobytes) + " KB/s" : Decimal(kilobytes / 1024.0) + " MB/s";
}

std::string ProgressLine(const std::string& name, std::int64_t done, std::int64_t total,
                         std::chrono::duration<double> elapsed) {
  std::string line = name + "  " + SizeText(done);
  if (total > 0) line += " de " + SizeText(total);
  // No rate is shown before 50 ms or before any bytes arrive, which avoids huge or infinite rates.
  if (elapsed.count() < 0.05 || done <= 0) return line;
  const double rate = done / elapsed.count();
  line += "  " + RateText(rate);
  if (total > done) {
    // Rounded seconds left: 2 MB left at 512 KB/s gives 4 s, and 125 s prints as "2 min 5 s".
    const auto left = static_cast<std::int64_t>((total - done) / rate + 0.5);
    line += left < 60 ? "  faltam " + std::to_string(left) + " s"
                      : "  faltam " + std::to_string(left / 60) + " min " + std::to_string(left % 60) + " s";
  }
  return line;
}

}  // namespace vanta
