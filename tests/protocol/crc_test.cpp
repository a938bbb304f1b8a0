/*
 * Checks calculateCrc, calculateCrc4 and polynomialDivision against known results and against each
 * other. bitsOf turns text into a BitVector for the published check string. Random input then has
 * to give the same remainder through calculateCrc and polynomialDivision, and polynomials of
 * degree zero or none have to fail in both.
 */
#include "protocol/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "tests/support/failure.h"

namespace biss {
namespace {

BitVector bitsOf(std::string_view bytes) {
    BitVector bits;
    // The vector grows by eight bits per character, so the first character ends up in the highest
    // bits.
    for (const char byte : bytes) (bits <<= 8).setBits(0, byte, 8);
    return bits;
}

TEST(Crc, GivesKnownValues) {
    const BitVector check = bitsOf("123456789");
    const struct {
        const char* name;
        std::uint32_t polynomial;
        BitVector data;
        std::uint16_t start, finalXor, crc;
    } cases[] = {
        {"CRC-16/XMODEM", 0x11021, check, 0, 0, 0x31C3},
        {"CRC-16/IBM-3740", 0x11021, check, 0xFFFF, 0, 0x29B1},
        {"inverted", 0x43, BitVector{10, 0x2A5}, 0, 0x3F, 0x31},
        {"with a start value", 0x43, BitVector{10, 0x2A5}, 0x15, 0, 0x2F},
        {"start value wider than the CRC", 0x43, BitVector{10, 0x2A5}, 0xFFD5, 0, 0x2F},
        {"no data", 0x43, BitVector{}, 0x15, 0xFFFF, 0x3F},
        {"parity", 0x3, BitVector{5, 0b10110}, 0, 0, 1},
    };
    // Start value and final XOR are cut to the CRC width: for the six bits of 0x43, 0xFFD5 acts as
    // 0x15. Without data the start value has no effect, so 0 ^ 0xFFFF leaves 0x3F.
    for (const auto& c : cases) {
        EXPECT_EQ(calculateCrc(c.polynomial, c.data, c.start, c.finalXor), c.crc) << c.name;
    }

    EXPECT_EQ(calculateCrc4(BitVector{11, 0x400}), 0x6);
    EXPECT_EQ(calculateCrc4(BitVector{8, 0xA5}), 0x4);
    EXPECT_EQ(polynomialDivision(BitVector{32, 0x11021}, check, BitVector{20, 0xFFFFF}),
              (BitVector{16, 0x29B1}));
}

TEST(Crc, AgreesWithTheDivisionForEveryWidthAndLength) {
    std::mt19937_64 random{1};
    for (std::uint32_t length = 0; length <= 200; ++length) {
        // Widths run from 1 to 31. Bit number width is set explicitly below, so the random lower
        // bits cannot reduce the degree.
        const std::uint32_t width = 1 + length % 31;
        const auto polynomial = static_cast<std::uint32_t>(1U << width | (random() & lowBitMask(width)));
        const auto start = static_cast<std::uint16_t>(random());
        BitVector data{length};
        for (std::uint32_t bit = 0; bit < length; ++bit) data.setBits(bit, random(), 1);

        const BitVector remainder = polynomialDivision(BitVector{32, polynomial}, data, BitVector{16, start});
        ASSERT_EQ(remainder.count(), width);
        // Above width 16 this compares only the low 16 bits of the remainder.
        ASSERT_EQ(calculateCrc(polynomial, data, start, 0), remainder.getUint16(0)) << length;
    }
}

TEST(Crc, DividesByPolynomialsWiderThanAWord) {
    // Modulo x^70 + 1, x^70 is 1, so the remainder of a short message is the message itself.
    BitVector polynomial{71, 1};
    polynomial.setBits(70, 1, 1);
    EXPECT_EQ(polynomialDivision(polynomial, BitVector{16, 0xBEEF}, {}), (BitVector{70, 0xBEEF}));
}

TEST(Crc, RejectsPolynomialsBelowTwo) {
    const auto fails = failsWith<std::runtime_error>("polynomial < 2 bit");
    for (const std::uint32_t polynomial : {0, 1}) {
        EXPECT_THAT([&] { calculateCrc(polynomial, BitVector{8, 1}, 0, 0); }, fails);
        EXPECT_THAT([&] { polynomialDivision(BitVector{polynomial * 8, polynomial}, {}, {}); }, fails);
    }
}

}  // namespace
}  // namespace biss
