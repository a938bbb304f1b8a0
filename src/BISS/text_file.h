#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whole files of 8-bit text, named by 8-bit paths.
namespace legacy {

/// A file whose byte-order mark says UTF-16 or UTF-32 is narrowed; any other is taken byte for byte.
std::optional<std::string> readTextFile(const std::string& path);

/// Replaces the file; false when it cannot be created, written or closed.
bool writeTextFile(const std::string& path, std::string_view text);

/// Name and extension, without the folders.
std::string fileNameOf(const std::string& path);

}  // namespace legacy
