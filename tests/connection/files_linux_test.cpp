/*
 * Covers saving to a full disk and the XML syntax of a saved configuration with the help of
 * /dev/full and xmllint.
 */
#include <cstdlib>

#include "tests/connection/with_mock_master.h"
#include "tests/support/temp_dir.h"

namespace {

using OnLinux = WithMockMaster;

TEST_F(OnLinux, AFullDiskFailsEverySave) {
    ON_CALL(master, readMasterRegisters).WillByDefault([](std::uint8_t address, std::uint32_t) {
        return chip::RegisterValues{{address, 0}};
    });
    const int value = 0;
    // Opening /dev/full succeeds and only writing fails, so a save that checked just the opening
    // would report success.
    EXPECT_FAILURE(BISS_SaveRegister(biss, "/dev/full", 0, 1, &value), Result::invalidFile,
                   "Can't write file: /dev/full");
    EXPECT_EQ(BISS_SaveMasterConfig(biss, "/dev/full"), Result::invalidFile);
    EXPECT_EQ(BISS_SaveDLLConfig(biss, "/dev/full"), Result::invalidFile);
}

TEST_F(OnLinux, TheConfigurationIsWellFormedForXmllint) {
    const support::TempDir folder;
    const std::string path = folder.path("config.xml");
    biss.setContentLengths(0, {12});
    // Holds a Latin-1 byte and characters that XML text must escape.
    EXPECT_OK(BISS_SetSlaveLabel(biss, 0, "M\xFCller & 'Co'", "<]]>", nullptr));
    ASSERT_OK(BISS_SaveDLLConfig(biss, path.c_str()));
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

}  // namespace
