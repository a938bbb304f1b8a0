#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivo {

/// The prefix and the value in hexadecimal, with at least `digits` digits out of the 16 of `digitTable`.
inline std::string byteToHexText(std::uint8_t value, unsigned digits, std::string_view digitTable,
                                 std::string_view prefix) {
    std::string text;
    for (unsigned rest = value; rest != 0 || text.size() < digits; rest /= 16) {
        text.insert(0, 1, digitTable.at(rest % 16));
    }
    return std::string(prefix) + text;
}

}  // namespace rivo
