/*
 * Checks saved Intel HEX files from outside the library: the srec_cat tool must turn one into the
 * expected bytes, and a device that refuses its data must be reported.
 */
#include <cstdlib>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

TEST(HexFiles, AnOutsideToolReadsThem) {
    const support::TpzHost host;
    const support::TempDir folder;
    TPZ_SetRegister(host, 14, 1, TPZ_MODE_IMAGE);
    TPZ_SetRegister(host, 127, 0xA5, TPZ_MODE_IMAGE);
    ASSERT_EQ(TPZ_SaveParams(host, folder.path("params.hex").c_str()), TPZ_OK);

    const auto command =
        "srec_cat " + folder.path("params.hex") + " -intel -o " + folder.path("bytes") + " -binary";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected(128, '\0');
    // Registers 16 to 31 have no place in the file, so register 127 lands at byte 127 - 16 = 111.
    expected.replace(14, 2, "\x01\x27").replace(111, 1, "\xA5");
    EXPECT_EQ(support::readFile(folder.path("bytes")), expected);
}

TEST(HexFiles, AFullDiskIsAFailure) {
    EXPECT_EQ(TPZ_SaveParams(support::TpzHost{}, "/dev/full"), TPZ_FILE_NOT_WRITTEN);
}

}  // namespace
