/*
 * Checks how the bits of a value of up to 64 bits are spread over 8-bit registers and gathered
 * again. A table of layouts feeds one helper, which runs each row through the constant and the
 * run-time form of a parameter. The register map that holds the bytes is tested first, because the
 * helper relies on its writes and comparisons.
 */
#include "protocol/parameter.h"

#include <gtest/gtest.h>

#include "tests/support/failure.h"

namespace chip {
namespace {

using testing::ElementsAre;
using Encoded = std::map<std::uint8_t, MaskedValue>;

TEST(RegisterMap, ReadsAbsentRegistersAsZeroAndCreatesThemOnAMaskedWrite) {
    RegisterMap image;
    EXPECT_EQ(image.readRegister(0x10), 0);
    EXPECT_TRUE(image.empty());
    EXPECT_THAT([&] { image.at(0x10); }, failsWith<std::out_of_range>("map::at"));

    // The high byte is the mask and the low byte the value: 0xA5 & 0xF0 gives 0xA0. The second
    // write takes value 0x0F under mask 0x3C, so 0xA0 keeps 0x80 and gains 0x0C, which makes 0x8C.
    image.writeRegisterMasked(0x10, 0xF0A5);
    EXPECT_EQ(image, (RegisterMap{{0x10, 0xA0}}));
    image.writeRegisterBits(0x10, 0x0F, 0x3C);
    EXPECT_EQ(image, (RegisterMap{{0x10, 0x8C}}));
}

TEST(RegisterMap, StaysSortedAndCopyableAtEverySize) {
    RegisterMap image;
    RegisterValues expected;
    image.headerWord = 7;
    for (int step = 0; step < 300; ++step) {
        // 37 is odd, so the first 256 steps reach each address once, out of order, and the last 44
        // overwrite existing entries.
        const auto address = static_cast<std::uint8_t>(step * 37 + 100);
        expected[address] = static_cast<std::uint8_t>(step / 2);
        RegisterMap copy = image;
        copy.writeRegister(address, expected[address]);
        image = std::move(copy);

        ASSERT_TRUE(std::equal(image.begin(), image.end(), expected.begin(), expected.end(),
                               [](auto a, auto b) { return a.address == b.first && a.value == b.second; }))
            << step;
    }
    EXPECT_EQ(image.toValues(), expected);
    EXPECT_EQ(image.headerWord, 7U);
}

struct Layout {
    Parameter_base parameter;
    std::uint64_t value;
    Encoded encoded;
    std::uint64_t readBack;
};

// Bit ranges run from the first number to the second, in either direction. In "upwards", value
// bits 0 and 5 of 0x21 land in bit 4 of register 1 and bit 1 of register 2. Bits without a place
// are lost, so "without bit 0" stores 0x43 as 0x21 and reads back 0x42.
const Layout layouts[] = {
    {{"one bit", 0, 0, {{0xF4, 4, 4}}}, 0xFF, {{0xF4, {0x10, 0x10}}}, 1},
    {{"top bits", 2, 0, {{0xE6, 7, 5}}}, 4, {{0xE6, {0x80, 0xE0}}}, 4},
    {{"two registers", 15, 0, {{0xC3, 7, 0}, {0xC2, 7, 0}}},
     0x1234,
     {{0xC3, {0x12, 0xFF}}, {0xC2, {0x34, 0xFF}}},
     0x1234},
    {{"without bit 0", 7, 1, {{0xC1, 6, 0}}}, 0x43, {{0xC1, {0x21, 0x7F}}}, 0x42},
    {{"piece longer than the value", 1, 0, {{1, 7, 4}}}, 2, {{1, {0x80, 0xC0}}}, 2},
    {{"upwards", 0, 5, {{1, 4, 7}, {2, 0, 7}}}, 0x21, {{1, {0x10, 0xF0}}, {2, {0x02, 0x03}}}, 0x21},
    {{"mixed directions", 0, 3, {{1, 0, 1}, {2, 7, 6}}}, 0x5, {{1, {0x01, 0x03}}, {2, {0x80, 0xC0}}}, 0x5},
    {{"top of 64 bits", 63, 56, {{9, 7, 0}}}, ~0ULL << 63, {{9, {0x80, 0xFF}}}, ~0ULL << 63},
    {{"beyond 64 bits", 65, 62, {{9, 3, 0}}}, ~0ULL, {{9, {0x03, 0x0F}}}, ~0ULL << 62},
    {{"absurd bit numbers", 0xFFFFFFFF, 0, {{9, 0xFFFFFFFF, 0}}}, 0x1A5, {{9, {0xA5, 0xFF}}}, 0xA5},
};

void expectMapping(const Parameter& parameter, const Layout& layout) {
    EXPECT_EQ(parameter.toRegisterValues(layout.value), layout.encoded);
    // With both backgrounds, a write that disturbs bits outside the mask, or fails to clear bits
    // inside it, shows up.
    for (const std::uint8_t background : {0x00, 0xFF}) {
        RegisterMap image;
        RegisterValues expected;
        for (const auto& [address, bits] : layout.encoded) {
            image.writeRegister(address, background);
            expected[address] = bits.value | (background & ~bits.mask);
        }
        parameter.writeTo(image, layout.value);
        EXPECT_EQ(image.toValues(), expected);
        EXPECT_EQ(parameter.readFrom(image), layout.readBack);
        EXPECT_EQ(parameter.readFrom(static_cast<RegisterInterface<>&>(image)), layout.readBack);
        EXPECT_EQ(parameter.fromRegisterValues(expected), layout.readBack);
    }
}

TEST(Parameter, MapsValueBitsOntoRegisterBitsInBothForms) {
    for (const Layout& layout : layouts) {
        const Parameter_base& constant = layout.parameter;
        SCOPED_TRACE(constant.name());
        expectMapping(constant, layout);

        const std::vector pieces(constant.areas().begin(), constant.areas().end());
        expectMapping(Parameter_dyn{"", 0, {{constant.valueStartBit(), constant.valueEndBit(), pieces}}},
                      layout);
    }
}

TEST(Parameter, WritesEveryPieceOfASharedRegisterButEncodesOnlyTheLast) {
    // The two halves trade places within register 5: 0xA goes to the low half and 0x5 to the high
    // half, giving 0x5A. The encoded form has one entry per address, so the second piece replaces
    // the first.
    const Parameter_dyn swapped{"SWAPPED", 8, {{7, 4, {{5, 3, 0}}}, {3, 0, {{5, 7, 4}}}}};
    RegisterMap image;
    swapped.writeTo(image, 0xA5);
    EXPECT_EQ(image.at(5), 0x5A);
    EXPECT_EQ(swapped.readFrom(image), 0xA5U);
    EXPECT_THAT(swapped.registerAddresses(), ElementsAre(5, 5));
    EXPECT_EQ(swapped.toRegisterValues(0xA5), (Encoded{{5, {0x50, 0xF0}}}));
}

TEST(Parameter, DecodesNoValueFromAnIncompleteSetOfRegisters) {
    static constexpr Parameter_base word{"WORD", 15, 0, {{1, 7, 0}, {0, 7, 0}}};
    // Decoding a set of values demands both registers, whereas reading from an image takes the
    // absent low byte as zero.
    const RegisterValues highByteOnly{{1, 0x12}};
    EXPECT_THAT([&] { word.fromRegisterValues(highByteOnly); }, failsWith<std::out_of_range>("map::at"));
    EXPECT_EQ(word.readFrom(RegisterMap{highByteOnly}), 0x1200U);
}

}  // namespace
}  // namespace chip
