#include "connection/files/profile_syntax.h"

#include "connection/files/xml.h"
#include "protocol/hex_text.h"

namespace biss {
namespace {

constexpr std::size_t prefixLength = 2;

IdPattern parseBinaryPattern(std::string_view digits) {
    IdPattern pattern;
    for (const char digit : digits) {
        if (digit != '0' && digit != '1' && digit != '-') throw BissProfileXmlFileFormatException();
        pattern.value = pattern.value << 1 | (digit == '1' ? 1 : 0);
        pattern.dontCare = pattern.dontCare << 1 | (digit == '-' ? 1 : 0);
    }
    return pattern;
}

bool isDecimalNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

BissProfileXmlElementNotFound::BissProfileXmlElementNotFound(const std::string& element)
    : BissProfileXmlFileFormatException(biss_lib::xml::missingElementText(element)) {}

BissProfileManufacturerIdNotFound::BissProfileManufacturerIdNotFound(std::uint16_t id)
    : BissProfileXmlFileFormatException("Manufacturer id " + rivo::hexValueText(id, 4) +
                                        " in XML file found") {}

BissProfileXmlFileFormatException malformedValue(const ValueSite& site) {
    return BissProfileXmlFileFormatException("Parsing error of value \"" + std::string{site.text} +
                                             "\" in line " + std::to_string(site.line));
}

IdPattern parseIdPattern(const ValueSite& site) {
    const std::string text{site.text};
    if (text.size() <= prefixLength || text.front() != '0') {
        return {.value = std::stoull(text)};
    }

    const std::string digits = text.substr(prefixLength);
    if (text.starts_with("0b")) return parseBinaryPattern(digits);
    if (text.starts_with("0x")) return {.value = std::stoull(digits, nullptr, 16)};
    return {};
}

// These two are written out because std::regex recurses per character: a long text would overflow the stack.

std::optional<BitRange> parseBitRange(const ValueSite& site) {
    const std::string_view text = site.text;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;

    const std::string high{text.substr(0, colon)};
    const std::string low{text.substr(colon + 1)};
    if (!isDecimalNumber(high) || !isDecimalNumber(low)) return std::nullopt;
    return BitRange{numberAt<std::int32_t>(high, 10, site), numberAt<std::int32_t>(low, 10, site)};
}

LabelText parseLabelText(const ValueSite& site) {
    const std::string_view text = site.text;
    const auto open = text.find('(');
    if (open != std::string_view::npos && text.ends_with(')')) {
        const ValueSite range{text.substr(open + 1, text.size() - open - 2), site.line};
        if (const auto bits = parseBitRange(range)) return {std::string{text.substr(0, open)}, bits};
    }
    return {std::string{text}, std::nullopt};
}

}  // namespace biss
