#include "device/check_byte.h"

#include <bit>

namespace tpz {

int computeCrc(std::uint16_t polynomial, std::span<const int> values) {
    const int topBit = std::bit_floor(polynomial);
    int crc = 0;
    for (const int value : values) {
        for (int bit = 0x80; bit != 0; bit >>= 1) {
            crc = (crc << 1) ^ ((value & bit) != 0 ? topBit : 0);
            if ((crc & topBit) != 0) crc ^= polynomial;
        }
    }
    return crc;
}

TpzResult verifyCrc(std::uint16_t polynomial, std::span<const int> values, int stored) {
    // A mismatch has no result code of its own; it shares this one.
    return computeCrc(polynomial, values) == stored ? TPZ_OK : TPZ_SWITCH_FAILED;
}

}  // namespace tpz
