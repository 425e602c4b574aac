/*
 * Writes a file, or places a link, under a random hidden name in the target's own folder and
 * renames it over the target only once every step has succeeded. Readers therefore see either the
 * old target or the complete new one. StagedFile creates the temporary in its constructor and
 * accepts Write calls at any offsets. Commit then sets length, permissions and time, finishes the
 * file and replaces the target. The destructor deletes the temporary unless Commit succeeded, and
 * the first failure stays in error_ so that later calls return false. PlaceLink does the same for
 * symbolic and hard links in a single call.
 */
#include "tools/staged_file.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace vanta {

namespace {

// Name clashes are retried up to this many times before giving up.
constexpr int kNameAttempts = 100;

// ".<name>.vanta-XXXXXX" in the target's folder, the X's random.
std::string TemporaryName(const std::string& target, std::random_device& random) {
  // The temporary is put in the target's own folder by splitting at the last '/'; "a/b.txt" gives
  // "a/.b.txt.vanta-" followed by six random characters.
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = folder + "." + name + ".vanta-";
  for (int i = 0; i < 6; ++i) temporary += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
  return temporary;
}

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

}  // namespace

std::string InFolder(const std::string& folder, const std::string& path) {
  // An empty path names the folder itself. A folder of "" or "." leaves the path as it is, so
  // ("out", "a/b") gives "out/a/b" and (".", "a") gives "a".
  if (path.empty()) return folder.empty() ? "." : folder;
  return folder.empty() || folder == "." ? path : folder + "/" + path;
}

StagedFile::StagedFile(FileSystem& files, const std::string& folder, const std::string& target)
    : files_(files), target_(target), path_(InFolder(folder, target)) {
  std::random_device random;
  // Starting at EEXIST lets the loop run; only a clash retries, and any other error ends it at
  // once.
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    temporary_ = TemporaryName(path_, random);
    file_ = files_.CreateNewFile(temporary_, error);
  }
  if (!file_) {
    error_ = SystemError("cannot create a temporary file beside " + target_, error);
    // Cleared so that the destructor does not delete a name this object never created.
    temporary_.clear();
  }
}

StagedFile::~StagedFile() {
  // The handle is closed first, so the file is no longer held open when it is removed.
  file_.reset();
  if (!committed_ && !temporary_.empty()) files_.DeleteFile(temporary_);
}

bool StagedFile::Fail(const std::string& what, int error) {
  // Only the first failure is kept, so the message names the cause rather than a later
  // consequence.
  if (error_.empty()) error_ = SystemError(what, error);
  return false;
}

bool StagedFile::Write(const void* data, std::size_t size, std::int64_t offset) {
  if (!ok()) return false;
  const int error = file_->WriteAt(offset, static_cast<const char*>(data), size);
  return error == 0 || Fail("cannot write " + target_, error);
}

bool StagedFile::Commit(std::int64_t length, unsigned permissions, std::chrono::sys_seconds modified) {
  if (!ok()) return false;
  // Writes at offsets can leave the file shorter than `length`, a sparse end; Truncate sets it
  // exactly and is skipped when the size already matches.
  const std::int64_t size = file_->Size();
  if (size < 0) return Fail("cannot examine " + target_, errno);
  if (size != length) {
    if (const int error = file_->Truncate(length)) return Fail("cannot write " + target_, error);
  }
  if (const int error = file_->SetPermissions(permissions))
    return Fail("cannot set the permissions of " + target_, error);
  if (const int error = file_->SetModified(modified)) return Fail("cannot set the time of " + target_, error);
  // The handle leaves file_ before Finish, so it is closed when `file` goes out of scope, whether
  // or not the steps below succeed.
  const std::unique_ptr<WritableFile> file = std::move(file_);
  if (const int error = file->Finish()) return Fail("cannot write " + target_, error);
  if (const int error = files_.ReplaceFile(temporary_, path_)) return Fail("cannot replace " + target_, error);
  // Set only after the rename, so any failure up to here still lets the destructor delete the
  // temporary.
  committed_ = true;
  return true;
}

std::string PlaceLink(FileSystem& files, const std::string& folder, const std::string& target,
                      const std::string& linkText, bool hard) {
  const std::string path = InFolder(folder, target);
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string temporary = TemporaryName(path, random);
    // A hard link's source is taken inside `folder`, while a symbolic link's text is stored
    // exactly as given.
    const int made = hard ? files.CreateHardLink(temporary, InFolder(folder, linkText))
                          : files.CreateSymbolicLink(temporary, linkText);
    // A clash draws a new name; any other failure ends the attempt with its message.
    if (made == EEXIST) continue;
    if (made != 0) return SystemError("cannot make the link " + target, made);
    if (const int error = files.ReplaceFile(temporary, path)) {
      // The link made under the temporary name is removed, so nothing is left beside the target.
      files.DeleteFile(temporary);
      return SystemError("cannot replace " + target, error);
    }
    return "";
  }
  // Reached only when every attempt met an existing name.
  return "cannot find a temporary name beside " + target;
}

}  // namespace vanta
