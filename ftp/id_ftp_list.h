#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/date_time.h"

// The items of an FTP directory listing, parsed from its raw lines. Unix- and
// DOS-style listings are understood; the format is guessed from the first
// line. Parsing never raises: a line that cannot be parsed costs every item
// gathered before it.
namespace vanta {

enum TIdFTPListFormat { flfNone, flfDos, flfUnix, flfVax, flfNoDetails, flfUnknown, flfCustom };

enum TIdDirItemType { ditDirectory, ditFile, ditSymbolicLink };

struct TIdFTPListItem {
  std::string Data;  // the raw line
  TIdDirItemType ItemType = ditFile;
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

class TIdFTPListItems {
 public:
  TIdFTPListItems() = default;

  TIdFTPListFormat ListFormat = flfUnix;

  // Source of "now" for listings that omit the year (Unix) or give two
  // digits of it (DOS). Defaults to the local clock.
  std::function<DateTime()> Clock;

  // The format the first line of a listing suggests.
  static TIdFTPListFormat CheckListFormat(const std::string& firstLine);

  // Replaces the items with those parsed from `lines` by ListFormat; blank
  // lines are skipped, and a leading "total" line of a Unix listing.
  void LoadList(const std::vector<std::string>& lines);

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (<index>)".
  const TIdFTPListItem& Items(int index) const;

  // The parse rules of one line; they raise on a line they cannot read.
  void ParseUnix(TIdFTPListItem& item) const;
  void ParseDos(TIdFTPListItem& item) const;

 private:
  DateTime CurrentTime() const;
  void ParseLine(TIdFTPListItem& item) const;

  std::vector<TIdFTPListItem> items_;
};

}  // namespace vanta
