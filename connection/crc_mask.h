#pragma once

#include <cstdint>

#include "protocol/crc.h"

namespace biss {

/// The XOR mask of an inverted CRC whose width is not known yet.
inline constexpr std::uint16_t fullCrcXorMask = 0xFFFF;

/// The XOR mask that inverts the CRC of a polynomial, cut to 16 bits; 0 when the polynomial has no CRC.
constexpr std::uint16_t invertingCrcXorMask(std::uint32_t polynomial) {
    return static_cast<std::uint16_t>(lowBitMask(crcWidth(polynomial)));
}

}  // namespace biss
