/*
 * Converts between calendar parts, host time and the program's day-count date-time, and formats
 * that date-time with picture tokens. Encoding checks the parts and turns them into whole days
 * since 30 December 1899 plus a fraction of a day. Decoding reverses that, rounding to the
 * millisecond. Host times pass through the local time zone via localtime_r and mktime, and Now and
 * Today are built on that conversion.
 */
#include "platform/date_time.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/error.h"

namespace vanta {

namespace {

constexpr long long kMsPerDay = 86'400'000;
// Added to a std::chrono day count, which is 0 on the Unix epoch, so that the count starts at 30
// December 1899 instead.
constexpr long long kUnixEpochDay = 25569;  // 1 January 1970

namespace chrono = std::chrono;

// The date of the standard (proleptic Gregorian) calendar; only meaningful
// for a month of 1 to 12 and a day of 1 to 31, which the caller checks first.
chrono::year_month_day CalendarDate(int y, int m, int d) {
  return chrono::year{y} / chrono::month{static_cast<unsigned>(m)} / chrono::day{static_cast<unsigned>(d)};
}

// A date that exists: years 1 to 9999, 29 February only in a leap year.
bool IsValidDate(const DateTimeParts& p) {
  // The range checks come before CalendarDate, whose values only mean something inside those
  // ranges. ok() then rejects dates such as 31 April or 29 February 1900.
  return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 && p.day <= 31 &&
         CalendarDate(p.year, p.month, p.day).ok();
}

// Days since 30 December 1899 of a valid date.
long long DayNumber(int y, int m, int d) {
  return chrono::sys_days{CalendarDate(y, m, d)}.time_since_epoch().count() + kUnixEpochDay;
}

// The date of a day number (days since 30 December 1899).
void DateOfDayNumber(long long dayNumber, DateTimeParts& p) {
  const chrono::year_month_day date{chrono::sys_days{chrono::days{dayNumber - kUnixEpochDay}}};
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
}

std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

}  // namespace

DateTime EncodeDateTime(const DateTimeParts& p) {
  bool valid = IsValidDate(p) && p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 && p.second >= 0 &&
               p.second < 60 && p.millisecond >= 0 && p.millisecond < 1000;
  if (!valid) throw Error("Invalid argument to date encode");
  long long days = DayNumber(p.year, p.month, p.day);
  long long ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  // For 2 January 1900 at 12:00, days is 3 and ms is 43,200,000, half of kMsPerDay, which gives
  // 3.5.
  return DateTime{static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay};
}

DateTimeParts DecodeDateTime(DateTime t) {
  double whole = std::floor(t.value);
  long long days = static_cast<long long>(whole);
  // Rounding a fraction just below 1 can reach a whole day; the carry below moves that into the
  // next day, so hour never reads 24.
  long long ms = std::llround((t.value - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {
    ++days;
    ms -= kMsPerDay;
  }
  DateTimeParts p;
  DateOfDayNumber(days, p);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

DateTime FromUnixTime(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_sec can be 60 during a leap second, which EncodeDateTime would reject, so it is capped at
  // 59. Nanoseconds are truncated to whole milliseconds.
  DateTimeParts p{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  std::min(local.tm_sec, 59),
                  static_cast<int>(nanoseconds / 1'000'000)};
  return EncodeDateTime(p);
}

std::time_t ToUnixTime(DateTime t) {
  DateTimeParts p = DecodeDateTime(t);
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  // -1 lets mktime decide whether daylight saving applies to that local time. Milliseconds are
  // dropped, because time_t holds whole seconds.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

DateTime Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  return FromUnixTime(static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000));
}

DateTime Today() { return DateTime{std::floor(Now().value)}; }

std::string FormatDateTime(std::string_view picture, DateTime t) {
  const DateTimeParts p = DecodeDateTime(t);
  std::string out;
  // Set by an hour token so that a following m or mm prints minutes. The separators ':', ' ', '/'
  // and '.' keep it set, and any other token clears it. So at 14:05, "hh:mm" gives "14:05", while
  // the m in "dd/mm" prints the month.
  bool afterHour = false;
  for (size_t i = 0; i < picture.size();) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(picture[i])));
    if (c == '"' || c == '\'') {
      // Text up to the matching quote is copied without its quotes; an unclosed quote copies the
      // rest of the picture.
      size_t close = picture.find(picture[i], i + 1);
      if (close == std::string_view::npos) close = picture.size();
      out.append(picture.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && std::tolower(static_cast<unsigned char>(picture[i + run])) == c) {
      ++run;
    }
    switch (c) {
      case 'd':
        out += run >= 2 ? Padded(p.day, 2) : std::to_string(p.day);
        break;
      case 'y':
        // One or two y print the year modulo 100 (2024 as "24"); three or more print four digits.
        out += run >= 3 ? Padded(p.year, 4) : Padded(p.year % 100, 2);
        break;
      case 'h':
        out += run >= 2 ? Padded(p.hour, 2) : std::to_string(p.hour);
        break;
      case 'n':
        out += run >= 2 ? Padded(p.minute, 2) : std::to_string(p.minute);
        break;
      case 's':
        out += run >= 2 ? Padded(p.second, 2) : std::to_string(p.second);
        break;
      case 'z':
        out += run >= 3 ? Padded(p.millisecond, 3) : std::to_string(p.millisecond);
        break;
      case 'm': {
        int value = afterHour ? p.minute : p.month;
        out += run >= 2 ? Padded(value, 2) : std::to_string(value);
        break;
      }
      default:
        out.append(picture.substr(i, run));
        break;
    }
    if (c == 'h')
      afterHour = true;
    else if (c != ':' && c != ' ' && c != '/' && c != '.')
      afterHour = false;
    i += run;
  }
  return out;
}

std::string ShortDateString(DateTime t) { return FormatDateTime("dd/mm/yyyy", t); }
std::string LongTimeString(DateTime t) { return FormatDateTime("hh:mm:ss", t); }

}  // namespace vanta
