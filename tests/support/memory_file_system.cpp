/*
 * Keeps a case-insensitive in-memory file system for tests. files_, folders_ and links_ are maps
 * keyed by the upper-cased path with "\" separators, and each entry keeps its path as written for
 * listings. File contents live in shared Data, so hard links, renamed files and open writers all
 * see the same bytes, while a reader gets a snapshot. The empty key (current folder) and drive
 * roots are folders without an entry. Operations consult the public faults settings, which can
 * refuse opens, renames or deletes, fail syncs, or limit the free space that writers use up.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <iterator>

#include "platform/wildcard.h"

namespace vanta::test {
namespace {

// A path as written, with "\" between folders and without a leading ".\"
// or a final "\".
std::string Plain(const std::string& path) {
  std::string plain = path;
  // Forward slashes become backslashes first, so "./Data/" becomes "Data", and "." or ".\" becomes
  // the empty path of the current folder.
  std::replace(plain.begin(), plain.end(), '/', '\\');
  while (plain.rfind(".\\", 0) == 0) plain.erase(0, 2);
  while (!plain.empty() && plain.back() == '\\') plain.pop_back();
  return plain == "." ? std::string() : plain;
}

// The path's key: the plain path, upper-cased.
std::string Key(const std::string& path) {
  std::string key = Plain(path);
  // Each byte goes through toupper, so "data\x.TXT" and "DATA/X.txt" share one key.
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The key of the folder that holds `key`; "" for the current folder.
std::string Parent(const std::string& key) {
  const std::size_t last = key.find_last_of('\\');
  // A key without a backslash lies in the current folder, e.g. "A" has parent "" while "A\B" has
  // parent "A".
  return last == std::string::npos ? std::string() : key.substr(0, last);
}

bool IsDriveRoot(const std::string& key) { return key.size() == 2 && key[1] == ':'; }

// The DOS file date keeps even seconds only.
DateTime TwoSeconds(DateTime time) {
  const std::time_t seconds = ToUnixTime(time);
  // The double modulo also rounds negative seconds toward the earlier time: 7 gives 6, and -3
  // gives -4.
  return FromUnixTime(seconds - (((seconds % 2) + 2) % 2));
}

// A path inside `root` (a key, "" for the current folder), or empty.
std::optional<std::string> Inside(const std::string& root, const std::string& key, const std::string& path) {
  // With the current folder as root, every entry is inside it under its whole plain path.
  if (root.empty()) return Plain(path);
  // The separator check keeps root "A" from matching key "AB\C"; the result keeps the entry's own
  // case, e.g. root "A" and path "a\Sub\f" give "Sub\f".
  if (key.size() <= root.size() || key.compare(0, root.size(), root) != 0 || key[root.size()] != '\\')
    return std::nullopt;
  return Plain(path).substr(root.size() + 1);
}

class MemoryWritableFile final : public WritableFile {
 public:
  // faults_ refers to the file system's faults, so the writer must not outlive it and sees fault
  // changes made after opening.
  MemoryWritableFile(std::shared_ptr<MemoryFileSystem::Data> data, FileSystemFaults& faults)
      : data_(std::move(data)), faults_(faults) {}

  int Write(const char* bytes, std::size_t size) override {
    std::size_t fits = size;
    // A full disk gives a partial write: with 10 bytes and spaceLeft 4, four bytes are appended,
    // spaceLeft drops to 0 and ENOSPC is returned.
    if (faults_.spaceLeft) fits = std::min(size, *faults_.spaceLeft);
    data_->bytes.append(bytes, fits);
    if (faults_.spaceLeft) *faults_.spaceLeft -= fits;
    data_->time = Now();
    return fits == size ? 0 : ENOSPC;
  }
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_->bytes.size()); }
  int Truncate(std::int64_t size) override {
    // Only shrinking is done; a larger size leaves the bytes as they are.
    if (static_cast<std::size_t>(size) < data_->bytes.size()) data_->bytes.resize(static_cast<std::size_t>(size));
    return 0;
  }
  // Only the bytes past the file's end take space on the disk.
  int WriteAt(std::int64_t offset, const char* bytes, std::size_t size) override {
    const std::size_t at = static_cast<std::size_t>(offset);
    std::size_t end = at + size;
    int error = 0;
    // The writable end is the current size plus the space left, e.g. size 10, spaceLeft 3, offset
    // 8 and 10 bytes clip the end to 13: three bytes are charged, the file grows to 13, five bytes
    // are copied at 8, and ENOSPC is returned.
    if (faults_.spaceLeft && end > data_->bytes.size() + *faults_.spaceLeft) {
      end = data_->bytes.size() + *faults_.spaceLeft;
      error = ENOSPC;
    }
    if (end > data_->bytes.size()) {
      if (faults_.spaceLeft) *faults_.spaceLeft -= end - data_->bytes.size();
      // Any gap between the old end and the offset is filled with zero bytes.
      data_->bytes.resize(end, '\0');
    }
    if (end > at) std::copy_n(bytes, end - at, data_->bytes.begin() + static_cast<std::ptrdiff_t>(at));
    data_->time = Now();
    return error;
  }
  int SetPermissions(unsigned permissions) override {
    data_->permissions = permissions;
    return 0;
  }
  int SetModified(std::chrono::sys_seconds time) override {
    data_->time = FromUnixTime(static_cast<std::time_t>(time.time_since_epoch().count()));
    return 0;
  }
  // The bytes are already in memory, so finishing only reports the sync fault.
  int Finish() override { return faults_.syncFails ? EIO : 0; }

 private:
  std::shared_ptr<MemoryFileSystem::Data> data_;
  FileSystemFaults& faults_;
};

// Reads the bytes the file held when it was opened.
class MemoryReadableFile final : public ReadableFile {
 public:
  explicit MemoryReadableFile(std::string bytes) : bytes_(std::move(bytes)) {}

  long Read(char* buffer, std::size_t size, int&) override {
    // position_ never passes the end, so the subtraction cannot wrap, and a read at the end
    // returns 0.
    const std::size_t count = std::min(size, bytes_.size() - position_);
    std::copy_n(bytes_.data() + position_, count, buffer);
    position_ += count;
    return static_cast<long>(count);
  }

  long ReadAt(std::int64_t offset, char* buffer, std::size_t size, int&) override {
    // An offset past the end is clamped, giving a count of 0; ReadAt leaves position_ unchanged.
    const std::size_t at = std::min(static_cast<std::size_t>(offset), bytes_.size());
    const std::size_t count = std::min(size, bytes_.size() - at);
    std::copy_n(bytes_.data() + at, count, buffer);
    return static_cast<long>(count);
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace

MemoryFileSystem::File* MemoryFileSystem::Find(const std::string& path) {
  const auto found = files_.find(Key(path));
  return found == files_.end() ? nullptr : &found->second;
}

bool MemoryFileSystem::IsFolder(const std::string& key) const {
  return key.empty() || IsDriveRoot(key) || folders_.count(key) > 0;
}

bool MemoryFileSystem::FolderOfExists(const std::string& key) const { return IsFolder(Parent(key)); }

int MemoryFileSystem::Fault(const std::map<std::string, int>& faults, const std::string& path) const {
  for (const auto& [faulty, error] : faults) {
    // Both sides are keyed, so fault entries match whatever case or slash style they were written
    // in; the first match in map order wins.
    if (Key(faulty) == Key(path)) return error;
  }
  return 0;
}

bool MemoryFileSystem::Undeletable(const std::string& path) const {
  return std::any_of(faults.undeletable.begin(), faults.undeletable.end(),
                     [&](const std::string& faulty) { return Key(faulty) == Key(path); });
}

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes, std::optional<DateTime> time) {
  CreateFolders(Parent(Plain(path)));
  // Missing parent folders are made first; a new Data replaces any old one, so hard links to the
  // old file keep their bytes.
  files_[Key(path)] = File{Plain(path), std::make_shared<Data>(Data{bytes, time.value_or(Now())})};
}

std::optional<std::string> MemoryFileSystem::Contents(const std::string& path) const {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) return std::nullopt;
  return found->second.data->bytes;
}

std::vector<std::string> MemoryFileSystem::FilePaths() const {
  std::vector<std::string> paths;
  for (const auto& [key, file] : files_) paths.push_back(file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool MemoryFileSystem::FileExists(const std::string& path) { return Find(path) != nullptr; }

bool MemoryFileSystem::DeleteFile(const std::string& path) {
  // Links are looked at first; a file marked undeletable stays and gives false.
  if (links_.erase(Key(path)) > 0) return true;
  if (Find(path) == nullptr || Undeletable(path)) return false;
  files_.erase(Key(path));
  return true;
}

bool MemoryFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  File* source = Find(from);
  if (source == nullptr || Fault(faults.unopenable, from) != 0 || Fault(faults.unopenable, to) != 0) return false;
  if (IsFolder(Key(to)) || !FolderOfExists(Key(to)) || (failIfExists && Find(to) != nullptr)) return false;
  if (Undeletable(to) && Find(to) != nullptr) return false;
  // The source is copied before CreateFile, which clears the target's bytes and would empty the
  // source when both names share one Data.
  const Data copied = *source->data;
  int error = 0;
  std::unique_ptr<WritableFile> target = CreateFile(to, error);
  if (!target || target->Write(copied.bytes.data(), copied.bytes.size()) != 0 || target->Finish() != 0) return false;
  // The copy takes the source's time, not the time of writing.
  Find(to)->data->time = copied.time;
  return !faults.syncFails;
}

std::optional<DateTime> MemoryFileSystem::FileAge(const std::string& path) {
  const File* file = Find(path);
  if (file == nullptr) return std::nullopt;
  return TwoSeconds(file->data->time);
}

bool MemoryFileSystem::SetFileDate(const std::string& path, DateTime time) {
  const DateTimeParts parts = DecodeDateTime(time);
  File* file = Find(path);
  // The accepted years are those of DOS dates, 1980 to 2107.
  if (parts.year < 1980 || parts.year > 2107 || file == nullptr || Fault(faults.unopenable, path) != 0) return false;
  file->data->time = TwoSeconds(time);
  return true;
}

std::vector<std::string> MemoryFileSystem::FindNames(const std::string& mask) {
  std::vector<std::string> names;
  auto consider = [&](const std::string& key, const std::string& path) {
    // Only entries in the current folder count, and names starting with "." are left out.
    if (!Parent(key).empty() || path.empty() || path[0] == '.' || !MatchesMask(path, mask)) return;
    names.push_back(path);
  };
  for (const auto& [key, file] : files_) consider(key, file.path);
  for (const auto& [key, path] : folders_) consider(key, path);
  return names;
}

int MemoryFileSystem::ReplaceFile(const std::string& from, const std::string& to) {
  // All checks come before any change, so a failing rename leaves every map as it was.
  if (Find(from) == nullptr && links_.count(Key(from)) == 0) return ENOENT;
  if (const int error = Fault(faults.failingRenames, to); error != 0) return error;
  if (Undeletable(to) || Undeletable(from)) return EBUSY;
  if (IsFolder(Key(to))) return EISDIR;
  if (!FolderOfExists(Key(to))) return ENOENT;
  if (const auto link = links_.find(Key(from)); link != links_.end()) {
    Link moved{Plain(to), link->second.text};
    links_.erase(link);
    files_.erase(Key(to));
    links_[Key(to)] = moved;
    return faults.syncFails ? EIO : 0;
  }
  // A file moved onto a link replaces the link; the moved File keeps its Data, so open writers
  // follow it to the new name.
  links_.erase(Key(to));
  File moved = *Find(from);
  moved.path = Plain(to);
  files_.erase(Key(from));
  files_[Key(to)] = moved;
  return faults.syncFails ? EIO : 0;
}

std::unique_ptr<WritableFile> MemoryFileSystem::CreateFile(const std::string& path, int& error) {
  error = Fault(faults.unopenable, path);
  if (error == 0 && IsFolder(Key(path))) error = EISDIR;
  if (error == 0 && !FolderOfExists(Key(path))) error = ENOENT;
  if (error != 0) return nullptr;
  File* file = Find(path);
  if (file == nullptr) {
    // An existing file keeps its Data and is emptied in place, so its hard links are emptied too.
    file = &(files_[Key(path)] = File{Plain(path), std::make_shared<Data>(Data{"", Now()})});
  }
  file->data->bytes.clear();
  file->data->time = Now();
  return std::make_unique<MemoryWritableFile>(file->data, faults);
}

std::unique_ptr<WritableFile> MemoryFileSystem::OpenFileForAppend(const std::string& path, int& error) {
  error = Fault(faults.unopenable, path);
  File* file = Find(path);
  // No file is created here; the writer appends, since Write always adds at the end.
  if (error == 0 && file == nullptr) error = IsFolder(Key(path)) ? EISDIR : ENOENT;
  if (error != 0) return nullptr;
  return std::make_unique<MemoryWritableFile>(file->data, faults);
}

std::unique_ptr<ReadableFile> MemoryFileSystem::OpenFile(const std::string& path, int& error) {
  error = Fault(faults.unopenable, path);
  const File* file = Find(path);
  if (error == 0 && file == nullptr) error = IsFolder(Key(path)) ? EISDIR : ENOENT;
  if (error != 0) return nullptr;
  // The reader gets a copy of the bytes, so later writes do not show in it.
  return std::make_unique<MemoryReadableFile>(file->data->bytes);
}

int MemoryFileSystem::ReadFile(const std::string& path, std::string& content, std::size_t maxBytes) {
  content.clear();
  if (const int error = Fault(faults.unopenable, path); error != 0) return error;
  if (IsFolder(Key(path))) return kNotARegularFile;
  const File* file = Find(path);
  if (file == nullptr) return ENOENT;
  // maxBytes cuts the content; substr takes the whole file when it is shorter.
  content = file->data->bytes.substr(0, maxBytes);
  return 0;
}

bool MemoryFileSystem::ReadBlocks(const std::string& path, bool sync,
                                  const std::function<void(const char* data, std::size_t size)>& consume) {
  const File* file = Find(path);
  if (file == nullptr || Fault(faults.unopenable, path) != 0 || (sync && faults.syncFails)) return false;
  const std::string bytes = file->data->bytes;
  // The whole content goes to consume in one block, and an empty file never calls it.
  if (!bytes.empty()) consume(bytes.data(), bytes.size());
  return true;
}

int MemoryFileSystem::WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (const int error = Fault(faults.unopenable, path); error != 0) return error;
  if (!FolderOfExists(Key(path))) return ENOENT;
  // The checks come before any change, so a failure leaves the old file untouched; on success the
  // full new size is charged against spaceLeft, and the new Data separates the path from its hard
  // links.
  if (faults.spaceLeft && bytes.size() > *faults.spaceLeft) return ENOSPC;
  if (faults.syncFails) return EIO;
  if (const int error = Fault(faults.failingRenames, path); error != 0) return error;
  if (IsFolder(Key(path))) return EISDIR;
  if (Undeletable(path)) return EBUSY;
  if (faults.spaceLeft) *faults.spaceLeft -= bytes.size();
  files_[Key(path)] = File{Plain(path), std::make_shared<Data>(Data{bytes, Now()})};
  return 0;
}

bool MemoryFileSystem::SameContents(const std::string& a, const std::string& b) {
  const File* first = Find(a);
  const File* second = Find(b);
  return first != nullptr && second != nullptr && Fault(faults.unopenable, a) == 0 &&
         Fault(faults.unopenable, b) == 0 && first->data->bytes == second->data->bytes;
}

std::optional<std::int64_t> MemoryFileSystem::FileSize(const std::string& path) {
  const File* file = Find(path);
  if (file == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(file->data->bytes.size());
}

bool MemoryFileSystem::SyncFile(const std::string& path) { return Find(path) != nullptr && !faults.syncFails; }

bool MemoryFileSystem::SyncFolderOf(const std::string& path) { return FolderOfExists(Key(path)) && !faults.syncFails; }

bool MemoryFileSystem::SyncFolder(const std::string& folder) { return IsFolder(Key(folder)) && !faults.syncFails; }

bool MemoryFileSystem::Exists(const std::string& path) { return KindOf(path) != EntryKind::kNone; }

bool MemoryFileSystem::CreateFolders(const std::string& folder) {
  const std::string key = Key(folder);
  if (IsFolder(key)) return true;
  // Every level is checked for a file before the topmost missing folder is made, so a file "A\B"
  // makes CreateFolders("a\b\c") fail with nothing created.
  if (files_.count(key) > 0 || !CreateFolders(Parent(Plain(folder)))) return false;
  folders_[key] = Plain(folder);
  return true;
}

bool MemoryFileSystem::RemoveTree(const std::string& folder) {
  const std::string root = Key(folder);
  // The current folder and drive roots are never removed.
  if (root.empty() || IsDriveRoot(root)) return false;
  auto under = [](const std::string& key, const std::string& top) {
    return key == top || key.rfind(top + "\\", 0) == 0;
  };
  for (auto it = files_.begin(); it != files_.end();) {
    // Undeletable files stay, while links under the root are removed.
    it = under(it->first, root) && !Undeletable(it->second.path) ? files_.erase(it) : std::next(it);
  }
  for (auto it = links_.begin(); it != links_.end();) it = under(it->first, root) ? links_.erase(it) : std::next(it);
  // A folder that still holds a file stays, with the folders above it.
  auto holdsAFile = [&](const std::string& key) {
    return std::any_of(files_.begin(), files_.end(), [&](const auto& entry) { return under(entry.first, key); });
  };
  for (auto it = folders_.begin(); it != folders_.end();) {
    // holdsAFile looks at files only, so an undeletable "A\B\f" keeps the folders "A\B" and "A".
    it = under(it->first, root) && !holdsAFile(it->first) ? folders_.erase(it) : std::next(it);
  }
  // Success means no file is left under the root.
  return !holdsAFile(root);
}

std::optional<FolderTree> MemoryFileSystem::ListTree(const std::string& folder) {
  const std::string root = Key(folder);
  if (!IsFolder(root)) return std::nullopt;
  FolderTree tree;
  for (const auto& [key, file] : files_) {
    if (std::optional<std::string> inside = Inside(root, key, file.path)) tree.files.push_back(*inside);
  }
  for (const auto& [key, path] : folders_) {
    if (std::optional<std::string> inside = Inside(root, key, path)) tree.folders.push_back(*inside);
  }
  return tree;
}

int MemoryFileSystem::ListFiles(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string root = Key(folder);
  if (const int error = Fault(faults.unopenable, folder)) return error;
  // A file given as the folder gives ENOTDIR, a missing name ENOENT.
  if (!IsFolder(root)) return Find(folder) != nullptr ? ENOTDIR : ENOENT;
  for (const auto& [key, file] : files_) {
    const std::optional<std::string> inside = Inside(root, key, file.path);
    // Only direct children count: a name still holding "\" lies in a subfolder.
    if (inside && inside->find('\\') == std::string::npos) names.push_back(*inside);
  }
  return 0;
}

std::unique_ptr<WritableFile> MemoryFileSystem::CreateNewFile(const std::string& path, int& error) {
  // Exists counts links and folders too, so any entry of that name gives EEXIST.
  error = Exists(path) ? EEXIST : 0;
  if (error != 0) return nullptr;
  return CreateFile(path, error);
}

EntryKind MemoryFileSystem::KindOf(const std::string& path) {
  const std::string key = Key(path);
  // A link takes precedence over a folder or file with the same key.
  if (links_.count(key) > 0) return EntryKind::kLink;
  if (IsFolder(key)) return EntryKind::kFolder;
  return Find(path) != nullptr ? EntryKind::kFile : EntryKind::kNone;
}

bool MemoryFileSystem::FolderExists(const std::string& path) { return IsFolder(Key(path)); }

int MemoryFileSystem::CreateFolder(const std::string& folder) {
  if (Exists(folder)) return EEXIST;
  if (!FolderOfExists(Key(folder))) return ENOENT;
  // Unlike CreateFolders, only one level is made, and the parent must exist.
  folders_[Key(folder)] = Plain(folder);
  return 0;
}

int MemoryFileSystem::ListNames(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  const std::string root = Key(folder);
  if (const int error = Fault(faults.unopenable, folder)) return error;
  if (!IsFolder(root)) return Find(folder) != nullptr ? ENOTDIR : ENOENT;
  auto consider = [&](const std::string& key, const std::string& path) {
    const std::optional<std::string> inside = Inside(root, key, path);
    if (inside && inside->find('\\') == std::string::npos) names.push_back(*inside);
  };
  for (const auto& [key, file] : files_) consider(key, file.path);
  for (const auto& [key, path] : folders_) consider(key, path);
  // Links are listed along with files and folders, unlike in ListFiles.
  for (const auto& [key, link] : links_) consider(key, link.path);
  return 0;
}

int MemoryFileSystem::CreateSymbolicLink(const std::string& path, const std::string& linkText) {
  if (Exists(path)) return EEXIST;
  if (!FolderOfExists(Key(path))) return ENOENT;
  links_[Key(path)] = Link{Plain(path), linkText};
  return 0;
}

int MemoryFileSystem::CreateHardLink(const std::string& path, const std::string& existing) {
  const File* file = Find(existing);
  if (file == nullptr) return ENOENT;
  if (Exists(path)) return EEXIST;
  if (!FolderOfExists(Key(path))) return ENOENT;
  // The new name shares the existing Data, so writes through either show in both, and deleting one
  // leaves the other.
  files_[Key(path)] = File{Plain(path), file->data};
  return 0;
}

}  // namespace vanta::test
