#include "device/value64.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr std::int32_t bitsPerHexDigit = 4;
constexpr std::int32_t hexDigitsPerWord = 8;

}  // namespace

void Value64::parse(std::string_view text) {
    bits_ = 0;
    for (const char digit : text) bits_ = bits_ << 1 | (digit == '1' ? 1 : 0);
}

std::string Value64::formatWord(std::uint32_t word, std::int32_t base, std::int32_t width) {
    std::array<char, sizeof "4294967295"> digits{};
    const int length =
        std::snprintf(digits.data(), digits.size(), base == hexadecimal ? "%" PRIX32 : "%" PRIu32, word);
    return std::string(std::max(width, length) - length, '0') + digits.data();
}

std::string Value64::toText(std::int32_t format, std::int32_t width, bool msbFirst) const {
    switch (format) {
        case decimal: return formatWord(low(), decimal, 0);
        case hexadecimal:
            if (width == 0) width = (bitCount() + bitsPerHexDigit - 1) / bitsPerHexDigit;
            if (width <= hexDigitsPerWord) return formatWord(low(), hexadecimal, width);
            return formatWord(high(), hexadecimal, width - hexDigitsPerWord) +
                   formatWord(low(), hexadecimal, hexDigitsPerWord);
        case binary: return toBinary(high(), low(), width, msbFirst);
        default: return {};
    }
}

std::string Value64::toBinary(std::uint32_t high, std::uint32_t low, std::int32_t width, bool msbFirst) {
    const Value64 value{high, low};
    if (width == 0) width = value.bitCount();
    std::string text;
    for (std::int32_t bit = 0; bit < width; ++bit) text += (down(value.bits_, bit) & 1) != 0 ? '1' : '0';
    if (msbFirst) std::reverse(text.begin(), text.end());
    return text;
}
