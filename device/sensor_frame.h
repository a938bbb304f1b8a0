#pragma once

// The frame of a TPZ chip, from its first bit: extension, position, two status bits, CRC.

#include <cstdint>

#include "device/value64.h"

namespace tpz {

inline constexpr int statusBits = 2;

inline constexpr std::uint32_t noCrc = 0;
inline constexpr std::uint32_t crc5 = 0x25;
inline constexpr std::uint32_t crc6 = 0x43;

/// The length of the position for a value of TPZ_PARAM_RESOLUTION.
int dataBits(std::uint32_t code);

/// The length of the extension for a value of TPZ_PARAM_EXTENSION.
int extensionBits(std::uint32_t code);

/// The CRC of a BiSS frame.
std::uint32_t crcPolynomial(std::uint32_t extensionCode, bool statusForm);

int crcBits(std::uint32_t polynomial);

/// Bits `top` down to `bottom` of `value`, decoded from Gray code and moved down to bit 0.
Value64 decodeGray(const Value64& value, int top, int bottom);

struct SensorValues {
    std::uint32_t extension;
    std::uint32_t position;
    std::uint32_t status;
};

/// How the data word of one cycle, which comes without its CRC, divides into the sensor's values.
struct FrameLayout {
    int wordBits = 0;
    /// Of these, the zero bit in front that another slave of the chain has sent.
    int leadingBits = 0;
    int extensionBits = 0;
    bool hasStatus = true;
    /// The two status bits are an error and a warning bit.
    bool errorAndWarning = false;
    bool ssi = false;
    /// Counts only in an SSI frame.
    bool gray = false;
    /// An SSI frame that comes three times, one copy to each of the channels 0 to 2.
    bool threeCopies = false;

    SensorValues split(Value64 word) const;
};

}  // namespace tpz
