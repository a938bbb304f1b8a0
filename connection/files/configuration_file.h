#pragma once

#include <string>
#include <string_view>

#include "connection/handle/biss_handle.h"
#include "protocol/rv_exception.h"

namespace biss_lib {

/// A configuration file lacks a required element.
struct XmlElementNotFound : rivo::InvalidFile {
    explicit XmlElementNotFound(const std::string& element);
};

/// A configuration file lacks a required attribute.
struct XmlElementAttributeNotFound : rivo::InvalidFile {
    XmlElementAttributeNotFound(const std::string& attribute, const std::string& element);
};

}  // namespace biss_lib

// The BiSS-Configuration file: the communication parameters and, for each data channel, its labels, frame
// parameters and contents.

namespace rivo::BISS_Dll {

std::string configurationToXml(const biss_7lx::BissHandle& handle);

/// A malformed text changes nothing; a value that the handle refuses leaves those before it applied.
void configurationFromXml(std::string_view text, biss_7lx::BissHandle& handle);

void writeConfigurationFile(const biss_7lx::BissHandle& handle, const std::string& path);
void readConfigurationFile(biss_7lx::BissHandle& handle, const std::string& path);

}  // namespace rivo::BISS_Dll
