#pragma once

#include <ctime>
#include <string>
#include <string_view>

// The program's date-time: days since 30 December 1899, the fraction being the
// time of day, in local time (no time zone is ever applied to it).
namespace vanta {

struct DateTime {
  double value = 0.0;
  friend bool operator==(DateTime, DateTime) = default;
};

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Raises vanta::Error("Invalid argument to date encode") for an impossible date
// or time.
DateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(DateTime t);

DateTime Now();    // the local date and time, to the millisecond
DateTime Today();  // today at 00:00

// Host time (seconds since the epoch) to local DateTime and back.
DateTime FromUnixTime(std::time_t seconds, long nanoseconds = 0);
std::time_t ToUnixTime(DateTime t);

// Formats with the picture tokens d dd m mm yy yyyy h hh n nn s ss z zzz, and
// "m"/"mm" right after an hour token mean minutes; letters are case-insensitive
// ("HH" is the hour 00-23); "/" and ":" print the Brazilian separators "/" and
// ":"; text in double or single quotes and any other character is copied.
std::string FormatDateTime(std::string_view picture, DateTime t);

std::string ShortDateString(DateTime t);  // "dd/mm/yyyy"
std::string LongTimeString(DateTime t);   // "hh:mm:ss"

}  // namespace vanta
