#pragma once

#include <cstdint>
#include <span>

#include "device/value64.h"
#include "src/legacy_slave_image.h"

namespace legacy {

/// The length and the CRC of one data channel, as the active frame table has them.
struct ChannelFormat {
    ChannelFormat() = default;
    ChannelFormat(const LegacySlaveImage& parameters, std::uint32_t channel);

    std::uint32_t crcBits() const;

    /// The length without the CRC; 0 when the CRC is longer than the channel.
    std::uint32_t dataBits() const;

    /// Whether the polynomial fits into the master's register.
    bool shortPolynomial() const { return polynomial >> 1 <= field::polynomialMask; }

    /// Whether a master without start and closing values can check the CRC, if there is one.
    bool plainCrc() const { return start == 0 && closingValue == 0 && shortPolynomial(); }

    /// Any other CRC such a master delivers as part of the data.
    bool needsSoftwareCrc() const { return crcBits() != 0 && !plainCrc(); }

    /// The bits that the master leaves in the channel's block.
    std::uint32_t deliveredBits() const { return needsSoftwareCrc() ? length : dataBits(); }

    /// Checks the CRC in the word's low bits and shifts it out. A long channel has its CRC in `crcBlock`
    /// instead, which is null for any other.
    bool takeOffCrc(Value64& word, const Value64* crcBlock) const;

    std::uint32_t length = 0;
    std::uint32_t polynomial = 0;
    bool inverted = false;
    std::uint32_t start = 0;
    std::uint32_t closingValue = 0;
};

/// `length` bits of a word, from bit `top` downward. Bits that the word does not have read as 0.
Value64 bitField(const Value64& word, std::int64_t top, std::int64_t length);

inline Value64 lowBits(const Value64& word, std::int64_t length) {
    return bitField(word, length - 1, length);
}

/// The word of the first eight bytes, the least significant first.
Value64 wordOf(std::span<const std::uint8_t> bytes);

/// Decodes bits `msb` down to `lsb` into the low bits of `binary`; does nothing when `msb` is below `lsb`.
void GrayToBinary(const Value64& word, std::uint32_t msb, std::uint32_t lsb, Value64& binary);

}  // namespace legacy
