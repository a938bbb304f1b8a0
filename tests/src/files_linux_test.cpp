/*
 * Checks on Linux that failed writes surface as result codes and that file names are treated as
 * plain bytes. The device /dev/full can be opened but refuses written data for lack of space, so
 * it plays the full disk. The path tests write a file and then find it again under the same bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/text_file.h"
#include "tests/support/temp_dir.h"

namespace legacy {
namespace {

TEST(HexFiles, AFullDiskIsAFailure) {
    const std::uint32_t oneByte[] = {1};
    EXPECT_EQ(LegacySlaveImage::WriteHexFile("/dev/full", 0, oneByte), Result::FileAccessDenied);
}

TEST(HexFiles, PathsNeedNotBeValidInAnyLocale) {
    const support::TempDir folder;
    // The byte 0xFF cannot occur in UTF-8, so any decoding of the path as such text would fail.
    const auto path = folder.path("Me\xDF\xFF.hex");
    LegacySlaveImage image;
    EXPECT_EQ(image.SaveImage(path), Result::Ok);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(image.LoadImage(path), Result::Ok);
}

TEST(TextFiles, ReportAFullDiskWithoutALogMessage) {
    LegacyBissHandle handle;
    testing::internal::CaptureStderr();
    EXPECT_EQ(handle.SaveMasterConfig("/dev/full"), Result::InvalidParameter);
    // The long label makes the text far larger than usual stream buffers, so a write can already
    // fail before the file is closed.
    handle.SetContentLabel(0, 0, std::string(100'000, 'x'), "");
    EXPECT_EQ(handle.SaveDLLConfig("/dev/full"), Result::InvalidParameter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TextFiles, KeepEveryByteOfAPath) {
    const support::TempDir folder;
    // FC is invalid in UTF-8 while C3 B6 is a valid pair, so converting the name there and back
    // would alter it.
    const std::string name = "\xFC\xC3\xB6 profile.xml";
    EXPECT_TRUE(writeTextFile(folder.path(name), "text"));
    EXPECT_EQ(support::readFile(folder.path(name)), "text");
    EXPECT_EQ(readTextFile(folder.path(name)), "text");
    EXPECT_EQ(fileNameOf(folder.path(name)), name);
}

}  // namespace
}  // namespace legacy
