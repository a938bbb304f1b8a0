/*
 * Checks that saving a hex file reports a failed write, provoked through the always full device
 * /dev/full, and that paths which are not valid UTF-8 work for both saving and loading.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "src/legacy_slave_image.h"
#include "tests/support/temp_dir.h"

namespace legacy {
namespace {

TEST(HexFiles, AFullDiskIsAFailure) {
    const std::uint32_t oneByte[] = {1};
    EXPECT_EQ(LegacySlaveImage::WriteHexFile("/dev/full", 0, oneByte), Result::FileAccessDenied);
}

TEST(HexFiles, PathsNeedNotBeValidInAnyLocale) {
    const support::TempDir folder;
    const auto path = folder.path("Me\xDF\xFF.hex");
    LegacySlaveImage image;
    EXPECT_EQ(image.SaveImage(path), Result::Ok);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(image.LoadImage(path), Result::Ok);
}

}  // namespace
}  // namespace legacy
