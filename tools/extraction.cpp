#include "tools/extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/wildcard.h"
#include "tools/entry_path.h"

namespace vanta {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;
using Writer = std::unique_ptr<archive, WriterDeleter>;

// The secure flags guard the writer itself as well: paths handed to it are
// relative to the destination (the current folder) and never hold "..", and
// nothing is written through a symbolic link found on disk.
constexpr int kWriteFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                            ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

std::string ErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

std::string StoredName(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8) return utf8;
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

std::string Join(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& c : components) path += (path.empty() ? "" : "/") + c;
  return path;
}

// A mask without a folder is matched against the file name in any folder; one
// with a folder against the whole stored path. Both without regard to case.
bool Selected(const std::vector<std::string>& masks, const std::vector<std::string>& components) {
  if (masks.empty()) return true;
  std::string name = Cp1252FromUtf8(components.back());
  std::string path = Cp1252FromUtf8(Join(components));
  std::replace(path.begin(), path.end(), '/', '\\');
  return std::any_of(masks.begin(), masks.end(), [&](const std::string& mask) {
    bool hasFolder = mask.find_first_of("\\/") != std::string::npos;
    std::string m = mask;
    std::replace(m.begin(), m.end(), '/', '\\');
    return MatchesMask(hasFolder ? path : name, m);
  });
}

class Extraction {
 public:
  Extraction(const ArchiverInvocation& invocation, std::ostream& errors)
      : invocation_(invocation), errors_(errors) {}

  int Run() {
    if (!Open()) return kArchiverFatal;
    for (;;) {
      archive_entry* entry = nullptr;
      int r = archive_read_next_header(reader_.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_WARN) Report("warning", ErrorText(reader_.get()));
      if (r < ARCHIVE_WARN) return Damaged();
      if (!Handle(entry)) return Damaged();
    }
    return Finish();
  }

 private:
  bool Open() {
    fs::path archivePath = fs::absolute(HostPath(invocation_.archive));
    reader_.reset(archive_read_new());
    archive_read_support_format_rar(reader_.get());
    archive_read_support_format_rar5(reader_.get());
    if (archive_read_open_filename(reader_.get(), archivePath.c_str(), 65536) != ARCHIVE_OK) {
      errors_ << "cannot open archive " << archivePath.string() << ": " << ErrorText(reader_.get()) << "\n";
      return false;
    }
    fs::path destination = invocation_.destination.empty() ? fs::path(".") : HostPath(invocation_.destination);
    std::error_code error;
    fs::create_directories(destination, error);
    if (::chdir(destination.c_str()) != 0) {
      errors_ << "cannot enter destination " << destination.string() << "\n";
      return false;
    }
    writer_.reset(archive_write_disk_new());
    archive_write_disk_set_options(writer_.get(), kWriteFlags);
    return true;
  }

  // False when the archive turned out damaged while reading the entry.
  bool Handle(archive_entry* entry) {
    std::string stored = StoredName(entry);
    EntryPath path = SplitEntryPath(stored);
    if (!path.accepted()) return Refuse(stored, path.refusal);
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      // Folders come into being with the files they hold; an explicit folder
      // entry counts only when everything is extracted with its folders.
      if (invocation_.keepFolders && invocation_.masks.empty()) return Write(entry, path.components);
      return Skip();
    }
    if (!Selected(invocation_.masks, path.components)) return Skip();
    std::vector<std::string> target = path.components;
    if (!invocation_.keepFolders) target = {target.back()};
    if (const char* link = archive_entry_hardlink(entry)) {
      EntryPath linked = SplitEntryPath(link);
      if (!linked.accepted()) return Refuse(stored, "it links to a file outside the destination");
      if (!invocation_.keepFolders) linked.components = {linked.components.back()};
      archive_entry_set_hardlink(entry, Join(linked.components).c_str());
    }
    if (type == AE_IFLNK) {
      const char* to = archive_entry_symlink(entry);
      if (!to || !LinkTargetStaysInside(target.size() - 1, to))
        return Refuse(stored, "it is a link pointing outside the destination");
    }
    if (!invocation_.overwrite && fs::exists(fs::symlink_status(Join(target)))) return Skip();
    return Write(entry, target);
  }

  bool Write(archive_entry* entry, const std::vector<std::string>& target) {
    std::string name = Join(target);
    archive_entry_set_pathname(entry, name.c_str());
    matched_ = true;
    int r = archive_write_header(writer_.get(), entry);
    if (r < ARCHIVE_WARN) {
      Report(name, ErrorText(writer_.get()));
      worst_ = std::max(worst_, static_cast<int>(kArchiverWriteError));
      return Skip();
    }
    bool intact = CopyData(name);
    archive_write_finish_entry(writer_.get());
    return intact;
  }

  bool CopyData(const std::string& name) {
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) return true;
      if (r < ARCHIVE_WARN) return false;
      if (archive_write_data_block(writer_.get(), block, size, offset) < ARCHIVE_WARN) {
        Report(name, ErrorText(writer_.get()));
        worst_ = std::max(worst_, static_cast<int>(kArchiverWriteError));
        return archive_read_data_skip(reader_.get()) >= ARCHIVE_WARN;
      }
    }
  }

  bool Skip() { return archive_read_data_skip(reader_.get()) >= ARCHIVE_WARN; }

  bool Refuse(const std::string& stored, const std::string& why) {
    Report(stored, "refused: " + why);
    worst_ = std::max(worst_, static_cast<int>(kArchiverWarning));
    return Skip();
  }

  int Damaged() {
    Report(Utf8FromCp1252(invocation_.archive), "the archive is damaged: " + ErrorText(reader_.get()));
    Close();
    return kArchiverFatal;
  }

  int Finish() {
    Close();
    if (worst_ == kArchiverOk && !matched_) {
      Report(Utf8FromCp1252(invocation_.archive), "no files to extract");
      return kArchiverNoFiles;
    }
    return worst_;
  }

  // Completes what was already written (times of the last file, folders).
  void Close() {
    if (writer_) archive_write_close(writer_.get());
  }

  // `subject` is UTF-8: a stored name or a mapped path.
  void Report(const std::string& subject, const std::string& text) {
    errors_ << subject << ": " << text << "\n";
  }

  const ArchiverInvocation& invocation_;
  std::ostream& errors_;
  Reader reader_;
  Writer writer_;
  int worst_ = kArchiverOk;
  bool matched_ = false;
};

}  // namespace

int ExtractArchive(const ArchiverInvocation& invocation, std::ostream& errors) {
  return Extraction(invocation, errors).Run();
}

}  // namespace vanta
