#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bit strings are texts of '0' and '1'. In a polynomial or a CRC, character k is the coefficient of x^k.
namespace legacy {

/// x^4 + x + 1, which guards every part of a control frame.
inline constexpr std::string_view controlCrcPolynomial = "11001";

/// The low `count` bits of a value; without `msbFirst`, character k is bit k.
std::string BuildBitString(std::uint32_t value, std::uint8_t count, bool msbFirst);

/// Feeds `data` from its last character to its first. The start is filled up with zeros to the CRC's width.
std::string CrcOfBitStrings(std::string_view data, std::string_view polynomial, std::string_view start);

inline std::string CrcOfBitString(std::string_view data, std::string_view polynomial) {
    return CrcOfBitStrings(data, polynomial, {});
}

constexpr char bitCharacter(bool bit) {
    return bit ? '1' : '0';
}

}  // namespace legacy
