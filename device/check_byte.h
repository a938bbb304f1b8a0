#pragma once

#include <cstdint>
#include <span>

#include "device/tpz_result.h"

namespace tpz {

inline constexpr std::uint16_t checkBytePolynomial = 0x127;

/// The CRC of the low bytes of `values`: most significant bit first, from 0, not inverted. The highest set
/// bit of `polynomial` gives its width.
int computeCrc(std::uint16_t polynomial, std::span<const int> values);

TpzResult verifyCrc(std::uint16_t polynomial, std::span<const int> values, int stored);

}  // namespace tpz
