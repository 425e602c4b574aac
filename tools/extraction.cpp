/*
 * Extracts RAR and RAR 5 archives with libarchive, reading the archive's bytes through a
 * FileSystem. ExtractArchive runs one Extraction. Open sets up the reader, the byte source, the
 * separately parsed RAR 4 headers and the destination, and Run then hands each entry header to
 * Handle. Handle refuses, skips, makes a folder, places a link or stages a file. Refusals and
 * write failures raise worst_ and let the extraction go on. Damaged data stop it with
 * kArchiverFatal, and Finish reports "no files to extract" when nothing matched.
 */
#include "tools/extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_path.h"
#include "platform/text_encoding.h"
#include "platform/wildcard.h"
#include "tools/crc32.h"
#include "tools/entry_path.h"
#include "tools/entry_target.h"
#include "tools/rar4_headers.h"
#include "tools/staged_file.h"

namespace vanta {

namespace fs = std::filesystem;

namespace {

struct ReaderDeleter {
  // Freeing the reader also closes it.
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

std::string ErrorText(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive names no error when the archive simply ends too early.
  return text ? text : "it ends too early or cannot be read";
}

// The UTF-8 name comes first, then the raw name. With neither, the name is empty, which
// SplitEntryPath refuses as naming nothing.
std::string StoredName(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8) return utf8;
  const char* name = archive_entry_pathname(entry);
  return name ? name : "";
}

// {"a", "b"} becomes "a/b".
std::string Join(const std::vector<std::string>& components) {
  std::string path;
  for (const std::string& c : components) path += (path.empty() ? "" : "/") + c;
  return path;
}

// A mask without a folder is matched against the file name in any folder; one
// with a folder against the whole stored path. Both without regard to case.
bool Selected(const std::vector<std::string>& masks, const std::vector<std::string>& components) {
  if (masks.empty()) return true;
  // The masks are Windows-1252 text, so the name and path are converted to it, and the path takes
  // "\" separators. Mask "*.exe" matches "bin/Tool.exe" by its name, and "bin\*.exe" matches it by
  // its path.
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

// The archive's bytes as libarchive reads them, from a file of a FileSystem.
class ArchiveSource {
 public:
  // size is the total the skip and seek callbacks measure against.
  ArchiveSource(std::unique_ptr<ReadableFile> file, std::string shownPath, std::int64_t size)
      : file_(std::move(file)), shownPath_(std::move(shownPath)), size_(size) {}

  // Hands the reader the source's callbacks and opens it (libarchive reads
  // the start to tell the format); ARCHIVE_OK or libarchive's failure.
  int OpenIn(archive* reader) {
    // The reader calls back with this pointer, so the source must stay alive as long as the
    // reader.
    archive_read_set_callback_data(reader, this);
    archive_read_set_read_callback(reader, &ArchiveSource::ReadBlock);
    archive_read_set_skip_callback(reader, &ArchiveSource::Skip);
    archive_read_set_seek_callback(reader, &ArchiveSource::Seek);
    return archive_read_open1(reader);
  }

 private:
  // Each call reads up to 64 KiB at position_ into the one buffer, which stays valid until the
  // next call. A return of 0 tells libarchive the data have ended.
  static la_ssize_t ReadBlock(archive* reader, void* self, const void** block) {
    ArchiveSource& source = *static_cast<ArchiveSource*>(self);
    int error = 0;
    const long got = source.file_->ReadAt(source.position_, source.buffer_, sizeof source.buffer_, error);
    if (got < 0) {
      archive_set_error(reader, error, "Error reading '%s'", source.shownPath_.c_str());
      return -1;
    }
    source.position_ += got;
    *block = source.buffer_;
    return got;
  }

  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    ArchiveSource& source = *static_cast<ArchiveSource*>(self);
    // A skip never passes the end: at position 100 of 150, a request for 80 skips 50. At or past
    // the end it skips 0.
    const la_int64_t skipped = std::clamp<la_int64_t>(source.size_ - source.position_, 0, request);
    source.position_ += skipped;
    return skipped;
  }

  static la_int64_t Seek(archive* reader, void* self, la_int64_t offset, int whence) {
    ArchiveSource& source = *static_cast<ArchiveSource*>(self);
    // SEEK_END with offset -10 on a 1000-byte archive gives 990. Only a negative position is
    // refused.
    const la_int64_t base = whence == SEEK_CUR ? source.position_ : whence == SEEK_END ? source.size_ : 0;
    if (base + offset < 0) {
      archive_set_error(reader, EINVAL, "Error seeking in '%s'", source.shownPath_.c_str());
      return ARCHIVE_FATAL;
    }
    source.position_ = base + offset;
    return source.position_;
  }

  std::unique_ptr<ReadableFile> file_;
  const std::string shownPath_;
  const std::int64_t size_;
  std::int64_t position_ = 0;
  char buffer_[65536];
};

mode_t CurrentUmask() {
  // The umask can only be read by setting it, so it is set to 0 and restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The outcome of reading one entry's data.
enum class DataResult { kWritten, kWriteFailed, kDamaged };

// Every file is written to a temporary name and renamed over its target only
// once all its data arrived, its size is the declared one and (for stored RAR 4
// entries, which libarchive does not check) its CRC matches the header's. A
// damaged archive stops the extraction; the files already completed stay, the
// one in work is left as it was.
class Extraction {
 public:
  Extraction(FileSystem& files, const ArchiverInvocation& invocation, std::ostream& errors)
      : files_(files), invocation_(invocation), errors_(errors), umask_(CurrentUmask()) {}

  int Run() {
    if (!Open()) return kArchiverFatal;
    // index counts the headers read, so each RAR 4 entry is matched with the parsed header at the
    // same position.
    for (size_t index = 0;; ++index) {
      archive_entry* entry = nullptr;
      int r = archive_read_next_header(reader_.get(), &entry);
      if (r == ARCHIVE_EOF) break;
      // A warning is reported and the entry is still handled. Anything worse is damage.
      if (r == ARCHIVE_WARN) Report("warning", ErrorText(reader_.get()));
      if (r < ARCHIVE_WARN) return Damaged(ErrorText(reader_.get()));
      std::optional<Rar4FileHeader> header;
      // Only RAR 4 gets a parsed header, so RAR 5 entries get no CRC check here.
      if (archive_format(reader_.get()) == ARCHIVE_FORMAT_RAR) {
        if (index >= rar4Headers_.size()) return Damaged("an entry's header cannot be read");
        header = rar4Headers_[index];
      }
      if (!Handle(entry, header)) return Damaged(damage_);
    }
    return Finish();
  }

 private:
  bool Open() {
    // The absolute path is the one every message shows.
    const std::string archivePath = fs::absolute(HostPath(invocation_.archive)).string();
    reader_.reset(archive_read_new());
    archive_read_support_format_rar(reader_.get());
    archive_read_support_format_rar5(reader_.get());
    int error = 0;
    std::unique_ptr<ReadableFile> file = files_.OpenFile(archivePath, error);
    if (!file) {
      errors_ << "cannot open archive " << archivePath << ": Failed to open '" << archivePath << "'\n";
      return false;
    }
    // An unknown size becomes 0, which makes skips move nowhere and SEEK_END count from 0.
    source_ = std::make_unique<ArchiveSource>(std::move(file), archivePath,
                                              files_.FileSize(archivePath).value_or(0));
    if (source_->OpenIn(reader_.get()) != ARCHIVE_OK) {
      errors_ << "cannot open archive " << archivePath << ": " << ErrorText(reader_.get()) << "\n";
      return false;
    }
    // These headers come from a separate parse and are indexed by entry order.
    rar4Headers_ = ReadRar4FileHeaders(files_, archivePath);
    destination_ = invocation_.destination.empty() ? std::string(".") : HostPath(invocation_.destination).string();
    while (destination_.size() > 1 && destination_.back() == '/') destination_.pop_back();
    // The result is not checked here; the existence test below decides.
    files_.CreateFolders(destination_);
    if (!files_.FolderExists(destination_)) {
      errors_ << "cannot enter destination " << destination_ << "\n";
      return false;
    }
    return true;
  }

  // False when the archive turned out damaged (damage_ says how).
  bool Handle(archive_entry* entry, const std::optional<Rar4FileHeader>& header) {
    std::string stored = StoredName(entry);
    EntryPath path = SplitEntryPath(stored);
    // A refused path is reported before anything touches the disk.
    if (!path.accepted()) return Refuse(stored, path.refusal);
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      // Folders come into being with the files they hold; an explicit folder
      // entry counts only when everything is extracted with its folders. Its
      // (empty) data are never read: libarchive refuses that for RAR 5.
      if (invocation_.keepFolders && invocation_.masks.empty()) MakeFolder(stored, path.components);
      return true;
    }
    // Masks see the full stored path even when the extraction is flat.
    if (!Selected(invocation_.masks, path.components)) return Skip();
    std::vector<std::string> components = path.components;
    // A flat extraction keeps only the last name.
    if (!invocation_.keepFolders) components = {components.back()};
    if (type == AE_IFLNK) {
      const char* to = archive_entry_symlink(entry);
      // The depth is the number of folders above the link: for "a/b/l", "../x" takes the depth
      // from 2 to 1 and stays inside.
      if (!to || !LinkTargetStaysInside(components.size() - 1, to))
        return Refuse(stored, "it is a link pointing outside the destination");
    }
    // A hard link's target is checked like a stored path and flattened the same way.
    if (const char* link = archive_entry_hardlink(entry)) {
      EntryPath linked = SplitEntryPath(link);
      if (!linked.accepted()) return Refuse(stored, "it links to a file outside the destination");
      if (!invocation_.keepFolders) linked.components = {linked.components.back()};
      return PlaceLinkEntry(stored, components, Join(linked.components), true);
    }
    EntryTarget target = ResolveEntryTarget(files_, destination_, components, /*createFolders=*/true);
    if (!target.ok()) return WriteFailed(stored, target.error);
    // An existing file that is not replaced does not set matched_, so an extraction that skips
    // everything ends with "no files to extract".
    if (!invocation_.overwrite && files_.Exists(InFolder(destination_, target.path))) return Skip();
    matched_ = true;
    if (type == AE_IFLNK) return PlaceLinkEntry(stored, components, archive_entry_symlink(entry), false);
    // Devices, pipes and other types are refused.
    if (type != AE_IFREG) return Refuse(stored, "it is no file, folder or link");
    return WriteFile(entry, header, target.path);
  }

  void MakeFolder(const std::string& stored, const std::vector<std::string>& components) {
    matched_ = true;
    std::vector<std::string> withLeaf = components;
    // The "." leaf makes the resolving loop treat every real component as a folder, checking or
    // creating each one.
    withLeaf.push_back(".");
    EntryTarget target = ResolveEntryTarget(files_, destination_, withLeaf, /*createFolders=*/true);
    if (!target.ok()) WriteFailed(stored, target.error);
  }

  bool PlaceLinkEntry(const std::string& stored, const std::vector<std::string>& components,
                      const std::string& linkText, bool hard) {
    EntryTarget target = ResolveEntryTarget(files_, destination_, components, /*createFolders=*/true);
    if (!target.ok()) return WriteFailed(stored, target.error);
    if (!invocation_.overwrite && files_.Exists(InFolder(destination_, target.path))) return Skip();
    matched_ = true;
    std::string linkTo = linkText;
    if (hard) {
      // The hard link's source must already exist. Folders are not created for it, so a missing
      // one fails with ENOENT, and the link uses the source's on-disk spelling.
      EntryTarget source =
          ResolveEntryTarget(files_, destination_, SplitEntryPath(linkText).components, /*createFolders=*/false);
      if (!source.ok()) return WriteFailed(stored, source.error);
      linkTo = source.path;
    }
    std::string error = PlaceLink(files_, destination_, target.path, linkTo, hard);
    if (!error.empty()) return WriteFailed(stored, error);
    // The link is placed, and the entry's data are then skipped to reach the next header.
    return Skip();
  }

  bool WriteFile(archive_entry* entry, const std::optional<Rar4FileHeader>& header, const std::string& target) {
    // The data go to a temporary file, which replaces the target only on Commit.
    StagedFile file(files_, destination_, target);
    if (!file.ok()) return WriteFailed(target, file.error());
    std::int64_t length = 0;
    std::uint32_t crc = 0;
    // The CRC is gathered only for stored RAR 4 entries.
    DataResult result = CopyData(file, header && header->stored() ? &crc : nullptr, length);
    if (result == DataResult::kDamaged) return false;
    // A failed write is reported, and then the rest of the data is skipped. WriteFailed is always
    // true, so the result is Skip's.
    if (result == DataResult::kWriteFailed) return WriteFailed(target, file.error()) && Skip();
    // length is the highest end offset written, so it is compared with the declared size.
    if (archive_entry_size_is_set(entry) && length != archive_entry_size(entry)) {
      damage_ = target + " holds " + std::to_string(length) + " of its " + std::to_string(archive_entry_size(entry)) +
                " bytes";
      return false;
    }
    if (header && header->stored() && crc != header->dataCrc) {
      damage_ = target + ": the data do not match their CRC";
      return false;
    }
    const std::chrono::sys_seconds modified{std::chrono::seconds(archive_entry_mtime(entry))};
    // The mode is the entry's permissions minus the process umask, kept to the rwx bits: 0666 with
    // umask 027 gives 0640.
    if (!file.Commit(length, archive_entry_perm(entry) & ~umask_ & 0777, modified))
      return WriteFailed(target, file.error());
    return true;
  }

  // Reads the entry's data into `file`; `crc` (when given) receives the CRC-32
  // of the data, `length` their end.
  DataResult CopyData(StagedFile& file, std::uint32_t* crc, std::int64_t& length) {
    Crc32Accumulator accumulator;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK) {
        damage_ = ErrorText(reader_.get());
        return DataResult::kDamaged;
      }
      if (crc) {
        // The running CRC holds only for data read in order, so a stored entry's blocks must
        // follow each other without gaps.
        if (offset != length) {
          damage_ = "a stored entry's data are not contiguous";
          return DataResult::kDamaged;
        }
        accumulator.Add(block, size);
      }
      if (!file.Write(block, size, offset)) return DataResult::kWriteFailed;
      // Blocks carry their own offsets, so the end is the largest offset plus size seen so far.
      length = std::max<std::int64_t>(length, offset + static_cast<std::int64_t>(size));
    }
    if (crc) *crc = accumulator.Value();
    return DataResult::kWritten;
  }

  bool Skip() {
    // OK and warnings both let the extraction go on.
    if (archive_read_data_skip(reader_.get()) >= ARCHIVE_WARN) return true;
    damage_ = ErrorText(reader_.get());
    return false;
  }

  bool Refuse(const std::string& stored, const std::string& why) {
    Report(stored, "refused: " + why);
    // worst_ keeps the larger of its value and the new code.
    worst_ = std::max(worst_, static_cast<int>(kArchiverWarning));
    return Skip();
  }

  // The entry is not written; the extraction goes on. Always true.
  bool WriteFailed(const std::string& subject, const std::string& why) {
    Report(subject, why);
    worst_ = std::max(worst_, static_cast<int>(kArchiverWriteError));
    return true;
  }

  // The archive name is converted to UTF-8, since Report expects UTF-8 subjects.
  int Damaged(const std::string& why) {
    Report(Utf8FromCp1252(invocation_.archive), "the archive is damaged: " + why);
    return kArchiverFatal;
  }

  int Finish() {
    // Only a run with no refusal, no failure and no matched entry counts as having no files.
    if (worst_ == kArchiverOk && !matched_) {
      Report(Utf8FromCp1252(invocation_.archive), "no files to extract");
      return kArchiverNoFiles;
    }
    return worst_;
  }

  // `subject` is UTF-8: a stored name or a mapped path.
  void Report(const std::string& subject, const std::string& text) { errors_ << subject << ": " << text << "\n"; }

  FileSystem& files_;
  const ArchiverInvocation& invocation_;
  std::ostream& errors_;
  const mode_t umask_;
  std::unique_ptr<ArchiveSource> source_;  // declared before reader_, so freed after it
  Reader reader_;
  std::string destination_;  // the destination as files_ names it
  std::vector<Rar4FileHeader> rar4Headers_;
  std::string damage_;
  int worst_ = kArchiverOk;
  bool matched_ = false;
};

}  // namespace

int ExtractArchive(FileSystem& files, const ArchiverInvocation& invocation, std::ostream& errors) {
  // The Extraction lives only for this call, and its reader and source go with it.
  return Extraction(files, invocation, errors).Run();
}

}  // namespace vanta
