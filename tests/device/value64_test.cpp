/*
 * Pins down the arithmetic of a 64-bit value kept as two 32-bit words, above all where a field,
 * carry or shift crosses from one word to the other or runs past either end.
 */
#include "device/value64.h"

#include <gtest/gtest.h>

namespace {

std::uint64_t bits(const Value64& value) {
    return std::uint64_t{value.high()} << 32 | value.low();
}

TEST(Value64, ExtractsFieldsAcrossWordsAndClipsThemAtBitZero) {
    EXPECT_EQ(Value64(0, 0xAB).extract(7, 4), 0xAU);
    // Fields are given by top bit and width. Bits 2 to -2 are clipped to 2 to 0, giving 5; below,
    // 65 to 62 keeps just 63 and 62, giving 3.
    EXPECT_EQ(Value64(0, 5).extract(2, 5), 5U);
    EXPECT_EQ(Value64(0xF, 0xF0000000).extract(35, 8), 0xFFU);
    EXPECT_EQ(Value64(0x12, 0x3456789A).extract(39, 36), 0x23456789U);
    EXPECT_EQ(bits(Value64(0x80000000, 1).slice(63, 64)), 0x8000000000000001U);
    EXPECT_EQ(Value64(~0U, ~0U).extract(7, 0), 0U);
    EXPECT_EQ(Value64(~0U, ~0U).extract(65, 4), 3U);
    EXPECT_EQ(Value64(~0U, ~0U).extract(255, 4), 0U);
}

TEST(Value64, InsertsOnlyTheFieldsBits) {
    Value64 value;
    value.insert32(7, 4, 0x1F);
    EXPECT_EQ(bits(value), 0xF0U);
    // Two of the eight bits fit below bit 1, and they take the low end of the value: 0xFE & 3 is
    // 2, so 0xF0 becomes 0xF2.
    value.insert32(1, 8, 0xFE);
    EXPECT_EQ(bits(value), 0xF2U);
    value.insert(43, 40, 0xFFAB, 0x12345678);
    EXPECT_EQ(bits(value), 0xAB123456782U);
    value.insert32(200, 8, 0xFF);
    EXPECT_EQ(bits(value), 0xAB123456782U);
}

TEST(Value64, CarriesBetweenTheWords) {
    EXPECT_EQ(Value64().bitCount(), 1);
    EXPECT_EQ(Value64(0, ~0U).plus(1U).bitCount(), 33);
    EXPECT_EQ(bits(Value64(1, 0).minus(1U)), 0xFFFFFFFFU);
    EXPECT_EQ(bits(Value64().plus(-1)), ~std::uint64_t{0});
    // The low words carry, giving (5, 1); subtracting (1, 2) then borrows, which leaves (3,
    // 0xFFFFFFFF).
    EXPECT_EQ(bits(Value64(1, 2).plus(3, ~0U).minus(1, 2)), 0x3FFFFFFFFU);
    EXPECT_TRUE(Value64(0, ~0U).less(Value64(1, 0)));
    EXPECT_TRUE(Value64(1, 5).notEquals(5U));
}

TEST(Value64, ShiftsInPlaceByAnyCount) {
    Value64 value{1, 0};
    value.shiftRight(2);
    EXPECT_EQ(bits(value), 1U << 30);
    EXPECT_EQ(bits(value.shiftLeft(-3)), 1U << 30);
    EXPECT_EQ(bits(value.shiftLeft(32)), std::uint64_t{1} << 62);
    // A shift by the full width must clear the value; on a built-in 64-bit integer it would be
    // undefined.
    EXPECT_EQ(bits(Value64(~0U, ~0U).shiftLeft(64)), 0U);
    EXPECT_EQ(bits(Value64(~0U, ~0U).shiftRight(64)), 0U);
}

TEST(Value64, ReadsAndWritesText) {
    Value64 value;
    value.parse("1x1");
    EXPECT_EQ(value.toText(Value64::binary, 4, true), "0101");
    EXPECT_EQ(value.toText(Value64::binary, 4, false), "1010");
    // Of 65 digits the last 64 count, so the leading 1 drops out and the second lands in bit 63.
    value.parse("11" + std::string(63, '0'));
    EXPECT_EQ(bits(value), std::uint64_t{1} << 63);

    EXPECT_EQ(Value64().toText(Value64::binary, 0, true), "0");
    EXPECT_EQ(Value64(1, 0x2A).toText(Value64::hexadecimal, 0, true), "10000002A");
    EXPECT_EQ(Value64(0, 0x1234).toText(Value64::hexadecimal, 2, true), "1234");
    EXPECT_EQ(Value64(1, 5).toText(Value64::decimal, 4, true), "5");
    EXPECT_EQ(Value64(1, 5).toText(3, 4, true), "");
    EXPECT_EQ(Value64::formatWord(10, Value64::hexadecimal, 4), "000A");
}

}  // namespace
