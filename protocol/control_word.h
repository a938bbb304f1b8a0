#pragma once

#include <cstdint>

#include "protocol/crc.h"

/// The bit groups of control communication: a payload and its 4-bit CRC, sent highest bit first.
namespace biss::control_word {

inline constexpr std::int32_t crcBits = 4;
inline constexpr std::int32_t byteBits = 8;

/// What opens an access or a command: CTS, then ten bits that say who is meant and what for.
inline constexpr std::int32_t openingPayloadBits = 11;
inline constexpr std::int32_t openingBits = openingPayloadBits + crcBits;

/// The slaves acknowledge during the first frames of the opening.
inline constexpr std::int32_t acknowledgeFrames = 9;

inline std::uint16_t withCrc(std::uint32_t payload, std::int32_t payloadBits) {
    const BitVector bits{static_cast<std::uint32_t>(payloadBits), payload};
    return static_cast<std::uint16_t>(payload << crcBits | calculateCrc4(bits));
}

/// The bit that is sent in frame `frame` of a word of `length` bits; 0 once the word is out.
constexpr bool bitInFrame(std::uint16_t word, std::int32_t length, std::int32_t frame) {
    return frame < length && ((word >> (length - 1 - frame)) & 1) != 0;
}

}  // namespace biss::control_word
