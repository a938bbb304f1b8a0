#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

/// The lowest `count` bits set, for 0 to 64.
constexpr std::uint64_t lowBits(int count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

constexpr bool bitOf(std::uint64_t value, int index) {
    return ((value >> index) & 1) != 0;
}

constexpr std::uint64_t toGray(std::uint64_t value) {
    return value ^ (value >> 1);
}

std::uint64_t fromGray(std::uint64_t code);

/// One data channel of a frame, as a sensor sends it or a master expects it.
struct Channel {
    int dataBits = 0;                 ///< 1 to 64.
    std::uint32_t crcPolynomial = 0;  ///< With its top bit; 0 for no CRC.
    std::uint32_t crcStart = 0;
    bool crcInverted = true;

    int crcBits() const;
    /// The CRC that follows `data` on the line.
    std::uint32_t crcOf(std::uint64_t data) const;
};

/// The inverted 4-bit CRC of control communication over the lowest `count` bits.
std::uint32_t controlCrc(std::uint32_t bits, int count);

/// Bits in the order in which they travel.
class BitStream {
public:
    /// Appends the lowest `count` bits of `value`, the most significant first.
    void append(std::uint64_t value, int count);
    void flip(std::size_t index);
    void clear() { bits_.clear(); }

    std::size_t size() const { return bits_.size(); }
    bool operator[](std::size_t index) const { return bits_[index] != 0; }
    /// One '0' or '1' per bit.
    std::string text() const;

private:
    std::vector<std::uint8_t> bits_;
};

/// Samples a stream clock by clock; beyond its end the line stays at `restLevel`.
class BitReader {
public:
    BitReader(const BitStream& stream, bool restLevel) : stream_(stream), restLevel_(restLevel) {}

    bool next() { return position_ < stream_.size() ? stream_[position_++] : restLevel_; }
    std::uint64_t take(int count);
    /// Clocks until a bit of this level has passed; false when none ever comes.
    bool skipPast(bool level);

private:
    const BitStream& stream_;
    bool restLevel_;
    std::size_t position_ = 0;
};

}  // namespace sim
