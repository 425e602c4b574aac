/*
 * Puts the FileSystem interface onto POSIX calls and std::filesystem, with one PosixFileSystem
 * class serving both the program's Windows paths and the host's own paths, chosen once at
 * construction. Each public method maps its path to a host path with Host, makes the system calls,
 * and reports an errno, a bool or an empty result. Names read back from the host go through Name,
 * so listings use the same encoding and separator as the paths passed in. Writes that must survive
 * a power cut follow the order write, fsync the file, rename or close, then fsync the folder
 * through SyncHostFolder. HostWritableFile and HostReadableFile own one descriptor each and retry
 * any call interrupted by a signal.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/descriptor.h"
#include "platform/host_path.h"
#include "platform/regular_file.h"
#include "platform/text_encoding.h"
#include "platform/wildcard.h"

namespace vanta {

namespace fs = std::filesystem;

namespace {

// stat follows symbolic links, so a link to a regular file counts as one and a dangling link does
// not.
bool IsRegularFile(const fs::path& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The DOS file date keeps even seconds only.
std::time_t TruncateToTwoSeconds(std::time_t t) { return t - (((t % 2) + 2) % 2); }

// Copies until read reports end of file. The inner loop handles short writes: a read of 65536
// bytes may be written as 40000 and then 25536. A write that returns 0 counts as failure, so the
// loop cannot spin without progress.
bool CopyContents(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

bool SyncHostFolder(const fs::path& folder) {
  // O_DIRECTORY makes the open fail when the name is not a folder, and nothing is then synced.
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return false;
  // Some file systems cannot sync a folder; that is no failure of the file.
  return (::fsync(dir.get()) == 0 || errno == EINVAL) && dir.Close();
}

// A file being written through its descriptor.
class HostWritableFile final : public WritableFile {
 public:
  explicit HostWritableFile(int fd) : fd_(fd) {}

  // Loops because write may take only part of the buffer. A return of 0 has no errno, so EIO is
  // reported in its place.
  int Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_.get(), data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  std::int64_t Size() const override {
    struct stat st {};
    return ::fstat(fd_.get(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
  }

  // Returns 0 or the errno, like the other methods, never -1.
  int Truncate(std::int64_t size) override { return ::ftruncate(fd_.get(), size) == 0 ? 0 : errno; }

  // pwrite does not move the descriptor's write position, which is why offset advances here by
  // hand after each partial write.
  int WriteAt(std::int64_t offset, const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_.get(), data, size, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      data += n;
      size -= static_cast<std::size_t>(n);
      offset += n;
    }
    return 0;
  }

  int SetPermissions(unsigned permissions) override {
    // Only the low twelve mode bits are passed on; anything above them is dropped.
    return ::fchmod(fd_.get(), static_cast<mode_t>(permissions & 07777)) == 0 ? 0 : errno;
  }

  int SetModified(std::chrono::sys_seconds time) override {
    const std::time_t seconds = static_cast<std::time_t>(time.time_since_epoch().count());
    // Both the access time and the modification time get the same whole second, with zero
    // nanoseconds.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::futimens(fd_.get(), times) == 0 ? 0 : errno;
  }

  int Finish() override {
    // errno is saved before Close, which could overwrite it. A failed fsync wins over a failed
    // close: that is, the flush's errno is returned even when the close also fails.
    const bool synced = ::fsync(fd_.get()) == 0;
    const int syncError = errno;
    if (!fd_.Close() || !synced) return synced ? errno : syncError;
    return 0;
  }

 private:
  Descriptor fd_;
};

// A file being read through its descriptor.
class HostReadableFile final : public ReadableFile {
 public:
  explicit HostReadableFile(int fd) : fd_(fd) {}

  long Read(char* buffer, std::size_t size, int& error) override {
    for (;;) {
      // Returns 0 at end of file; only EINTR is retried, and any other failure comes back as -1.
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      error = errno;
      return -1;
    }
  }

  long ReadAt(std::int64_t offset, char* buffer, std::size_t size, int& error) override {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), buffer, size, offset);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      error = errno;
      return -1;
    }
  }

 private:
  Descriptor fd_;
};

EntryKind KindOfHost(const fs::path& host) {
  struct stat st {};
  // lstat does not follow a link, so a link is reported as kLink even when what it points at is
  // missing.
  if (::lstat(host.c_str(), &st) != 0) return EntryKind::kNone;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// A descriptor for writing, or the errno of the failed open.
std::unique_ptr<WritableFile> OpenWritable(const fs::path& host, int flags, int& error) {
  int fd;
  do {
    // The 0644 mode takes effect only when O_CREAT makes a new file, and the umask reduces it.
    fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  if (fd < 0) return nullptr;
  return std::make_unique<HostWritableFile>(fd);
}

// How a file system's paths name the host's files.
enum class PathKind {
  kWindows,  // the program's Windows paths (Windows-1252), mapped with HostPath
  kHost,     // the host's own paths (UTF-8, "/" between folders)
};

// The one implementation of FileSystem; paths_ is fixed at construction and decides how Host maps
// names in and how Name and Separator write them back.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(PathKind paths) : paths_(paths) {}

  bool FileExists(const std::string& path) override { return IsRegularFile(Host(path)); }

  bool DeleteFile(const std::string& path) override {
    fs::path host = Host(path);
    // A link to a regular file passes IsRegularFile, and a dangling link passes the kLink test, so
    // either is unlinked itself. A folder passes neither test and is refused before unlink.
    return (IsRegularFile(host) || KindOfHost(host) == EntryKind::kLink) && ::unlink(host.c_str()) == 0;
  }

  int ReplaceFile(const std::string& from, const std::string& to) override {
    const fs::path source = Host(from), target = Host(to);
    // A link is renamed itself: whatever it points at does not matter.
    if (KindOfHost(source) != EntryKind::kLink && !IsRegularFile(source)) return ENOENT;
    // rename replaces an existing target in one step. If the folder sync below then fails, EIO is
    // returned although the new name is already in place.
    if (::rename(source.c_str(), target.c_str()) != 0) return errno;
    // The new name is on the disk only once its folder is.
    return SyncFolderOf(to) ? 0 : EIO;
  }

  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    fs::path source = Host(from), target = Host(to);
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // open follows a link, so fstat checks what the descriptor really refers to, and only a
    // regular file is copied.
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    // The source's 0777 bits apply only when the target is newly created; with O_TRUNC an existing
    // target keeps its own mode.
    Descriptor out(::open(target.c_str(), flags, st.st_mode & 0777));
    // A copy counts only once it is on the disk: it may be the only copy of a
    // program that is about to be removed.
    if (!out.ok() || !CopyContents(in.get(), out.get())) return false;
    // A copy keeps the modification time of its source, as on Windows.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), times);
    // The order is fsync the data, close, then sync the folder, so the folder is synced only after
    // the file's bytes are on the disk.
    return ::fsync(out.get()) == 0 && out.Close() && SyncFolderOf(to);
  }

  std::optional<DateTime> FileAge(const std::string& path) override {
    struct stat st {};
    fs::path host = Host(path);
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // stat follows links. Odd seconds are dropped: a modification time of 1000001 yields 1000000.
    return FromUnixTime(TruncateToTwoSeconds(st.st_mtim.tv_sec));
  }

  bool SetFileDate(const std::string& path, DateTime time) override {
    DateTimeParts parts = DecodeDateTime(time);
    // The year range is checked before anything is opened, so a refused date changes nothing.
    if (parts.year < 1980 || parts.year > 2107) return false;
    // The file is opened for writing without O_TRUNC, so its contents stay and only write
    // permission is needed.
    Descriptor file(::open(Host(path).c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.ok()) return false;
    std::time_t seconds = TruncateToTwoSeconds(ToUnixTime(time));
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::futimens(file.get(), times) == 0;
  }

  std::vector<std::string> FindNames(const std::string& mask) override {
    std::vector<std::string> names;
    std::error_code error;
    // Lists the process's current folder. If iteration fails, the names found so far are returned.
    for (fs::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
      std::string name = Name(it->path().filename());
      // Skipping names that start with "." keeps temporary files such as ".data.cfg.novo" from
      // WriteFileAtomically out of every match.
      if (!name.empty() && name[0] != '.' && MatchesMask(name, mask)) names.push_back(name);
    }
    return names;
  }

  bool SameContents(const std::string& a, const std::string& b) override {
    Descriptor first(::open(Host(a).c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor second(::open(Host(b).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {
    }, sb{};
    if (!first.ok() || !second.ok() || ::fstat(first.get(), &sa) != 0 || ::fstat(second.get(), &sb) != 0) return false;
    // Files of different sizes differ, and the sizes are compared before any byte is read.
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
    std::string bufferA(65536, '\0'), bufferB(65536, '\0');
    for (;;) {
      ssize_t gotA = ::read(first.get(), bufferA.data(), bufferA.size());
      if (gotA < 0 && errno == EINTR) continue;
      if (gotA < 0) return false;
      if (gotA == 0) return true;
      // read may return fewer bytes than asked, so the second file is read until it has supplied
      // exactly gotA bytes. If it ends early, the result is false.
      for (ssize_t done = 0; done < gotA;) {
        ssize_t gotB = ::read(second.get(), bufferB.data() + done, static_cast<size_t>(gotA - done));
        if (gotB < 0 && errno == EINTR) continue;
        if (gotB <= 0) return false;
        done += gotB;
      }
      if (bufferA.compare(0, static_cast<size_t>(gotA), bufferB, 0, static_cast<size_t>(gotA)) != 0) return false;
    }
  }

  bool SyncFolderOf(const std::string& windowsPath) override {
    // absolute is needed because a bare name has no parent: "a.txt" becomes "<current
    // folder>/a.txt", whose parent is the current folder.
    return SyncHostFolder(fs::absolute(Host(windowsPath)).parent_path());
  }

  int WriteFileAtomically(const std::string& windowsPath, const std::string& bytes) override {
    const fs::path target = Host(windowsPath);
    // The temporary sits in the target's own folder, so the rename stays on one file system:
    // "data.cfg" uses ".data.cfg.novo".
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".novo");
    int error = 0;
    {
      // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, so no file
      // elsewhere is written through it.
      Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
      if (!out.ok()) return errno;
      for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t put = ::write(out.get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes has no errno and is reported as ENOSPC.
        if (put <= 0) error = put < 0 ? errno : ENOSPC;
        if (put > 0) done += static_cast<std::size_t>(put);
      }
      if (error == 0 && ::fsync(out.get()) != 0) error = errno;
      if (!out.Close() && error == 0) error = errno;
    }
    // Rename runs only after the data is synced and the descriptor closed. Any earlier failure
    // skips it and removes the temporary instead.
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlink(temporary.c_str());
      return error;
    }
    // The target is already replaced when this runs; a failed folder sync reports EIO without
    // undoing the rename.
    return SyncFolderOf(windowsPath) ? 0 : EIO;
  }

  bool SyncFile(const std::string& windowsPath) override {
    // The file is opened read-only, so syncing needs no write permission.
    Descriptor file(::open(Host(windowsPath).c_str(), O_RDONLY | O_CLOEXEC));
    return file.ok() && ::fsync(file.get()) == 0 && file.Close();
  }

  std::unique_ptr<WritableFile> CreateFile(const std::string& path, int& error) override {
    return OpenWritable(Host(path), O_CREAT | O_TRUNC, error);
  }

  std::unique_ptr<WritableFile> CreateNewFile(const std::string& path, int& error) override {
    // O_EXCL with O_CREAT fails with EEXIST for any existing name, a dangling link included.
    return OpenWritable(Host(path), O_CREAT | O_EXCL | O_NOFOLLOW, error);
  }

  // The final separator is stripped first because a trailing "/" would make lstat resolve a link
  // instead of reporting it.
  EntryKind KindOf(const std::string& path) override { return KindOfHost(Host(WithoutFinalSeparator(path))); }

  bool FolderExists(const std::string& path) override {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(HostFolder(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  int CreateFolder(const std::string& folder) override {
    return ::mkdir(Host(WithoutFinalSeparator(folder)).c_str(), 0777) == 0 ? 0 : errno;
  }

  int ListNames(const std::string& folder, std::vector<std::string>& names) override {
    names.clear();
    std::error_code error;
    fs::directory_iterator it(HostFolder(folder), error);
    // On any iteration error the partial list is cleared; error.value() is 0 on success.
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) names.push_back(Name(it->path().filename()));
    if (error) names.clear();
    return error.value();
  }

  int CreateSymbolicLink(const std::string& path, const std::string& linkText) override {
    // The link text is stored byte for byte, without the Host mapping.
    return ::symlink(linkText.c_str(), Host(path).c_str()) == 0 ? 0 : errno;
  }

  int CreateHardLink(const std::string& path, const std::string& existing) override {
    return ::link(Host(existing).c_str(), Host(path).c_str()) == 0 ? 0 : errno;
  }

  std::unique_ptr<WritableFile> OpenFileForAppend(const std::string& path, int& error) override {
    int fd;
    do {
      // O_NONBLOCK makes opening a FIFO that has no reader fail at once instead of waiting.
      fd = ::open(Host(path).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      error = kNotARegularFile;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<HostWritableFile>(fd);
  }

  std::unique_ptr<ReadableFile> OpenFile(const std::string& path, int& error) override {
    const int fd = ::open(Host(path).c_str(), O_RDONLY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    return std::make_unique<HostReadableFile>(fd);
  }

  int ReadFile(const std::string& path, std::string& content, std::size_t maxBytes) override {
    return ReadRegularFile(Host(path), content, maxBytes);
  }

  bool ReadBlocks(const std::string& path, bool sync,
                  const std::function<void(const char* data, std::size_t size)>& consume) override {
    const Descriptor fd(::open(Host(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.ok()) return false;
    struct stat st {};
    // fsync runs before the first read, so with sync set the bytes passed on are already on the
    // disk.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (sync && ::fsync(fd.get()) != 0)) return false;
    // Each thread has one 64 KiB buffer shared by all its calls. The pointer given to consume is
    // valid only during that call, because the next read overwrites it.
    static thread_local char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // 0 ends the loop with true at end of file; a negative result ends it with false.
      if (got <= 0) return got == 0;
      consume(buffer, static_cast<std::size_t>(got));
    }
  }

  std::optional<std::int64_t> FileSize(const std::string& path) override {
    struct stat st {};
    if (::stat(Host(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool SyncFolder(const std::string& folder) override { return SyncHostFolder(HostFolder(folder)); }

  bool Exists(const std::string& path) override {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts. A name that cannot be
    // examined reads as absent.
    return fs::exists(fs::symlink_status(Host(WithoutFinalSeparator(path)), error));
  }

  bool CreateFolders(const std::string& folder) override {
    std::error_code error;
    // An existing folder is not an error for create_directories, so the call then returns true.
    fs::create_directories(HostFolder(folder), error);
    return !error;
  }

  bool RemoveTree(const std::string& folder) override {
    const fs::path host = HostFolder(folder);
    std::error_code error;
    // An absent folder counts as removed. When the name is a link, remove_all removes the link and
    // not what it points at.
    if (!fs::exists(fs::symlink_status(host, error))) return true;
    fs::remove_all(host, error);
    return !error && !fs::exists(fs::symlink_status(host, error));
  }

  std::optional<FolderTree> ListTree(const std::string& folder) override {
    const fs::path root = HostFolder(folder);
    FolderTree tree;
    std::error_code error;
    // The one error_code also receives the type queries below, so a failed query ends the walk and
    // the result is empty.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      if (it->is_symlink(error)) continue;
      const bool isFolder = it->is_directory(error);
      if (!isFolder && !it->is_regular_file(error)) continue;
      std::string relative = Name(it->path().lexically_relative(root).generic_string());
      // A relative path such as "sub/a.txt" becomes "sub\a.txt" for Windows paths and stays as it
      // is for host paths.
      std::replace(relative.begin(), relative.end(), '/', Separator());
      (isFolder ? tree.folders : tree.files).push_back(std::move(relative));
    }
    if (error) return std::nullopt;
    return tree;
  }

  int ListFiles(const std::string& folder, std::vector<std::string>& names) override {
    names.clear();
    std::error_code error;
    fs::directory_iterator it(HostFolder(folder), error);
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
      // A separate error_code means an entry whose type cannot be read is skipped without ending
      // the listing. is_regular_file follows links.
      std::error_code typeError;
      if (it->is_regular_file(typeError)) names.push_back(Name(it->path().filename()));
    }
    if (error) names.clear();
    return error.value();
  }

 private:
  fs::path Host(std::string_view path) const { return paths_ == PathKind::kWindows ? HostPath(path) : fs::path(path); }

  // A host name as this file system's paths write it.
  std::string Name(const fs::path& hostName) const {
    return paths_ == PathKind::kWindows ? Cp1252FromUtf8(hostName.string()) : hostName.string();
  }

  char Separator() const { return paths_ == PathKind::kWindows ? '\\' : '/'; }

  // A folder path without its final separators.
  std::string WithoutFinalSeparator(std::string folder) const {
    while (!folder.empty() && folder.back() == Separator()) folder.pop_back();
    return folder;
  }

  // The host folder for a folder path; the current folder for "".
  fs::path HostFolder(const std::string& folder) const {
    const std::string trimmed = WithoutFinalSeparator(folder);
    return fs::absolute(trimmed.empty() ? fs::path(".") : Host(trimmed));
  }

  const PathKind paths_;
};

}  // namespace

FileSystem& RealFileSystem() {
  // Built on first call; the language makes the initialization of a function-local static happen
  // once even across threads.
  static PosixFileSystem instance(PathKind::kWindows);
  return instance;
}

FileSystem& HostFileSystem() {
  static PosixFileSystem instance(PathKind::kHost);
  return instance;
}

void Pause(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace vanta
