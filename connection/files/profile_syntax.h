#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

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

/// The bits that an identifier must have, and those that do not count.
struct IdPattern {
    std::uint64_t dontCare = 0;
    std::uint64_t value = 0;
};

/// Decimal, hexadecimal after "0x", or binary after "0b" with '-' for a bit that does not count.
IdPattern parseIdPattern(const std::string& text);

struct BitRange {
    std::int32_t high = 0;
    std::int32_t low = 0;
};

/// Two decimal numbers around a colon; nothing for any other text.
std::optional<BitRange> parseBitRange(std::string_view text);

/// The text of a label, without the bit range in parentheses that may end it.
struct LabelText {
    std::string name;
    std::optional<BitRange> bits;
};

LabelText parseLabelText(std::string_view text);

}  // namespace biss
