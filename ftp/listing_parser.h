#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

// The items of an FTP directory listing, parsed from its raw lines. Unix- and
// DOS-style listings are understood; the format is guessed from the first
// line. Parsing never raises: a line that cannot be parsed gives no item and
// is reported by FirstUnreadableLine, so that the caller can refuse a listing
// that is not wholly understood. Fields are separated by blanks (spaces);
// every other byte, control characters included, stays in the field, so a
// name is never silently changed.
namespace vanta {

enum ListingFormat { flfNone, flfDos, flfUnix, flfVax, flfNoDetails, flfUnknown, flfCustom };

enum DirItemType { ditDirectory, ditFile, ditSymbolicLink };

struct ListingItem {
  std::string Data;  // the raw line
  DirItemType ItemType = ditFile;
  std::string OwnerPermissions = "???";
  std::string GroupPermissions = "???";
  std::string UserPermissions = "???";
  std::int32_t ItemCount = 0;
  std::string OwnerName = "????????";
  std::string GroupName = "????????";
  std::int64_t Size = 0;
  DateTime ModifiedDate;
  std::string FileName;
  std::string LinkedItemName;
};

class ListingItems {
 public:
  ListingItems() = default;

  ListingFormat ListFormat = flfUnix;

  // Source of "now" for listings that omit the year (Unix) or give two
  // digits of it (DOS). Defaults to the local clock.
  std::function<DateTime()> Clock;

  // The format the first line of a listing suggests.
  static ListingFormat CheckListFormat(const std::string& firstLine);

  // Replaces the items with those parsed from `lines` by ListFormat; blank
  // lines are skipped, and a leading "total" line of a Unix listing. A line
  // that does not parse gives no item.
  void LoadList(const std::vector<std::string>& lines);

  // The first line of the last LoadList that did not parse; none when every
  // line did.
  const std::optional<std::string>& FirstUnreadableLine() const { return firstUnreadable_; }

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises ListIndexError "List index out of bounds (<index>)".
  const ListingItem& Items(int index) const;

  // The parse rules of one line; they raise on a line they cannot read.
  void ParseUnix(ListingItem& item) const;
  void ParseDos(ListingItem& item) const;

 private:
  DateTime CurrentTime() const;
  void ParseLine(ListingItem& item) const;

  std::vector<ListingItem> items_;
  std::optional<std::string> firstUnreadable_;
};

}  // namespace vanta
