#pragma once

#include <cstdint>

namespace legacy {

constexpr bool isSet(std::uint32_t value, std::uint32_t bit) {
    return (value & bit) != 0;
}

/// A word whose low `count` bits are set; all of them from 32 on.
constexpr std::uint32_t maskOf(std::uint32_t count) {
    return count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
}

}  // namespace legacy
