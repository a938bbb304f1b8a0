#include "simulator/bits.h"

#include <bit>

namespace sim {

std::uint64_t fromGray(std::uint64_t code) {
    for (int shift = 1; shift < 64; shift *= 2) code ^= code >> shift;
    return code;
}

int Channel::crcBits() const {
    return crcPolynomial < 2 ? 0 : static_cast<int>(std::bit_width(crcPolynomial)) - 1;
}

std::uint32_t Channel::crcOf(std::uint64_t data) const {
    const int width = crcBits();
    if (width == 0) return 0;
    std::uint32_t shiftRegister = crcStart;
    for (int index = dataBits - 1; index >= 0; --index) {
        const bool feedback = bitOf(shiftRegister, width - 1) != bitOf(data, index);
        shiftRegister = (shiftRegister << 1) ^ (feedback ? crcPolynomial : 0);
    }
    return static_cast<std::uint32_t>((crcInverted ? ~shiftRegister : shiftRegister) & lowBits(width));
}

std::uint32_t controlCrc(std::uint32_t bits, int count) {
    constexpr std::uint32_t polynomial = 0x13;
    return Channel{count, polynomial}.crcOf(bits);
}

void BitStream::append(std::uint64_t value, int count) {
    for (int index = count - 1; index >= 0; --index) bits_.push_back(bitOf(value, index) ? 1 : 0);
}

void BitStream::flip(std::size_t index) {
    if (index < bits_.size()) bits_[index] ^= 1;
}

std::string BitStream::text() const {
    std::string text;
    for (const auto bit : bits_) text += bit != 0 ? '1' : '0';
    return text;
}

std::uint64_t BitReader::take(int count) {
    std::uint64_t value = 0;
    for (int index = 0; index < count; ++index) value = (value << 1) | (next() ? 1 : 0);
    return value;
}

bool BitReader::skipPast(bool level) {
    while (position_ < stream_.size()) {
        if (next() == level) return true;
    }
    return restLevel_ == level;
}

}  // namespace sim
