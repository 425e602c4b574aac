// Parses generated Unix and DOS listings of growing length and prints the
// processor time per line of each, so that linear growth shows as a flat column.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ftp/listing_parser.h"

namespace {

std::vector<std::string> Listing(int lines, bool dos) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    const std::string n = std::to_string(i);
    out.push_back(dos ? "03-05-26  02:07PM             " + std::string(8 - std::min<std::size_t>(8, n.size()), ' ') +
                            n + " file" + n + ".rar"
                      : "-rw-r--r--   1 ftp  ftp  " + n + " Mar  5 14:07 file" + n + ".rar");
  }
  return out;
}

double Seconds(const std::vector<std::string>& lines) {
  vanta::ListingItems items;
  items.ListFormat = vanta::ListingItems::CheckListFormat(lines.front());
  // Processor time of this process: the machine may be shared.
  const std::clock_t start = std::clock();
  items.LoadList(lines);
  const std::clock_t end = std::clock();
  if (items.Count() != static_cast<int>(lines.size())) std::fprintf(stderr, "unexpected count\n");
  return static_cast<double>(end - start) / CLOCKS_PER_SEC;
}

}  // namespace

int main() {
  std::printf("%-5s %9s %10s %14s\n", "style", "lines", "seconds", "ns per line");
  for (bool dos : {false, true}) {
    for (int lines : {100000, 200000, 400000}) {
      const auto listing = Listing(lines, dos);
      double best = 1e9;
      for (int round = 0; round < 3; ++round) best = std::min(best, Seconds(listing));
      std::printf("%-5s %9d %10.4f %14.1f\n", dos ? "dos" : "unix", lines, best, best * 1e9 / lines);
    }
  }
  return 0;
}
