#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace support {

/// Bytes as "80 0B 87", which reads better in a test and in its failure than a list of numbers.
inline std::string hexText(std::span<const std::uint8_t> bytes) {
    constexpr const char* digits = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += {digits[byte >> 4], digits[byte & 0x0F]};
    }
    return text;
}

inline std::vector<std::string> hexTexts(const std::vector<std::vector<std::uint8_t>>& blocks) {
    std::vector<std::string> texts;
    for (const auto& block : blocks) texts.push_back(hexText(block));
    return texts;
}

}  // namespace support
