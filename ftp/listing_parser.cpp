/*
 * Turns the raw lines of a directory listing into ListingItem records. CheckListFormat guesses a
 * format from one line. LoadList then runs each nonblank line through ParseLine, which picks a
 * parser by ListFormat. A line whose parse raises is caught in LoadList: its item is dropped and
 * the first such line is kept. Dates without a full year are completed from CurrentTime, so
 * setting Clock makes them repeatable.
 */
#include "ftp/listing_parser.h"

#include <string_view>

#include "ftp/int_text.h"
#include "ftp/network_errors.h"
#include "platform/strings.h"

namespace vanta {
namespace {

constexpr const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

bool IsBlankLine(const std::string& line) {
  for (char c : line) {
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

// Fields are separated by spaces only: a tab or any other control character
// belongs to the field (a name) it is in.
bool IsBlank(char c) { return c == ' '; }

// `text` without leading and trailing spaces; control characters stay.
std::string TrimBlanks(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// This tests the uppercased line: a type of -, D or L, then nine of -, R, W or X. Any other letter
// there, such as s or t, fails.
bool IsUnixPermissions(const std::string& upper) {
  if (upper.size() < 10 || !IsOneOf(upper[0], "-DL")) return false;
  for (int i = 1; i < 10; ++i) {
    if (!IsOneOf(upper[i], "-RWX")) return false;
  }
  return true;
}

// Text up to the first blank, which is removed with it; the whole text when
// there is no blank.
std::string Fetch(std::string& text) {
  // With no blank, substr up to npos takes all of the text, and the text becomes empty.
  const auto blank = text.find(' ');
  std::string word = text.substr(0, blank);
  text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  return word;
}

// The words of a line, between runs of blanks.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    // Only nonempty runs become fields, so leading, trailing or doubled blanks add none, and a
    // line of blanks gives no field.
    if (end > i) fields.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return fields;
}

int MonthNumber(const std::string& name) {
  const std::string upper = UpperCase(name);
  for (int i = 0; i < 12; ++i) {
    if (upper == kMonths[i]) return i + 1;
  }
  return 0;
}

// One to `maxDigits` decimal digits at `pos`; advances past them.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int* value) {
  int v = 0, n = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < maxDigits) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  *value = v;
  return n > 0;
}

// A two-digit year placed in the window from 50 years before to 49 years
// after `currentYear`.
int WindowYear(int twoDigits, int currentYear) {
  // Example for 2024: base is 1900, so 80 gives 1980. 10 gives 1910, which is below 1974, so it
  // becomes 2010. The window is 1974 to 2073.
  const int base = ((currentYear - 50) / 100) * 100;
  int year = base + twoDigits;
  if (year < currentYear - 50) year += 100;
  return year;
}

// "mm/dd/yy h:mm[:ss][AM|PM]" as a date-time; false when it is not a valid one.
bool ParseDosDateTime(std::string_view text, int currentYear, DateTime* result) {
  std::size_t p = 0;
  int month, day, year;
  if (!ReadNumber(text, p, 2, &month) || p >= text.size() || text[p++] != '/') return false;
  if (!ReadNumber(text, p, 2, &day) || p >= text.size() || text[p++] != '/') return false;
  const std::size_t yearStart = p;
  if (!ReadNumber(text, p, 4, &year)) return false;
  // Only years written with one or two digits are windowed; three or four digits are taken as
  // written.
  if (p - yearStart <= 2) year = WindowYear(year, currentYear);
  while (p < text.size() && text[p] == ' ') ++p;
  int hour, minute, second = 0;
  if (!ReadNumber(text, p, 2, &hour) || p >= text.size() || text[p++] != ':') return false;
  if (!ReadNumber(text, p, 2, &minute)) return false;
  if (p < text.size() && text[p] == ':') {
    ++p;
    if (!ReadNumber(text, p, 2, &second)) return false;
  }
  while (p < text.size() && text[p] == ' ') ++p;
  const std::string suffix = UpperCase(text.substr(p));
  if (suffix == "AM" || suffix == "PM") {
    if (hour < 1 || hour > 12) return false;
    // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13. Without a suffix the hour is used
    // as read.
    if (hour == 12) hour = 0;
    if (suffix == "PM") hour += 12;
  } else if (!suffix.empty()) {
    return false;
  }
  // An Error from EncodeDateTime becomes false rather than propagating.
  try {
    *result = EncodeDateTime({year, month, day, hour, minute, second, 0});
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace

ListingFormat ListingItems::CheckListFormat(const std::string& firstLine) {
  const std::string line = UpperCase(firstLine);
  // The line is uppercased, so a permission string or a leading "total" marks Unix in any case.
  if (IsUnixPermissions(line) || line.rfind("TOTAL", 0) == 0) return flfUnix;
  if (line.find("DSK:") != std::string::npos) return flfVax;
  // A DOS line starts with a date whose separators, - or /, sit at indexes 2 and 5.
  if (line.size() < 6 || !IsOneOf(line[2], "-/") || !IsOneOf(line[5], "-/")) return flfUnknown;
  const std::string dirMark = Trim(Copy(line, 25, 6));
  const std::string sizeText = ReplaceAll(Trim(Copy(line, 31, 8)), ",", "");
  if (dirMark == "<DIR>") return flfDos;
  if (dirMark.empty() && StrToInt64Def(sizeText, -1) != -1) return flfDos;
  return flfUnknown;
}

DateTime ListingItems::CurrentTime() const { return Clock ? Clock() : Now(); }

void ListingItems::LoadList(const std::vector<std::string>& lines) {
  items_.clear();
  firstUnreadable_.reset();
  items_.reserve(lines.size());
  std::size_t first = 0;
  // The "total" line is skipped only for flfUnix, and only when it is the first line.
  if (ListFormat == flfUnix && !lines.empty() && UpperCase(lines[0]).rfind("TOTAL", 0) == 0) first = 1;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (IsBlankLine(lines[i])) continue;
    ListingItem& item = items_.emplace_back();
    item.Data = lines[i];
    if (ListFormat == flfNone) continue;
    try {
      ParseLine(item);
    } catch (const std::exception&) {
      // Removing the item just added keeps items_ to lines that parsed. Only the first failing
      // line is remembered.
      items_.pop_back();
      if (!firstUnreadable_) firstUnreadable_ = lines[i];
    }
  }
}

const ListingItem& ListingItems::Items(int index) const {
  if (index < 0 || index >= Count()) {
    throw ListIndexError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return items_[static_cast<std::size_t>(index)];
}

void ListingItems::ParseLine(ListingItem& item) const {
  switch (ListFormat) {
    case flfDos:
      ParseDos(item);
      break;
    case flfUnix:
    case flfVax:
      ParseUnix(item);
      break;
    case flfNoDetails:
      item.FileName = TrimBlanks(item.Data);
      break;
    case flfNone:
      break;
    case flfUnknown:
    case flfCustom:
      // These formats have no parser, so every nonblank line of such a listing becomes unreadable.
      throw ListingFormatError();
  }
}

void ListingItems::ParseUnix(ListingItem& item) const {
  std::vector<std::string> f = SplitFields(item.Data);
  // Example: "-rw-r--r-- 1 user 12 Jan 5 2020 a" has 8 fields with "Jan" at index 4. An empty
  // field inserted at index 2 moves the size to index 4 and the month to index 5.
  if (f.size() == 8 && !f[4].empty()) {
    const char c = f[4][0];
    // No group column: the size's place holds the month.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) f.insert(f.begin() + 2, std::string());
  }
  if (f.size() < 8) throw ListingFormatError();

  const std::string typeLetter = UpperCase(Copy(f[0], 1, 1));
  item.OwnerPermissions = Copy(f[0], 2, 3);
  item.GroupPermissions = Copy(f[0], 5, 3);
  item.UserPermissions = Copy(f[0], 8, 3);
  item.ItemCount = StrToIntDef(f[1], 0);
  item.OwnerName = f[2];
  item.GroupName = f[3];
  const std::string sizeText = f[4];

  const DateTimeParts now = DecodeDateTime(CurrentTime());
  const int month = MonthNumber(f[5]);
  const int day = StrToIntDef(f[6], now.day);
  int year, hour = 0, minute = 0;
  const auto colon = f[7].find(':');
  // A time in place of a year gives the current year, or the year before when the month is later
  // than now's. Example: now March 2024, "Dec 5 10:00" gives 2023.
  if (colon != std::string::npos) {
    year = now.year;
    if (now.month < month) --year;
    hour = StrToIntDef(f[7].substr(0, colon), 0);
    minute = StrToIntDef(f[7].substr(colon + 1), 0);
  } else {
    year = StrToIntDef(f[7], now.year);
  }

  std::string name;
  for (std::size_t i = 8; i < f.size(); ++i) {
    if (i > 8) name += ' ';
    name += f[i];
  }

  item.ItemType = typeLetter == "D" ? ditDirectory : typeLetter == "L" ? ditSymbolicLink : ditFile;
  item.Size = StrToInt64Def(sizeText, 0);
  // Anything EncodeDateTime raises here reaches LoadList, which drops the line.
  item.ModifiedDate = EncodeDateTime({year, month, day, hour, minute, 0, 999});

  const auto arrow = name.find(" -> ");
  // Only a symbolic link is split at " -> ", and +4 skips the arrow. Other items keep the arrow in
  // their name.
  if (item.ItemType == ditSymbolicLink && arrow != std::string::npos) {
    item.FileName = name.substr(0, arrow);
    item.LinkedItemName = name.substr(arrow + 4);
  } else {
    item.FileName = name;
  }
}

void ListingItems::ParseDos(ListingItem& item) const {
  const std::string& line = item.Data;
  // The "mm-dd-yy" columns are rebuilt as "mm/dd/yy " for ParseDosDateTime. The word after them is
  // the time, then comes the size or <DIR>, then the name.
  std::string dateText = Copy(line, 1, 2) + "/" + Copy(line, 4, 2) + "/" + Copy(line, 7, 2) + " ";
  std::string rest = TrimBlanks(Copy(line, 9, static_cast<int>(line.size())));
  dateText += Fetch(rest);
  rest = TrimBlanks(rest);
  const std::string sizeWord = ReplaceAll(Fetch(rest), ",", "");
  if (UpperCase(sizeWord) == "<DIR>") {
    item.ItemType = ditDirectory;
    item.Size = 0;
  } else {
    item.ItemType = ditFile;
    item.Size = StrToInt64Def(sizeWord, 0);
  }
  item.FileName = TrimBlanks(rest);
  DateTime stamp;
  // A date that does not parse gives a default DateTime instead of failing the line.
  item.ModifiedDate = ParseDosDateTime(dateText, DecodeDateTime(CurrentTime()).year, &stamp) ? stamp : DateTime{};
}

}  // namespace vanta
