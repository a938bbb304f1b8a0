#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// The failures of the profile readers and the syntax of single values in profile files.

namespace biss {

/// The base of the profile readers' own failures. A text that is no number fails as `std::stoull` does.
class BissProfileException : public std::exception {
public:
    explicit BissProfileException(std::string message = {}) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// The text is not XML.
struct BissProfileFileLoadException : BissProfileException {
    BissProfileFileLoadException() : BissProfileException("Load file error") {}
};

/// A value or an attribute is malformed.
struct BissProfileXmlFileFormatException : BissProfileException {
    using BissProfileException::BissProfileException;
};

/// A required element is missing.
struct BissProfileXmlElementNotFound : BissProfileXmlFileFormatException {
    explicit BissProfileXmlElementNotFound(const std::string& element);
};

/// The file does not list the manufacturer.
struct BissProfileManufacturerIdNotFound : BissProfileXmlFileFormatException {
    explicit BissProfileManufacturerIdNotFound(std::uint16_t id);
};

/// A value as the file spells it, and the line where it stands: what a failure quotes.
struct ValueSite {
    std::string_view text;
    int line = 0;
};

/// "Parsing error of value ..." for the value at `site`.
BissProfileXmlFileFormatException malformedValue(const ValueSite& site);

/// A number of a bit range, as `std::stoll` or `std::stoull` read it in `base` (0 for C notation). One too
/// large for `Number` is a malformed value at `site`, as a range out of bounds is; a text that is no number
/// fails as the standard conversion does. Other numbers of a profile file fail as that conversion does.
template <std::integral Number>
Number numberAt(const std::string& digits, int base, const ValueSite& site) {
    const auto number = [&] {
        try {
            if constexpr (std::is_signed_v<Number>) {
                return std::stoll(digits, nullptr, base);
            } else {
                return std::stoull(digits, nullptr, base);
            }
        } catch (const std::out_of_range&) {
            throw malformedValue(site);
        }
    }();
    if (!std::in_range<Number>(number)) throw malformedValue(site);
    return static_cast<Number>(number);
}

/// The bits that an identifier must have, and those that do not count.
struct IdPattern {
    std::uint64_t dontCare = 0;
    std::uint64_t value = 0;
};

/// Decimal, hexadecimal after "0x", or binary after "0b" with '-' for a bit that does not count.
IdPattern parseIdPattern(const ValueSite& site);

struct BitRange {
    std::int32_t high = 0;
    std::int32_t low = 0;
};

/// Two decimal numbers around a colon; nothing for any other text.
std::optional<BitRange> parseBitRange(const ValueSite& site);

/// The text of a label, without the bit range in parentheses that may end it.
struct LabelText {
    std::string name;
    std::optional<BitRange> bits;
};

LabelText parseLabelText(const ValueSite& site);

}  // namespace biss
