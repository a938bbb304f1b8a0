/*
 * Matches, trims and converts 8-bit text with the help of wxString and the C library. Bytes are
 * widened one to one, so lengths found in a wxString hold for the original text too.
 */
#include "src/BISS/text.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "device/value64.h"

namespace legacy {
namespace {

wxString widen(std::string_view text) {
    // An empty view may carry a null pointer, so it never reaches From8BitData.
    return text.empty() ? wxString{} : wxString::From8BitData(text.data(), text.size());
}

// The copy supplies the terminating zero that a view lacks. Text without a leading number gives 0.
std::int64_t toNumber(std::string_view text, int base) {
    return std::strtoll(std::string{text}.c_str(), nullptr, base);
}

}  // namespace

bool matches(std::string_view text, std::string_view pattern) {
    return widen(text).Matches(widen(pattern));
}

std::string withoutTrailingSpace(std::string_view text) {
    return std::string{text.substr(0, widen(text).Trim().length())};
}

// wxString::Upper follows the locale, which can turn a byte into a character that is none.
std::string upperCase(std::string_view text) {
    std::string upper{text};
    for (char& character : upper) {
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 'a' + 'A');
    }
    return upper;
}

// Values out of range stop at the limits: "3000000000" becomes 2147483647.
std::int32_t toSigned(std::string_view text, int base) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(toNumber(text, base), Limits::min(), Limits::max()));
}

std::uint32_t toUnsigned(std::string_view text, int base) {
    constexpr std::int64_t largest = std::numeric_limits<std::uint32_t>::max();
    const std::int64_t number = toNumber(text, base);
    // Small negative numbers wrap, so "-1" becomes 4294967295; magnitudes above that also give
    // 4294967295.
    return static_cast<std::uint32_t>(number > largest || number < -largest ? largest : number);
}

std::string hexDigits(std::uint32_t value) {
    return Value64::formatWord(value, Value64::hexadecimal, 2);
}

}  // namespace legacy
