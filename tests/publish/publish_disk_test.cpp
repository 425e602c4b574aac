// The publisher's file steps on a disk that fails, through the memory file
// system: what is kept or written is whole or absent.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/sha256.h"
#include "platform/windows_1252_literal.h"
#include "publish/earlier_publications.h"
#include "publish/publication.h"
#include "tests/support/expect_error.h"
#include "tests/support/memory_file_system.h"

namespace vanta {
namespace {

const std::string kProgram = "/srv/lumo/grupex/Grupex.exe";
const std::string kEarlier = "/srv/anteriores";

struct DiskFault {
  const char* label;
  void (*apply)(test::FileSystemFaults&);
};

class PublishDiskTest : public ::testing::TestWithParam<DiskFault> {
 protected:
  PublishDiskTest() {
    disk_.Put(kProgram, "programa novo");
    files_.push_back({"grupex", "Grupex.exe", kProgram, 13});
    manifest_.release = 7;
    manifest_.files.push_back({"grupex", "Grupex.exe", 13, Sha256Hex("programa novo")});
  }

  // Every file of the memory disk whose path holds `part`.
  std::vector<std::string> FilesWith(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& path : disk_.FilePaths())
      if (path.find(part) != std::string::npos) found.push_back(path);
    return found;
  }

  test::MemoryFileSystem disk_;
  std::vector<LumoFile> files_;
  ReleaseManifest manifest_;
};

// A copy that cannot be kept whole raises naming the kept file and leaves
// neither the kept file nor its temporary copy.
TEST_P(PublishDiskTest, AFileThatCannotBeKeptLeavesNothingHalfDone) {
  GetParam().apply(disk_.faults);
  const Error error = test::ExpectError<Error>([&] { KeepPublished(disk_, kEarlier, files_, manifest_, 3); });
  EXPECT_EQ(error.Code(), ErrorCode::kFileSystem);
  EXPECT_EQ(error.Message().rfind("Não foi possível guardar /srv/anteriores/grupex/Grupex.exe/7-"_cp1252, 0), 0u)
      << error.Message();
  EXPECT_EQ(FilesWith("anteriores"), std::vector<std::string>{});
  EXPECT_EQ(disk_.Contents(kProgram), "programa novo");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PublishDiskTest,
    ::testing::Values(DiskFault{"FullDisk", [](test::FileSystemFaults& f) { f.spaceLeft = 4; }},
                      DiskFault{"RenameRefused",
                                [](test::FileSystemFaults& f) {
                                  f.failingRenames["/srv/anteriores/grupex/Grupex.exe/7-" +
                                                   Sha256Hex("programa novo")] = EACCES;
                                }}),
    [](const ::testing::TestParamInfo<DiskFault>& info) { return std::string(info.param.label); });

// A file written for the publication (a patch, a manifest) on a full disk:
// the error names it and says why.
TEST(PublishWriteTest, AFileOnAFullDiskRaisesNamingIt) {
  test::MemoryFileSystem disk;
  disk.Put("/srv/lumo/grupex/Grupex.exe", "programa");
  disk.faults.spaceLeft = 3;
  const Error error =
      test::ExpectError<Error>([&] { WriteSynced(disk, "/srv/lumo/grupex/Grupex.exe.zpatch", "remendo"); });
  EXPECT_EQ(error.Message(),
            "Não foi possível gravar /srv/lumo/grupex/Grupex.exe.zpatch: No space left on device."_cp1252);
  EXPECT_EQ(error.Detail(), ENOSPC);
}

}  // namespace
}  // namespace vanta
