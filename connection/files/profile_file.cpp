#include "connection/files/profile_file.h"

#include <bit>

#include "connection/biss_api.h"
#include "connection/crc_mask.h"
#include "connection/files/xml.h"

namespace biss {
namespace {

using biss_lib::xml::attributeOf;
using biss_lib::xml::children;
using biss_lib::xml::Element;
using biss_lib::xml::textOf;
using tinyxml2::XMLAttribute;

constexpr std::int32_t highestIdentifierBit = 47;
constexpr BitRange defaultIdRange{15, 0};

/// One Label element that has a position.
struct ProfileLabel {
    std::int32_t pos = 0;
    std::string type;
    LabelText text;
    std::string source;
};

/// The identifier that is looked up, and the bits of it that the enclosing devices have matched.
struct Match {
    std::uint64_t identifier = 0;
    std::uint64_t expected = 0;
    std::uint64_t compareMask = 0;
};

const Element& requiredChild(const tinyxml2::XMLNode& parent, const char* name) {
    return biss_lib::xml::requiredChild<BissProfileXmlElementNotFound>(parent, name);
}

ValueSite siteOf(const XMLAttribute& attribute) {
    return {attribute.Value(), attribute.GetLineNum()};
}

/// The text of an element; it is empty when the element has none.
ValueSite siteOf(const Element& element) {
    const char* const text = element.GetText();
    return {text ? text : "", element.GetLineNum()};
}

[[noreturn]] void throwBadValue(const XMLAttribute& attribute) {
    throw malformedValue(siteOf(attribute));
}

[[noreturn]] void throwUnsupported(const XMLAttribute& attribute) {
    throw BissProfileXmlFileFormatException(std::string{"Parsing error, "} + attribute.Name() + " \"" +
                                            attribute.Value() + "\" not supported, see line " +
                                            std::to_string(attribute.GetLineNum()));
}

std::vector<ProfileLabel> readLabels(const Element& parent) {
    std::vector<ProfileLabel> labels;
    for (const Element* label : children(parent, "Label")) {
        const XMLAttribute* const position = label->FindAttribute("Pos");
        const std::int32_t pos = position ? std::stoi(position->Value()) : -1;
        if (pos < 0) continue;
        if (static_cast<std::uint32_t>(pos) >= biss_api::maxContents) throwBadValue(*position);
        labels.push_back({pos, attributeOf(*label, "type"), parseLabelText(siteOf(*label)),
                          attributeOf(*label, "source")});
    }
    return labels;
}

/// A number in C notation; 0 without text.
std::uint64_t numberOf(const Element& element) {
    const char* const text = element.GetText();
    return text ? std::stoull(text, nullptr, 0) : 0;
}

std::uint64_t numberOrIdField(const Element& element, std::uint64_t idField) {
    const XMLAttribute* const source = element.FindAttribute("source");
    if (!source) return numberOf(element);
    if (!element.Attribute("source", "id")) throwUnsupported(*source);
    return idField;
}

std::uint32_t nextLength(const Element& element, std::uint32_t length, std::uint64_t idField) {
    const auto bits = static_cast<std::uint32_t>(numberOrIdField(element, idField));
    const XMLAttribute* const type = element.FindAttribute("type");
    if (!type) return bits;
    if (element.Attribute("type", "incremental")) return length + bits;
    if (element.Attribute("type", "decremental")) return length - bits;
    throwUnsupported(*type);
}

void addContents(const Element& description, BissProfile& profile, std::uint32_t length) {
    for (auto& label : readLabels(description)) {
        auto& content = profile.contents[label.pos];
        content.label = std::move(label.text.name);
        content.type = std::move(label.type);
        content.bitLength += length;
        if (const auto bits = label.text.bits) {
            content.bitLength = static_cast<std::uint32_t>(bits->high - bits->low) + 1;
        }
    }
}

/// Applies an SCDS or Sens element. `idField` is the part of the identifier in the device's last range.
void readScdDescription(const Element& description, BissProfile& profile, std::uint64_t idField) {
    std::uint32_t length = 0;
    bool inversionStated = false;
    for (const Element* child : children(description)) {
        const std::string_view name = child->Name();
        if (name == "Length") {
            length = nextLength(*child, length, idField);
        } else if (name == "CrcPoly") {
            profile.crcPolynomial = static_cast<std::uint32_t>(numberOf(*child));
            const bool inverted = !inversionStated || profile.crcXorMask != 0;
            if (inverted) profile.crcXorMask = invertingCrcXorMask(profile.crcPolynomial);
        } else if (name == "CrcStart") {
            profile.crcStartValue = static_cast<std::uint16_t>(numberOrIdField(*child, idField));
        } else if (name == "InvCrc") {
            const auto mask =
                profile.crcPolynomial == 0 ? fullCrcXorMask : invertingCrcXorMask(profile.crcPolynomial);
            profile.crcXorMask = textOf(child) == "1" ? mask : 0;
            inversionStated = true;
        } else if (name == "Bissmod") {
            profile.bissMode = textOf(child) == "1" ? 1 : 0;
        }
    }
    profile.length += length;
    addContents(description, profile, length);
}

/// The identifier bits that an Id element is about; never none.
std::uint64_t rangeMaskOf(const Element& id) {
    BitRange bits = defaultIdRange;
    if (const XMLAttribute* const range = id.FindAttribute("Range")) {
        bits = parseBitRange(siteOf(*range)).value_or(defaultIdRange);
        if (bits.high > highestIdentifierBit || bits.low > bits.high) throwBadValue(*range);
    }
    return lowBitMask(static_cast<std::uint32_t>(bits.high - bits.low + 1)) << bits.low;
}

/// `outer` narrowed by an Id element; nothing when the identifier does not fit.
std::optional<Match> matchId(const Element& id, std::uint64_t rangeMask, const Match& outer) {
    Match match = outer;
    if (const ValueSite text = siteOf(id); !text.text.empty()) {
        const IdPattern pattern = parseIdPattern(text);
        const int shift = std::countr_zero(rangeMask);
        match.expected |= (pattern.value << shift) & rangeMask;
        match.compareMask = (outer.compareMask | rangeMask) & ~((pattern.dontCare << shift) & rangeMask);
    }
    if ((match.identifier & match.compareMask) != match.expected) return std::nullopt;
    return match;
}

void addDeviceLabels(const Element& device, BissProfile& profile, std::uint64_t idField) {
    for (auto& label : readLabels(device)) {
        const auto pos = static_cast<std::size_t>(label.pos);
        if (profile.labels.size() <= pos) profile.labels.resize(pos + 1);
        profile.labels[pos] = std::move(label.text.name);
        if (label.source == "append_id") profile.labels[pos] += std::to_string(idField);
    }
}

/// Applies the device and its nested devices if it matches. The XML parser limits the depth of nesting.
bool matchDevice(const Element& device, BissProfile& profile, const Match& outer) {
    std::optional<Match> taken;
    bool excluded = false;
    std::uint64_t rangeMask = 0;
    for (const Element* id : children(device, "Id")) {
        rangeMask = rangeMaskOf(*id);
        const auto match = matchId(*id, rangeMask, outer);
        if (!match) continue;
        if (id->Attribute("type", "exclude")) {
            excluded = true;
        } else {
            taken = match;
        }
    }
    if (!taken || excluded) return false;

    const std::uint64_t idField = (outer.identifier & rangeMask) >> std::countr_zero(rangeMask);
    addDeviceLabels(device, profile, idField);
    for (const Element* child : children(device)) {
        const std::string_view name = child->Name();
        if (name == "SCDS" || name == "Sens") readScdDescription(*child, profile, idField);
        if (name == "Device") matchDevice(*child, profile, *taken);
    }
    return true;
}

BissProfile firstMatchingDevice(const Element& parent, std::uint64_t identifier) {
    BissProfile profile;
    for (const Element* device : children(parent, "Device")) {
        if (matchDevice(*device, profile, {.identifier = identifier})) break;
    }
    return profile;
}

const Element& parseRoot(tinyxml2::XMLDocument& document, std::string_view text) {
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw BissProfileFileLoadException();
    }
    return requiredChild(document, "BiSS-Identifier");
}

}  // namespace

BissProfile readProfileFile(std::string_view text, std::uint16_t profileId) {
    tinyxml2::XMLDocument document;
    return firstMatchingDevice(requiredChild(parseRoot(document, text), "Profile"), profileId);
}

BissProfile readManufacturerFile(std::string_view text, std::uint16_t manufacturerId,
                                 std::uint64_t deviceId) {
    constexpr const char* elementName = "Manufacturer";
    tinyxml2::XMLDocument document;
    const auto manufacturers = children(parseRoot(document, text), elementName);
    if (manufacturers.empty()) throw BissProfileXmlElementNotFound(elementName);

    for (const Element* manufacturer : manufacturers) {
        const char* const id = manufacturer->Attribute("Id");
        if (!id || static_cast<std::uint16_t>(std::stoull(id, nullptr, 16)) != manufacturerId) continue;
        BissProfile profile = firstMatchingDevice(*manufacturer, deviceId);
        profile.manufacturerLabel = textOf(manufacturer->FirstChildElement("Label"));
        return profile;
    }
    throw BissProfileManufacturerIdNotFound(manufacturerId);
}

}  // namespace biss
