#pragma once

#include <cstdint>

#include "protocol/bit_vector.h"

/// The CRC of `data`, highest bit first and without reflection, with the register preset to `start`.
/// It has as many bits as the polynomial's degree, and is zero for empty data whatever the start value.
/// A polynomial below 2 fails with `std::runtime_error`.
BitVector polynomialDivision(const BitVector& polynomial, const BitVector& data, const BitVector& start);

namespace biss {

/// The number of CRC bits of a polynomial that includes its top bit; 0 for a polynomial below 2.
constexpr std::uint32_t crcWidth(std::uint32_t polynomial) {
    return polynomial < 2 ? 0 : significantBitCount(polynomial) - 1;
}

/// The CRC of a data channel, cut to 16 bits: `polynomialDivision` and a final XOR, without allocating.
std::uint16_t calculateCrc(std::uint32_t polynomial, const BitVector& data, std::uint16_t startValue,
                           std::uint16_t finalXor);

/// The inverted 4-bit CRC of control communication.
std::uint8_t calculateCrc4(const BitVector& data);

}  // namespace biss
