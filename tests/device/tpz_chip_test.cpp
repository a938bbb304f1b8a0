// What no export reaches.

#include "device/tpz_chip.h"

#include <gtest/gtest.h>

#include "device/check_byte.h"

namespace {

TEST(TpzChip, ReachesTheHalvesOfTheCompositeParameter) {
    TpzChip chip;
    EXPECT_EQ(chip.setParam24Part(0, 1), TPZ_OK);
    EXPECT_EQ(chip.setParam24Part(1, 0xA), TPZ_OK);
    EXPECT_EQ(chip.setParam24Part(0, 2), TPZ_INVALID_VALUE);
    EXPECT_EQ(chip.setParam24Part(2, 0), TPZ_INVALID_INDEX);

    std::uint32_t value = 0;
    EXPECT_EQ(chip.getParam(24, &value), TPZ_OK);
    EXPECT_EQ(value, 0x1AU);
    EXPECT_EQ(chip.getParam24Part(1, &value), TPZ_OK);
    EXPECT_EQ(value, 0xAU);
}

TEST(TpzChip, OnlyAChangeOfTheRegisterProtocolMakesTheSetUpStale) {
    TpzChip chip;
    int stale = -1;
    for (const int ssi : {0, 1}) {
        chip.setState(TpzChip::registersOverSsi, ssi);
        EXPECT_EQ(chip.getState(TpzChip::setUpStale, &stale), TPZ_OK);
        EXPECT_EQ(stale, ssi);
    }
    EXPECT_EQ(chip.getState(3, &stale), TPZ_INVALID_INDEX);
    EXPECT_EQ(stale, 0);
}

TEST(CheckByte, TakesItsWidthFromThePolynomial) {
    const std::array digits{0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
    EXPECT_EQ(tpz::verifyCrc(0x107, digits, 0xF4), 0);  // The check value of CRC-8/SMBUS.
    EXPECT_EQ(tpz::verifyCrc(0x89, digits, 0x75), 0);   // That of CRC-7/MMC.
    EXPECT_EQ(tpz::verifyCrc(0x89, digits, 0x74), 18);
}

TEST(Results, BissFailuresArriveUnderTheHostsCodes) {
    const std::array expected{0,  13, 2,  3,  13, 13, 13, 13, 8,  13, 13,
                              13, 12, 13, 25, 13, 13, 23, 13, 22, 13, 13};
    for (int code = 0; code < std::ssize(expected); ++code) {
        EXPECT_EQ(mapped(static_cast<BISS_ErrorEnum>(code)), expected[code]) << code;
    }
}

}  // namespace
