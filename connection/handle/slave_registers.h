#pragma once

#include <cstdint>

/// The registers that every BiSS slave has.
namespace biss_7lx::slave_register {

/// Registers 0x00 to 0x3F show the selected bank.
inline constexpr std::uint8_t bankWindow = 0x00;
inline constexpr std::uint8_t bankSelect = 0x40;
inline constexpr std::uint8_t edsStartBank = 0x41;

/// A number in consecutive registers, most significant byte first.
struct Identifier {
    std::uint8_t first;
    std::uint8_t size;
};

inline constexpr Identifier profileId{0x42, 2};
inline constexpr Identifier deviceId{0x78, 6};
inline constexpr Identifier manufacturerId{0x7E, 2};

}  // namespace biss_7lx::slave_register
