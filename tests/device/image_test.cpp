#include "tests/support/tpz_host.h"

namespace {

using support::TpzHost;

TEST(Image, EachParameterOwnsItsBitsAndTogetherTheyFillTheConfiguration) {
    const std::array widths{5, 2,  1, 5, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1,
                            1, 15, 1, 1, 3, 1, 0, 1, 5, 4, 8, 8, 1, 6, 2, 1};
    const TpzHost host;
    for (unsigned id = 0; id < widths.size(); ++id) {
        SCOPED_TRACE(id);
        const unsigned allOnes = (1U << widths[id]) - 1;
        EXPECT_EQ(host.param(id), 0U);
        EXPECT_EQ(TPZ_SetParam(host, id, allOnes + 1, TPZ_MODE_IMAGE), TPZ_INVALID_VALUE);
        EXPECT_EQ(TPZ_SetParam(host, id, allOnes, TPZ_MODE_IMAGE), TPZ_OK);
        EXPECT_EQ(host.param(id), allOnes);
    }
    const std::array expected{0xFF, 0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0x2F, 0x08,
                              0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0,    0};
    for (int address = 0; address < std::ssize(expected); ++address) {
        EXPECT_EQ(host.imageRegister(address), expected[address]) << address;
    }
}

TEST(Image, AFieldOfTwoRegistersHasItsHighBitsInTheUpperOne) {
    const TpzHost host;
    TPZ_SetParam(host, 17, 0x1234, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, 24, 0x16, TPZ_MODE_IMAGE);
    EXPECT_EQ(host.imageRegister(5), 0x12);
    EXPECT_EQ(host.imageRegister(4), 0x34);
    EXPECT_EQ(host.imageRegister(11), 0x01);
    EXPECT_EQ(host.imageRegister(8), 0x06);
}

TEST(Image, KeepsTheCheckByteUpToDate) {
    const TpzHost host;
    TPZ_SetRegister(host, 14, 0x101, TPZ_MODE_IMAGE);
    EXPECT_EQ(host.imageRegister(15), 0x27);
    TPZ_SetRegister(host, 15, 0x55, TPZ_MODE_IMAGE);
    EXPECT_EQ(host.param(32), 0x55U);
    TPZ_SetRegister(host, 14, 0, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 1, TPZ_MODE_IMAGE);
    EXPECT_EQ(host.imageRegister(15), 0xF3);
}

TEST(Image, ClearsReservedBitsAndSaysSo) {
    const TpzHost host;
    std::array<int, TPZ_REGISTER_COUNT> expected{};
    for (const auto& [address, kept] : {std::pair{3, 0xFB}, {6, 0x2F}, {7, 0x08}, {12, 0x07}}) {
        EXPECT_EQ(TPZ_SetRegister(host, address, 0xFF, TPZ_MODE_WRITE), TPZ_VALUE_CORRECTED);
        EXPECT_EQ(host.imageRegister(address), kept);
        expected[address] = 1;
    }
    EXPECT_EQ(TPZ_SetRegister(host, 7, 0x08, TPZ_MODE_IMAGE), TPZ_OK);
    expected[7] = 0;
    EXPECT_EQ(TPZ_SetRegister(host, 128, 0, TPZ_MODE_IMAGE), TPZ_INVALID_ADDRESS);
    EXPECT_EQ(TPZ_SetRegister(host, -1, 0, TPZ_MODE_IMAGE), TPZ_INVALID_ADDRESS);

    std::array<int, TPZ_REGISTER_COUNT> flags{};
    EXPECT_EQ(TPZ_GetCorrectedRegisters(host, flags.data()), TPZ_OK);
    EXPECT_EQ(flags, expected);
}

TEST(Image, MirrorsTheFrameFormatIntoTheIdentification) {
    const TpzHost host;
    TPZ_SetRegister(host, 124, 0x7D, TPZ_MODE_IMAGE);
    TPZ_SetRegister(host, 3, 0x81, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 13, TPZ_MODE_IMAGE);
    EXPECT_EQ(host.param(37), 0x85U);
    EXPECT_EQ(host.param(38), 13U);
}

TEST(Config, StartsWithItsDefaultsAndRefusesWhatIsOutOfRange) {
    const TpzHost host;
    const std::array expected{1, 1, 0, 0, 0, 0, 0, 4, 0, 99, 0};
    for (int index = 0; index < std::ssize(expected); ++index) EXPECT_EQ(host.config(index), expected[index]);

    int value = 1;
    EXPECT_EQ(TPZ_GetConfig(host, 11, &value), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_SetConfig(host, 11, 0), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_SetConfig(host, -1, 0), TPZ_INVALID_INDEX);
    EXPECT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 7), TPZ_OK);
    EXPECT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 8), TPZ_INVALID_VALUE);
    EXPECT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, -1), TPZ_INVALID_VALUE);
    EXPECT_EQ(host.config(TPZ_CONFIG_CHAIN_POSITION), 7);
}

}  // namespace
