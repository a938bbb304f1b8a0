#pragma once

#include <string>
#include <string_view>

// Text is 8-bit throughout the library. Nothing here depends on the host's locale or changes a byte above
// 0x7F.
namespace legacy {

/// Whether the whole text matches a pattern with the wildcards * and ?.
bool matches(std::string_view text, std::string_view pattern);

std::string withoutTrailingSpace(std::string_view text);

std::string upperCase(std::string_view text);

}  // namespace legacy
