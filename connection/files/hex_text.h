#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rivo::BISS_Dll {

/// "0x" and as many upper-case digits as the value needs, but at least `minDigits`.
inline std::string hexValueText(std::uint32_t value, std::size_t minDigits = 2) {
    std::string digits;
    for (; value != 0 || digits.size() < minDigits; value /= 16) {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
    }
    return "0x" + digits;
}

}  // namespace rivo::BISS_Dll
