#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rivo {

inline constexpr std::string_view upperCaseHexDigits = "0123456789ABCDEF";

/// As many hexadecimal digits as the value needs, but at least `minDigits`, out of the 16 of `digitTable`.
inline std::string hexDigits(std::uint32_t value, std::size_t minDigits,
                             std::string_view digitTable = upperCaseHexDigits) {
    std::string text;
    for (; value != 0 || text.size() < minDigits; value /= 16) text.insert(0, 1, digitTable.at(value % 16));
    return text;
}

/// The same behind "0x".
inline std::string hexValueText(std::uint32_t value, std::size_t minDigits = 2) {
    return "0x" + hexDigits(value, minDigits);
}

/// The same for a byte, behind any prefix.
inline std::string byteToHexText(std::uint8_t value, unsigned digits, std::string_view digitTable,
                                 std::string_view prefix) {
    return std::string{prefix} + hexDigits(value, digits, digitTable);
}

}  // namespace rivo
