#include "connection/files/configuration_file.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "connection/files/whole_file.h"
#include "connection/files/xml.h"
#include "protocol/hex_text.h"

namespace biss_lib {

XmlElementNotFound::XmlElementNotFound(const std::string& element)
    : InvalidFile(xml::missingElementText(element)) {}

XmlElementAttributeNotFound::XmlElementAttributeNotFound(const std::string& attribute,
                                                         const std::string& element)
    : InvalidFile("No attribute \"" + attribute + "\" in XML element <" + element + "> found") {}

}  // namespace biss_lib

namespace rivo::BISS_Dll {
namespace {

using biss_7lx::BissHandle;
using biss_lib::xml::children;
using biss_lib::xml::Element;
using biss_lib::xml::textOf;

namespace tag {
constexpr const char* root = "BiSS-Configuration";
constexpr const char* comParams = "BISS_ComParamEnum";
constexpr const char* value = "Value";
constexpr const char* channel = "Datachannel";
constexpr const char* slaveLabel = "SlaveLabel";
constexpr const char* manufacturerLabel = "ManufacturerLabel";
constexpr const char* frameParams = "BISS_FrameParamEnum";
constexpr const char* content = "ContentLabel";
}  // namespace tag
constexpr const char* lengthAttribute = "Len";

constexpr const char* emptyDocument = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<!DOCTYPE BiSS-Configuration SYSTEM "bisscfg.dtd">
<BiSS-Configuration Version="1.0">
</BiSS-Configuration>
)";

constexpr std::size_t maxWrittenContents = 8;

struct Content {
    std::string label;
    std::uint32_t length = 0;
};

struct Channel {
    std::string slaveLabel;
    std::string manufacturerLabel;
    std::vector<std::uint32_t> frameParams;
    std::vector<Content> contents;
};

/// What a file holds, between the handle and the XML text.
struct Configuration {
    std::vector<std::uint32_t> comParams;
    std::vector<Channel> channels;
};

// From the handle to the text

Channel collectChannel(const BissHandle& handle, std::uint32_t index) {
    const auto& labels = handle.channelLabels(index);
    Channel channel{labels.slave, labels.manufacturer};
    for (std::uint32_t number = 0; number < biss_api::frameParamCount; ++number) {
        const BISS_FrameParamEnum id{number};
        channel.frameParams.push_back(id == BISS_FrameParamEnum::reserved ? 0
                                                                          : handle.GetFrameParam(index, id));
    }

    const auto& contents = handle.frameConfig().recordOrUnused(index).contents;
    for (std::size_t i = 0; i < std::min(contents.size(), maxWrittenContents); ++i) {
        if (contents[i].bitLength != 0) {
            channel.contents.push_back({contents[i].label, contents[i].bitLength});
        }
    }
    return channel;
}

Configuration collect(const BissHandle& handle) {
    Configuration configuration;
    for (std::uint32_t id = 0; id < biss_api::comParamCount; ++id) {
        configuration.comParams.push_back(handle.ComParam(BISS_ComParamEnum{id}).get());
    }
    for (std::uint32_t index = 0; index < biss_api::maxDataChannels; ++index) {
        configuration.channels.push_back(collectChannel(handle, index));
    }
    return configuration;
}

Element& appendText(Element& parent, const char* name, const std::string& text) {
    Element& element = *parent.InsertNewChildElement(name);
    element.SetText(text.c_str());
    return element;
}

void appendValues(Element& parent, const char* name, const std::vector<std::uint32_t>& values) {
    Element& list = *parent.InsertNewChildElement(name);
    for (const auto value : values) appendText(list, tag::value, hexValueText(value));
}

std::string print(const Configuration& configuration) {
    tinyxml2::XMLDocument document;
    document.Parse(emptyDocument);
    Element& root = *document.RootElement();
    appendValues(root, tag::comParams, configuration.comParams);
    for (const auto& channel : configuration.channels) {
        Element& element = *root.InsertNewChildElement(tag::channel);
        appendText(element, tag::slaveLabel, channel.slaveLabel);
        appendText(element, tag::manufacturerLabel, channel.manufacturerLabel);
        appendValues(element, tag::frameParams, channel.frameParams);
        for (const auto& [label, length] : channel.contents) {
            appendText(element, tag::content, label).SetAttribute(lengthAttribute, length);
        }
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

// From the text to the handle

const Element& requiredChild(const tinyxml2::XMLNode& parent, const char* name) {
    return biss_lib::xml::requiredChild<biss_lib::XmlElementNotFound>(parent, name);
}

/// Reads as far as the digits go. A number beyond 32 bits saturates; a negative one wraps around.
std::uint32_t parseNumber(const char* text, int base) {
    return static_cast<std::uint32_t>(std::clamp<long long>(std::strtoll(text, nullptr, base),
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::uint32_t>::max()));
}

std::vector<std::uint32_t> parseValues(const Element& parent, const char* name) {
    constexpr std::size_t prefixLength = 2;
    std::vector<std::uint32_t> values;
    for (const Element* value : children(requiredChild(parent, name), tag::value)) {
        std::string text = textOf(value);
        if (text.empty()) throw std::runtime_error("XML element <Value> without text");
        values.push_back(parseNumber(text.erase(0, prefixLength).c_str(), 16));
    }
    return values;
}

Channel parseChannel(const Element& element) {
    Channel channel{textOf(element.FirstChildElement(tag::slaveLabel)),
                    textOf(element.FirstChildElement(tag::manufacturerLabel))};
    channel.frameParams = parseValues(element, tag::frameParams);
    for (const Element* content : children(element, tag::content)) {
        const char* const length = content->Attribute(lengthAttribute);
        if (!length) throw biss_lib::XmlElementAttributeNotFound(lengthAttribute, tag::content);
        channel.contents.push_back({textOf(content), parseNumber(length, 10)});
    }
    return channel;
}

Configuration parse(std::string_view text) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw InvalidFile("Invalid XML file");
    }

    const Element& root = requiredChild(document, tag::root);
    Configuration configuration{parseValues(root, tag::comParams)};
    for (const Element* channel : children(root, tag::channel)) {
        configuration.channels.push_back(parseChannel(*channel));
    }
    return configuration;
}

void applyChannel(const Channel& channel, std::uint32_t index, BissHandle& handle) {
    // This refuses a ninth channel, and gives a channel without values its record.
    handle.frameConfig().record(index);

    auto& labels = handle.channelLabels(index);
    labels.slave = channel.slaveLabel;
    labels.manufacturer = channel.manufacturerLabel;
    for (std::uint32_t number = 0; number < channel.frameParams.size(); ++number) {
        const BISS_FrameParamEnum id{number};
        if (id == BISS_FrameParamEnum::reserved || id == BISS_FrameParamEnum::slaveId) continue;
        handle.SetFrameParam(index, id, channel.frameParams[number]);
    }
    for (std::uint32_t number = 0; number < channel.contents.size(); ++number) {
        auto& content = handle.frameConfig().content(index, number);
        content.label = channel.contents[number].label;
        content.bitLength = channel.contents[number].length;
    }
}

}  // namespace

std::string configurationToXml(const BissHandle& handle) {
    return print(collect(handle));
}

void configurationFromXml(std::string_view text, BissHandle& handle) {
    const Configuration configuration = parse(text);
    for (std::uint32_t id = 0; id < configuration.comParams.size(); ++id) {
        auto& parameter = handle.ComParam(BISS_ComParamEnum{id});
        if (!parameter.isReadOnly()) parameter.set(configuration.comParams[id]);
    }
    for (std::uint32_t index = 0; index < configuration.channels.size(); ++index) {
        applyChannel(configuration.channels[index], index, handle);
    }
}

void writeConfigurationFile(const BissHandle& handle, const std::string& path) {
    biss_lib::writeFile(path, configurationToXml(handle));
}

void readConfigurationFile(BissHandle& handle, const std::string& path) {
    configurationFromXml(biss_lib::readFile(path), handle);
}

}  // namespace rivo::BISS_Dll
