#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace biss::master {

inline constexpr double millisecondsPerSecond = 1000;

/// Cuts the fraction off a time limit; one that is too long for 32 bits becomes the longest.
inline std::uint32_t wholeMilliseconds(double milliseconds) {
    constexpr auto longest = std::numeric_limits<std::uint32_t>::max();
    return milliseconds < longest ? static_cast<std::uint32_t>(std::max(milliseconds, 0.0)) : longest;
}

}  // namespace biss::master
