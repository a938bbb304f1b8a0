/*
 * Turns numbers into texts of bits and computes CRCs on such texts, one character per bit.
 */
#include "src/BISS/bit_string.h"

#include <algorithm>

namespace legacy {

// The value 3 with a count of 4 gives "1100", or "0011" with msbFirst.
std::string BuildBitString(std::uint32_t value, std::uint8_t count, bool msbFirst) {
    std::string text(count, '0');
    for (char& character : text) {
        character = bitCharacter((value & 1) != 0);
        value >>= 1;
    }
    if (msbFirst) std::ranges::reverse(text);
    return text;
}

std::string CrcOfBitStrings(std::string_view data, std::string_view polynomial, std::string_view start) {
    if (polynomial.size() < 2) return {};
    const std::size_t width = polynomial.size() - 1;

    std::string crc{start};
    crc.resize(width, '0');
    for (auto bit = data.rbegin(); bit != data.rend(); ++bit) {
        const bool feedback = (*bit == '1') != (crc.back() == '1');
        // Runs downward so that crc[k - 1] still holds its value from before this bit.
        for (std::size_t k = width - 1; k > 0; --k) {
            crc[k] = bitCharacter((crc[k - 1] == '1') != (feedback && polynomial[k] == '1'));
        }
        crc.front() = bitCharacter(feedback);
    }
    return crc;
}

}  // namespace legacy
