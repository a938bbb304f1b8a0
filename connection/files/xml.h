#pragma once

#include <tinyxml2.h>

#include <string>
#include <vector>

namespace biss_lib::xml {

using Element = tinyxml2::XMLElement;

/// The child elements of that name, or all of them, in document order.
inline std::vector<const Element*> children(const tinyxml2::XMLNode& parent, const char* name = nullptr) {
    std::vector<const Element*> found;
    for (const auto* child = parent.FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        found.push_back(child);
    }
    return found;
}

/// Empty when there is no element, or when it does not begin with text.
inline std::string textOf(const Element* element) {
    const char* const text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

/// Empty when the element has no such attribute.
inline std::string attributeOf(const Element& element, const char* name) {
    const char* const text = element.Attribute(name);
    return text ? text : "";
}

inline std::string missingElementText(const std::string& name) {
    return "No <" + name + "> element in XML file found";
}

/// The first child element of that name; fails with a `NotFound` made from the name.
template <typename NotFound>
const Element& requiredChild(const tinyxml2::XMLNode& parent, const char* name) {
    const Element* const child = parent.FirstChildElement(name);
    if (!child) throw NotFound(name);
    return *child;
}

}  // namespace biss_lib::xml
