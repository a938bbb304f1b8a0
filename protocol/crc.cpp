/*
 * Computes CRC remainders in two ways: bit by bit over a `BitVector` of any width, and in a single
 * machine word for polynomials that fit 32 bits. Both feed the data from the highest bit down to
 * bit 0 and reject a polynomial without a remainder. `calculateCrc4` only supplies fixed
 * parameters to the word version.
 */
#include "protocol/crc.h"

#include <stdexcept>

namespace {

[[noreturn]] void throwPolynomialTooShort() {
    throw std::runtime_error("polynomial < 2 bit");
}

}  // namespace

BitVector polynomialDivision(const BitVector& polynomial, const BitVector& data, const BitVector& start) {
    if (polynomial.significantBits() < 2) throwPolynomialTooShort();
    const std::uint32_t width = polynomial.significantBits() - 1;
    if (data.empty()) return BitVector{width};

    BitVector remainder = start;
    remainder.resize(width);
    for (auto position = data.count(); position-- > 0;) {
        remainder <<= 1;
        // Comparing the bit shifted up to `width` with the next data bit feeds the data in at the
        // top, so no zero bits have to be appended to them.
        if (remainder.bit(width) != data.bit(position)) remainder ^= polynomial;
        remainder.resize(width);
    }
    return remainder;
}

namespace biss {

std::uint16_t calculateCrc(std::uint32_t polynomial, const BitVector& data, std::uint16_t startValue,
                           std::uint16_t finalXor) {
    constexpr std::uint32_t wordBits = BitVector::bitsPerWord;
    const std::uint32_t width = crcWidth(polynomial);
    if (width == 0) throwPolynomialTooShort();

    // This runs once per frame. The register stands at the top of one word, where a whole data word can be
    // fed in at once and the polynomial's top bit falls out by itself.
    const std::uint32_t alignment = wordBits - width;
    const std::uint64_t taps = std::uint64_t{polynomial} << alignment;
    std::uint64_t remainder = data.empty() ? 0 : std::uint64_t{startValue} << alignment;
    for (std::uint32_t left = data.count(); left > 0;) {
        // The first chunk takes the odd bits, so all later ones are full words: `wordBits + 6`
        // data bits are taken as 6, then `wordBits`. Subtracting 1 before the modulo makes an
        // exact multiple yield a full word instead of 0.
        const std::uint32_t bits = (left - 1) % wordBits + 1;
        left -= bits;
        remainder ^= data.word(left / wordBits) << (wordBits - bits);
        for (std::uint32_t i = 0; i < bits; ++i) {
            // Zero minus the top bit is either 0 or all ones, which applies the taps without a
            // branch.
            const std::uint64_t feedback = 0 - (remainder >> (wordBits - 1));
            remainder = (remainder << 1) ^ (taps & feedback);
        }
    }
    // The mask keeps the XOR within the CRC: 0xFFFF acts as 0x3F on a 6-bit CRC. Empty data still
    // get this XOR.
    return static_cast<std::uint16_t>((remainder >> alignment) ^ (finalXor & lowBitMask(width)));
}

std::uint8_t calculateCrc4(const BitVector& data) {
    constexpr std::uint32_t polynomial = 0x13;
    constexpr std::uint16_t inverted = 0xF;
    return static_cast<std::uint8_t>(calculateCrc(polynomial, data, 0, inverted));
}

}  // namespace biss
