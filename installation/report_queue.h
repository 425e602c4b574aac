#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "installation/run_report.h"
#include "platform/file_system.h"

// The reports a store could not send yet, kept in the installation folder
// until a later run sends them: one file, VantaUpdate.relatorios, one report a
// line, oldest first. The file is always written whole under a temporary name
// and renamed over the old one (platform/file_system.h), so that a power cut
// leaves the old queue or the new one; it holds at most kMaxKeptReports, the
// newest. Only a run that holds the installation lock touches it.
namespace vanta {

inline constexpr const char* kReportQueueFile = "VantaUpdate.relatorios";
inline constexpr std::size_t kMaxKeptReports = 100;

// The queue's text for `reports` (every one, in order), and back. A line that
// cannot be read is skipped.
std::string ReportQueueText(const std::vector<RunReport>& reports);
std::vector<RunReport> ParseReportQueue(const std::string& text);

class ReportQueue {
 public:
  // `path` is the queue file (normally kReportQueueFile in the working
  // folder); `files` must outlive the object.
  ReportQueue(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  // The reports kept, oldest first; none when there is no file or it
  // cannot be read.
  std::vector<RunReport> Load() const;
  // Keeps exactly `reports` (the newest kMaxKeptReports of them); an empty
  // list removes the file. False when the file could not be written or
  // removed (the previous one is then as it was).
  bool Keep(const std::vector<RunReport>& reports) const;

 private:
  FileSystem& files_;
  std::string path_;
};

}  // namespace vanta
