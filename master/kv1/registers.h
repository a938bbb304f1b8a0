#pragma once

#include <cstdint>
#include <initializer_list>

#include "protocol/parameter.h"
#include "protocol/register_map.h"

/// The KV1 registers that the driver handles whole; their fields are in Kv1ParameterMap.
namespace biss::master::kv1 {

inline constexpr std::uint8_t slaveDataRegister = 0x80;
inline constexpr std::uint8_t channelSettingsRegister = 0xC0;
inline constexpr std::uint8_t statusRegister = 0xF0;
inline constexpr std::uint8_t validityRegister = 0xF1;
inline constexpr std::uint8_t cdsRegister = 0xF3;
inline constexpr std::uint8_t instructionRegister = 0xF4;
inline constexpr std::uint8_t maLineRegister = 0xF5;

// Values of the MA line register.
inline constexpr std::uint8_t maReleased = 0x00;
inline constexpr std::uint8_t maForcedLow = 0x10;
inline constexpr std::uint8_t maForcedHigh = 0x30;

struct FieldValue {
    const chip::Parameter& field;
    std::uint64_t value;
};

inline void setFields(chip::RegisterMap& image, std::initializer_list<FieldValue> fields) {
    for (const auto& [field, value] : fields) field.writeTo(image, value);
}

/// The registers of these fields, with all their other bits 0.
inline chip::RegisterMap imageOf(std::initializer_list<FieldValue> fields) {
    chip::RegisterMap image;
    setFields(image, fields);
    return image;
}

}  // namespace biss::master::kv1
