/*
 * Tests the date representation: a double counting days from a fixed day zero, with the time of
 * day as its fraction. EncodeDateTime and DecodeDateTime convert between that number and parts,
 * rounding to the millisecond and refusing impossible dates with Error. FromUnixTime and
 * ToUnixTime go through local time, and FormatDateTime, ShortDateString and LongTimeString render
 * the number.
 */
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace vanta {
namespace {

// The Unix epoch is day 25569, and half a day adds 0.5. 14:07 adds 847/1440, since there are 1440
// minutes in a day. Days before day zero are negative, and the table runs from year 1 to year
// 9999.
TEST(DateTime, DayNumbersCountFromTheLastDaysOf1899) {
  struct Case {
    DateTimeParts parts;
    double value;
  } cases[] = {
      {{1899, 12, 30}, 0.0},        {{1899, 12, 31, 12}, 1.5},
      {{1970, 1, 1}, 25569.0},      {{2026, 3, 5, 14, 7}, 46086.0 + (14 * 60 + 7) / 1440.0},
      {{2000, 2, 29, 6}, 36585.25}, {{2024, 2, 29}, 45351.0},
      {{1900, 3, 1}, 61.0},         {{2100, 2, 28}, 73109.0},
      {{1980, 1, 1}, 29221.0},      {{2107, 12, 31, 23, 59}, 75971.0 + (23 * 60 + 59) / 1440.0},
      {{1, 1, 1}, -693593.0},       {{9999, 12, 31}, 2958465.0},
  };
  for (const Case& c : cases) {
    // DOUBLE_EQ allows the last-bit error that a fraction such as 847/1440 brings.
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts).value, c.value) << c.parts.year << "-" << c.parts.month;
    // Decoding must give back each part, seconds excepted, since these cases set none.
    DateTimeParts back = DecodeDateTime(DateTime{c.value});
    EXPECT_EQ(back.year, c.parts.year);
    EXPECT_EQ(back.month, c.parts.month);
    EXPECT_EQ(back.day, c.parts.day);
    EXPECT_EQ(back.hour, c.parts.hour);
    EXPECT_EQ(back.minute, c.parts.minute);
  }
}

// The fraction is less than half a millisecond short of a full day. It rounds up to midnight,
// carrying into the next day, month and year.
TEST(DateTime, DecodingRoundsToTheMillisecondAndCarriesIntoTheNextDay) {
  DateTime almostMidnight{EncodeDateTime({2026, 12, 31}).value + 0.99999999999};
  DateTimeParts parts = DecodeDateTime(almostMidnight);
  EXPECT_EQ(parts.year, 2027);
  EXPECT_EQ(parts.month, 1);
  EXPECT_EQ(parts.day, 1);
  EXPECT_EQ(parts.hour, 0);
}

// 1900 and 2100 are century years not divisible by 400, so they have no February 29. Month 0 or
// 13, day 0, years 0 and 10000 and hour 24 are refused too.
TEST(DateTime, ImpossibleDatesAreRefused) {
  const DateTimeParts impossible[] = {
      {2026, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 2, 30}, {2026, 4, 31},    {2026, 13, 1},
      {2026, 0, 1},  {2026, 1, 0},  {0, 12, 31},   {10000, 1, 1}, {2026, 1, 1, 24},
  };
  for (const DateTimeParts& bad : impossible) {
    EXPECT_THROW(EncodeDateTime(bad), Error) << bad.year << "-" << bad.month << "-" << bad.day;
  }
}

// Fixing TZ and calling tzset makes the local-time conversion independent of the machine's zone.
TEST(DateTime, HostTimeIsLocalTime) {
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  // 2026-12-12 13:00:00 UTC is 10:00 in Sao Paulo (UTC-3, no summer time).
  DateTime local = FromUnixTime(1797080400);
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", local), "12/12/2026 10:00:00");
  EXPECT_EQ(ToUnixTime(local), 1797080400);
  // The variable is unset, not restored to any earlier value.
  unsetenv("TZ");
  tzset();
}

// mm right after an hour means minutes, and nn always means minutes. zzz is milliseconds, single
// letters are unpadded, and quoted text is copied as it is.
TEST(DateTime, FormatsOfABrazilianWorkstation) {
  DateTime t = EncodeDateTime({2026, 3, 5, 9, 7, 4, 250});
  struct Case {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"dd/mm/yyyy HH:mm", "05/03/2026 09:07"},
      {"d/m/yy h:n:s", "5/3/26 9:7:4"},
      {"hh:mm:ss.zzz", "09:07:04.250"},
      {"yyyy-mm-dd", "2026-03-05"},
      {"\"dia\" dd", "dia 05"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.picture, t), c.expected) << c.picture;
  EXPECT_EQ(ShortDateString(t), "05/03/2026");
  EXPECT_EQ(LongTimeString(t), "09:07:04");
}

}  // namespace
}  // namespace vanta
