// Parses arbitrary text as a directory listing, by the detected format and by
// each of the Unix and DOS rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ftp/ftp_client.h"
#include "ftp/listing_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = vanta::SplitTextLines(text);

  vanta::ListingItems items;
  items.Clock = [] { return vanta::EncodeDateTime({2026, 5, 15, 10, 30, 0, 0}); };
  const vanta::ListingFormat formats[] = {
      lines.empty() ? vanta::flfUnknown : vanta::ListingItems::CheckListFormat(lines.front()), vanta::flfUnix,
      vanta::flfDos, vanta::flfNoDetails};
  for (const vanta::ListingFormat format : formats) {
    items.ListFormat = format;
    items.LoadList(lines);
    std::size_t total = 0;
    for (int i = 0; i < items.Count(); ++i) {
      const vanta::ListingItem& item = items.Items(i);
      total += item.FileName.size() + item.LinkedItemName.size();
    }
    if (total > size * 2 + 16) __builtin_trap();  // names come from the text
    // At most one item per line, and a line reported as unreadable is one
    // of the lines given.
    if (items.Count() > static_cast<int>(lines.size())) __builtin_trap();
    if (const auto& bad = items.FirstUnreadableLine()) {
      if (std::find(lines.begin(), lines.end(), *bad) == lines.end()) __builtin_trap();
    }
  }
  return 0;
}
