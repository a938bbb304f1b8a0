#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text is 8-bit throughout the library.
// Nothing here depends on the host's locale or changes a byte above 0x7F.
namespace legacy {

/// Whether the whole text matches a pattern with the wildcards * and ?.
bool matches(std::string_view text, std::string_view pattern);

std::string withoutTrailingSpace(std::string_view text);

std::string upperCase(std::string_view text);

/// The number at the start of a text, as a C library with 32-bit integers converts it.
std::int32_t toSigned(std::string_view text, int base = 10);
std::uint32_t toUnsigned(std::string_view text, int base = 10);

/// Upper-case digits, at least two, without a prefix.
std::string hexDigits(std::uint32_t value);

}  // namespace legacy
