#pragma once

#include <string_view>

namespace tpz {

inline constexpr int versionMajor = 3;
inline constexpr int versionMinor = 6;

/// The file version of this library, and that of the BiSS library inside it.
inline constexpr std::string_view versionText = "3.6.0.4";
inline constexpr std::string_view bissVersionText = "7.7.0.0";

}  // namespace tpz
