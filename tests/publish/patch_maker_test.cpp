// The texts the patch maker raises reach the publisher's output through the
// same Windows-1252 to UTF-8 conversion as every other text of the tool.
#include <gtest/gtest.h>

#include "platform/text_encoding.h"
#include "publish/patch_maker.h"

namespace vanta {
namespace {

TEST(PatchMakerTest, TheEncoderFailureIsWindows1252Text) {
  EXPECT_EQ(Utf8FromCp1252(EncoderUnavailableText()), "zstd: sem memória");
}

}  // namespace
}  // namespace vanta
