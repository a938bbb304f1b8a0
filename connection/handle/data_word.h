#pragma once

#include <algorithm>
#include <cstdint>

#include "protocol/bit_vector.h"

namespace biss_7lx {

inline constexpr std::uint32_t dataWordBits = 64;

/// `width` bits of a word from bit `shift` upwards; the bits beyond the word are 0.
constexpr std::uint64_t bitField(std::uint64_t word, std::uint64_t shift, std::uint32_t width) {
    return shift < dataWordBits ? (word >> shift) & lowBitMask(width) : 0;
}

/// The Gray-coded bits of a data word; there are none unless `top` is above `bottom`.
struct GrayRange {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;

    constexpr std::uint64_t decode(std::uint64_t word) const {
        const std::uint32_t highest = std::min(top, dataWordBits - 1);
        if (bottom >= highest) return word;

        const std::uint64_t mask = lowBitMask(highest - bottom + 1) << bottom;
        // Each bit becomes the XOR of itself and all bits above it.
        std::uint64_t field = word & mask;
        for (std::uint32_t shift = 1; shift < dataWordBits; shift *= 2) field ^= field >> shift;
        return (word & ~mask) | (field & mask);
    }
};

}  // namespace biss_7lx
