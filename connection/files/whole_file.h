#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace biss_lib {

// Line ends are never translated.

/// The bytes of a file; nothing when it cannot be opened or read.
std::optional<std::string> tryReadFile(const std::string& path);

/// The same, but fails with `rivo::InvalidFile`.
std::string readFile(const std::string& path);

/// Creates or replaces a file. Fails with `rivo::InvalidFile` unless it is opened, written and closed.
void writeFile(const std::string& path, std::string_view bytes);

}  // namespace biss_lib
