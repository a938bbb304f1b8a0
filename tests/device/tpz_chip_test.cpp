// What no export reaches.

#include "device/tpz_chip.h"

#include <gtest/gtest.h>

#include <utility>

#include "device/check_byte.h"

namespace {

TEST(TpzChip, ReachesTheHalvesOfTheCompositeParameter) {
    TpzChip chip;
    EXPECT_EQ(chip.setParam24Part(0, 1), TPZ_OK);
    EXPECT_EQ(chip.setParam24Part(1, 0xA), TPZ_OK);
    // Part 0 takes 1 but not 2, and there is no part 2. Both calls must leave the stored parts as
    // they were.
    EXPECT_EQ(chip.setParam24Part(0, 2), TPZ_INVALID_VALUE);
    EXPECT_EQ(chip.setParam24Part(2, 0), TPZ_INVALID_INDEX);

    std::uint32_t value = 0;
    EXPECT_EQ(chip.getParam(24, &value), TPZ_OK);
    // Part 0 stands above the four bits of part 1: 1 * 16 + 0xA = 0x1A. This also shows that the
    // refused 2 was not stored.
    EXPECT_EQ(value, 0x1AU);
    EXPECT_EQ(chip.getParam24Part(1, &value), TPZ_OK);
    EXPECT_EQ(value, 0xAU);
}

// How a chip is reached follows the record of the line, not what the image says.
TEST(TpzChip, TheImagesProtocolLeavesTheSetUpAsItIs) {
    TpzChip chip;
    // Starts at a value that no check expects, so a getState that reports success without storing
    // anything is noticed.
    int stale = -1;
    for (const int ssi : {0, 1}) {
        // Only what the image says about the protocol changes here, once to each value. The set-up
        // must not count as stale for that, since nothing on the line has changed.
        chip.setState(TpzChip::imageOutsideBissC, ssi);
        EXPECT_EQ(chip.getState(TpzChip::setUpStale, &stale), TPZ_OK);
        EXPECT_EQ(stale, 0);
    }
    // An unknown index is refused, and the caller's variable keeps its value.
    EXPECT_EQ(chip.getState(3, &stale), TPZ_INVALID_INDEX);
    EXPECT_EQ(stale, 0);
}

TEST(CheckByte, TakesItsWidthFromThePolynomial) {
    // These are the ASCII digits 1 to 9, the customary input for the published check values of
    // CRCs.
    const std::array digits{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
    // The highest set bit of the polynomial gives the width: bit 8 in 0x107 makes an 8-bit CRC,
    // and bit 7 in 0x89 a 7-bit one.
    EXPECT_EQ(tpz::verifyCrc(0x107, digits, 0xF4), TPZ_OK);  // The check value of CRC-8/SMBUS.
    EXPECT_EQ(tpz::verifyCrc(0x89, digits, 0x75), TPZ_OK);   // That of CRC-7/MMC.
    // One wrong bit in the check value is enough for a failure.
    EXPECT_EQ(tpz::verifyCrc(0x89, digits, 0x74), TPZ_SWITCH_FAILED);
}

TEST(Results, BissFailuresArriveUnderTheHostsCodes) {
    using Biss = BISS_ErrorEnum;
    // Many failures share TPZ_COMM_FAILED at the host. The numbers have to be translated and not
    // passed on: 18 would reach the host as TPZ_SWITCH_FAILED.
    const std::pair<Biss, TPZ_Result> cases[] = {
        {Biss::ok, TPZ_OK},
        {Biss::invalidHandle, TPZ_COMM_FAILED},
        {Biss::interfaceDriverNotFound, TPZ_DRIVER_NOT_FOUND},
        {Biss::interfaceNotFound, TPZ_INTERFACE_NOT_FOUND},
        {Biss::invalidInterface, TPZ_COMM_FAILED},
        {Biss::invalidParameter, TPZ_COMM_FAILED},
        {Biss::invalidAddress, TPZ_COMM_FAILED},
        {Biss::invalidValue, TPZ_COMM_FAILED},
        {Biss::usbError, TPZ_USB_FAILED},
        {Biss::fileNotFound, TPZ_COMM_FAILED},
        {Biss::invalidFile, TPZ_COMM_FAILED},
        {Biss::verifyFailed, TPZ_COMM_FAILED},
        {Biss::masterCommFailed, TPZ_MASTER_COMM_FAILED},
        {Biss::timeout, TPZ_COMM_FAILED},
        {Biss::regError, TPZ_REGISTER_COMM_FAILED},
        {Biss::commFailed, TPZ_COMM_FAILED},
        {Biss::invalidNumberOfBytes, TPZ_COMM_FAILED},
        {Biss::agsFailed, TPZ_FRAME_RATE_TOO_HIGH},
        {Biss{18}, TPZ_COMM_FAILED},
        {Biss::usbDataLoss, TPZ_FRAMES_LOST},
        {Biss{20}, TPZ_COMM_FAILED},
        {Biss::edsUndefined, TPZ_COMM_FAILED},
        {Biss::invalidEds, TPZ_COMM_FAILED},
        {Biss::invalidEdsCheckSum, TPZ_COMM_FAILED},
        {Biss::regCommFailed, TPZ_COMM_FAILED},
        {Biss::outOfMemory, TPZ_COMM_FAILED},
    };
    // The number is printed because many rows share a result, which alone would not tell them
    // apart.
    for (const auto& [biss, tpz] : cases) EXPECT_EQ(mapped(biss), tpz) << static_cast<int>(biss);
}

// Hosts are built against these numbers, and stored files hold some of them: a name must keep its number.
TEST(Header, KeepsTheNumberOfEveryName) {
    // Numbers repeat because each group of names counts on its own, and the results skip 14 and
    // 20. A new name must not shift those after it. TPZ_SENS_EXTENSION to TPZ_SENS_WARNING also
    // serve as indexes into a row of sensor values.
    const std::pair<int, int> pinned[] = {
        {TPZ_OK, 0},
        {TPZ_INVALID_HANDLE, 1},
        {TPZ_DRIVER_NOT_FOUND, 2},
        {TPZ_INTERFACE_NOT_FOUND, 3},
        {TPZ_INVALID_INTERFACE, 4},
        {TPZ_INVALID_INDEX, 5},
        {TPZ_INVALID_ADDRESS, 6},
        {TPZ_INVALID_VALUE, 7},
        {TPZ_USB_FAILED, 8},
        {TPZ_FILE_NOT_FOUND, 9},
        {TPZ_INVALID_FILE, 10},
        {TPZ_VERIFY_FAILED, 11},
        {TPZ_MASTER_COMM_FAILED, 12},
        {TPZ_COMM_FAILED, 13},
        {TPZ_UNSUPPORTED_MASTER, 15},
        {TPZ_NO_INTERFACE, 16},
        {TPZ_SSI_REGISTER_ACCESS, 17},
        {TPZ_SWITCH_FAILED, 18},
        {TPZ_REPEATED_DATA_DIFFER, 19},
        {TPZ_VALUE_CORRECTED, 21},
        {TPZ_FRAMES_LOST, 22},
        {TPZ_FRAME_RATE_TOO_HIGH, 23},
        {TPZ_FILE_NOT_WRITTEN, 24},
        {TPZ_REGISTER_COMM_FAILED, 25},
        {TPZ_INTERFACE_NONE, 0},
        {TPZ_INTERFACE_KV1U, 4},
        {TPZ_INTERFACE_KV2U, 5},
        {TPZ_INTERFACE_KV3U, 6},
        {TPZ_MODE_IMAGE, 0},
        {TPZ_MODE_WRITE, 1},
        {TPZ_MODE_VERIFY, 2},
        {TPZ_CONFIG_D2XX_PRESENT, 0},
        {TPZ_CONFIG_PORT_DRIVER_PRESENT, 1},
        {TPZ_CONFIG_MASTER_VERSION, 2},
        {TPZ_CONFIG_MASTER_REVISION, 3},
        {TPZ_CONFIG_DATA_LENGTH, 4},
        {TPZ_CONFIG_CRC_POLYNOMIAL, 5},
        {TPZ_CONFIG_CHAIN_POSITION, 6},
        {TPZ_CONFIG_MASTER_CLOCK, 7},
        {TPZ_CONFIG_USER_FLAG, 8},
        {TPZ_CONFIG_FRAME_RATE, 9},
        {TPZ_CONFIG_LINE_TTL, 10},
        {TPZ_PARAM_RESOLUTION, 0},
        {TPZ_PARAM_EXTENSION, 1},
        {TPZ_PARAM_BISS_C, 2},
        {TPZ_PARAM_SSI, 9},
        {TPZ_PARAM_SSI_NO_STATUS, 15},
        {TPZ_PARAM_STATUS_FORM, 16},
        {TPZ_PARAM_SSI_GRAY, 18},
        {TPZ_PARAM_COUNT, 41},
        {TPZ_REGISTER_COUNT, 128},
        {TPZ_CONFIGURATION_REGISTER_COUNT, 16},
        {TPZ_INFO_TEXT_SIZE, 100},
        {TPZ_SENS_EXTENSION, 0},
        {TPZ_SENS_POSITION, 1},
        {TPZ_SENS_STATUS, 2},
        {TPZ_SENS_WARNING, 3},
        {TPZ_SENS_COUNT, 4},
    };
    // A failure shows the two numbers but not the constant's name, and the number 4 alone stands
    // in four rows.
    for (const auto& [name, number] : pinned) EXPECT_EQ(name, number);
}

}  // namespace
