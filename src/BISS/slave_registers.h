#pragma once

#include <cstdint>

namespace legacy {

inline constexpr std::uint32_t slaveIdCount = 8;

/// Who builds the control frames of a slave register access.
enum class RegisterMode : std::uint32_t { controlCommunication = 0, byMaster = 1 };

/// The registers that every slave has.
namespace slave_reg {

inline constexpr std::uint8_t bankSelect = 0x40;
inline constexpr std::uint8_t edsBank = 0x41;
inline constexpr std::uint8_t profileId = 0x42;
inline constexpr std::uint8_t deviceId = 0x78;

}  // namespace slave_reg

}  // namespace legacy
