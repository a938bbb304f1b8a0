#pragma once

#include <string>

// Profile and identifier files from their inner lines. A '|' stands for a line end, a ' for a double quote.
namespace legacy {

inline std::string descriptionFile(const std::string& inner) {
    std::string text =
        "<?xml version='1.0'?>|<BiSS-Identifier Version='1.0'>|" + inner + "|</BiSS-Identifier>|";
    for (char& character : text) {
        if (character == '|') character = '\n';
        if (character == '\'') character = '"';
    }
    return text;
}

inline std::string device(const std::string& lines) {
    return "<Device>|" + lines + "|</Device>|";
}

inline std::string profileFile(const std::string& devices) {
    return descriptionFile("<Profile>|" + devices + "</Profile>");
}

/// The devices belong to "Maker", whose id is 0x1A2B.
inline std::string identifierFile(const std::string& devices) {
    return descriptionFile(
        "<Manufacturer Id='1A2C'>|<Label>Other</Label>|" + device("<Id>0b-</Id>|<Label>Foreign</Label>") +
        "</Manufacturer>|<Manufacturer Id='1A2B'>|<Label>Maker</Label>|" + devices + "</Manufacturer>");
}

}  // namespace legacy
