#pragma once

#include <array>
#include <cstdint>

namespace legacy {

/// What a slave says of itself, most significant byte first: its profile id in bytes 0 and 1, or its device
/// id in bytes 0 to 5 and its manufacturer id in bytes 6 and 7.
using Identification = std::array<std::uint8_t, 8>;

inline constexpr std::int32_t profileIdBits = 16;
inline constexpr std::int32_t deviceIdBits = 48;
inline constexpr std::size_t manufacturerIdByte = 6;

/// The low eight bits of a field of `count` bits. `position` names its first bit: as a bit number of the
/// profile id with `numberedFromLsb`, else as an offset from the top of byte 0.
constexpr std::uint8_t ExtractIdBits(const Identification& identification, std::int32_t position,
                                     std::uint8_t count, bool numberedFromLsb) {
    constexpr std::int32_t totalBits = 8 * std::tuple_size_v<Identification>;
    if (position < 0 || position >= (numberedFromLsb ? profileIdBits : totalBits)) return 0;

    const std::int32_t first = numberedFromLsb ? profileIdBits - 1 - position : position;
    std::uint8_t field = 0;
    for (std::int32_t offset = first; offset < first + count && offset < totalBits; ++offset) {
        field = static_cast<std::uint8_t>(field << 1 | (identification[offset / 8] >> (7 - offset % 8) & 1));
    }
    return field;
}

}  // namespace legacy
