/*
 * Decorates a FileSystem by holding a reference to an inner one and forwarding each overridden
 * call unchanged, with the same arguments and result. A subclass overrides single methods to
 * inject faults or record calls, while every other operation still reaches the real files. It owns
 * nothing, so the inner file system must outlive it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

// A file system that passes every operation on to another one (the host's by
// default): a test derives from it and overrides only the operations it
// changes, for faults on real files that other programs (the archiver) also
// write.
namespace vanta::test {

// Each method is a virtual override, so a subclass can replace any one of them and leave the rest
// passing through.
class ForwardingFileSystem : public FileSystem {
 public:
  // Only a reference is stored; keeping the inner object alive is the caller's job.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool DeleteFile(const std::string& path) override { return inner_.DeleteFile(path); }
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    return inner_.CopyFile(from, to, failIfExists);
  }
  std::optional<DateTime> FileAge(const std::string& path) override { return inner_.FileAge(path); }
  bool SetFileDate(const std::string& path, DateTime time) override { return inner_.SetFileDate(path, time); }
  std::vector<std::string> FindNames(const std::string& mask) override { return inner_.FindNames(mask); }
  int ReplaceFile(const std::string& from, const std::string& to) override { return inner_.ReplaceFile(from, to); }
  // Returned file objects come straight from the inner file system, so writes through them bypass
  // this class; a subclass that wants to intercept writes must wrap the returned object.
  std::unique_ptr<WritableFile> CreateFile(const std::string& path, int& error) override {
    return inner_.CreateFile(path, error);
  }
  std::unique_ptr<WritableFile> OpenFileForAppend(const std::string& path, int& error) override {
    return inner_.OpenFileForAppend(path, error);
  }
  std::unique_ptr<ReadableFile> OpenFile(const std::string& path, int& error) override {
    return inner_.OpenFile(path, error);
  }
  // Error codes and out-parameters such as content, names and error are filled by the inner call
  // and returned as they are.
  int ReadFile(const std::string& path, std::string& content, std::size_t maxBytes) override {
    return inner_.ReadFile(path, content, maxBytes);
  }
  // consume is passed through unchanged, so the inner file system calls it for each block.
  bool ReadBlocks(const std::string& path, bool sync,
                  const std::function<void(const char* data, std::size_t size)>& consume) override {
    return inner_.ReadBlocks(path, sync, consume);
  }
  int WriteFileAtomically(const std::string& path, const std::string& bytes) override {
    return inner_.WriteFileAtomically(path, bytes);
  }
  bool SameContents(const std::string& a, const std::string& b) override { return inner_.SameContents(a, b); }
  std::optional<std::int64_t> FileSize(const std::string& path) override { return inner_.FileSize(path); }
  bool SyncFile(const std::string& path) override { return inner_.SyncFile(path); }
  bool SyncFolderOf(const std::string& path) override { return inner_.SyncFolderOf(path); }
  bool SyncFolder(const std::string& folder) override { return inner_.SyncFolder(folder); }
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  bool CreateFolders(const std::string& folder) override { return inner_.CreateFolders(folder); }
  bool RemoveTree(const std::string& folder) override { return inner_.RemoveTree(folder); }
  std::optional<FolderTree> ListTree(const std::string& folder) override { return inner_.ListTree(folder); }
  int ListFiles(const std::string& folder, std::vector<std::string>& names) override {
    return inner_.ListFiles(folder, names);
  }
  std::unique_ptr<WritableFile> CreateNewFile(const std::string& path, int& error) override {
    return inner_.CreateNewFile(path, error);
  }
  EntryKind KindOf(const std::string& path) override { return inner_.KindOf(path); }
  bool FolderExists(const std::string& path) override { return inner_.FolderExists(path); }
  int CreateFolder(const std::string& folder) override { return inner_.CreateFolder(folder); }
  int ListNames(const std::string& folder, std::vector<std::string>& names) override {
    return inner_.ListNames(folder, names);
  }
  int CreateSymbolicLink(const std::string& path, const std::string& linkText) override {
    return inner_.CreateSymbolicLink(path, linkText);
  }
  int CreateHardLink(const std::string& path, const std::string& existing) override {
    return inner_.CreateHardLink(path, existing);
  }

 private:
  // As a reference member it makes the class non-assignable and gives it no ownership.
  FileSystem& inner_;
};

}  // namespace vanta::test
