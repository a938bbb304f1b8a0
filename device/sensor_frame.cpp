#include "device/sensor_frame.h"

#include <array>
#include <bit>

namespace tpz {

int dataBits(std::uint32_t code) {
    static constexpr std::array<std::uint8_t, 32> bitsByCode{
        13, 13, 13, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 13, 13,  //
        11, 11, 10, 10, 9,  9,  8,  7, 9, 8, 7, 6, 8, 7, 6,  5,
    };
    return bitsByCode.at(code);
}

int extensionBits(std::uint32_t code) {
    static constexpr std::array<std::uint8_t, 4> bitsByCode{0, 8, 12, 24};
    return bitsByCode.at(code);
}

std::uint32_t crcPolynomial(std::uint32_t extensionCode, bool statusForm) {
    constexpr int longestExtensionWithCrc5 = 8;
    return statusForm || extensionBits(extensionCode) > longestExtensionWithCrc5 ? crc6 : crc5;
}

int crcBits(std::uint32_t polynomial) {
    return static_cast<int>(std::bit_width(polynomial >> 1));
}

Value64 decodeGray(const Value64& value, int top, int bottom) {
    const Value64 field = value.slice(top, top - bottom + 1);
    std::uint64_t bits = std::uint64_t{field.high()} << 32 | field.low();
    // Each bit becomes the XOR of itself and all bits above it.
    for (int distance = 1; distance < 64; distance *= 2) bits ^= bits >> distance;
    return {static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits)};
}

SensorValues FrameLayout::split(Value64 word) const {
    SensorValues values{.status = (1U << statusBits) - 1};
    int bits = wordBits;
    if (hasStatus) {
        values.status = word.extract(statusBits - 1, statusBits);
        word.shiftRight(statusBits);
        bits -= statusBits;
    }
    // The chip sends its lowest bit uncoded.
    if (ssi && gray) word = decodeGray(word, bits - 1, 1).shiftLeft(1).plus(word.extract(0, 1));

    const int positionBits = extensionBits != 0 ? bits - leadingBits - extensionBits : bits;
    values.position = word.extract(positionBits - 1, positionBits);
    values.extension = word.extract(positionBits + extensionBits - 1, extensionBits);
    return values;
}

}  // namespace tpz
