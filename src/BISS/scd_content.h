#pragma once

#include <cstdint>
#include <string>

namespace legacy {

inline constexpr std::int32_t maxContentCount = 0x10000;

/// One named bit field of a channel's single-cycle data.
struct ScdContentClass {
    std::string label;
    bool unused = false;
    bool zero = false;
    std::int32_t length = 0;
    std::int32_t scale = 0;
    std::uint32_t offset = 0;
    std::string unit;

    bool operator==(const ScdContentClass&) const = default;
};

/// The numbers of a content as the handle's callers see them.
struct ContentInfo {
    std::uint32_t zero = 0;
    std::uint32_t length = 0;
    std::uint32_t scale = 0;
    std::uint32_t offset = 0;

    bool operator==(const ContentInfo&) const = default;
};

/// One content as a profile or identifier file describes it.
struct ScdContentXmlClass {
    std::string label;
    bool unused = false;
    bool zero = false;
    std::int32_t firstBit = 0;
    std::int32_t lastBit = 0;
    std::int32_t scale = 0;
    std::uint32_t offset = 0;
    std::string unit;

    bool operator==(const ScdContentXmlClass&) const = default;
};

/// The texts that a data channel carries.
enum class Label : std::int32_t { description = 0, manufacturer = 1, slave = 2 };
inline constexpr std::uint32_t labelCount = 3;

}  // namespace legacy
