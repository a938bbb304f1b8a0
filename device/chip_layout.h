#pragma once

// The registers of the TPZ chip and where its parameters lie in them.

#include <array>
#include <cstdint>

#include "include/TPZ7LX_interface.h"

namespace tpz {

namespace reg {
inline constexpr int frameFormat = 0;
inline constexpr int protocol = 2;
inline constexpr int frameOptions = 3;
inline constexpr int ssiCoding = 5;
inline constexpr int storeOptions = 6;
inline constexpr int checkByte = 15;
/// Registers 16 to 31 are the non-volatile copy of the configuration registers 0 to 15.
inline constexpr int storedCopy = 16;
inline constexpr int storedCopyEnd = 32;
inline constexpr int bankSelect = 64;
inline constexpr int identification = 120;
/// Two identification registers repeat the frame format, for masters that detect it.
inline constexpr int frameOptionsMirror = 124;
inline constexpr int frameFormatMirror = 125;

inline constexpr int configurationCount = TPZ_CONFIGURATION_REGISTER_COUNT;
inline constexpr int count = TPZ_REGISTER_COUNT;
}  // namespace reg

/// Registers below 64 are those of the bank that `reg::bankSelect` selects; the configuration is in this one.
inline constexpr int configurationBank = 0;

namespace frame_format {
inline constexpr int resolution = 0x1F;
inline constexpr int extension = 0x60;
inline constexpr int extensionShift = 5;
inline constexpr int bissC = 0x80;
}  // namespace frame_format

namespace protocol {
inline constexpr int ssi = 0x40;
}  // namespace protocol

namespace ssi_coding {
inline constexpr int gray = 0x80;
}  // namespace ssi_coding

namespace frame_options {
/// These reach the chip only after the rest of a configuration has.
inline constexpr int writtenLast = 0x0C;
/// In a chain this bit also leaves out the zero bit that follows the chip's frame.
inline constexpr int noStatus = 0x40;
inline constexpr int statusForm = 0x80;
inline constexpr int mirrored = noStatus | statusForm;
/// The bits that the mirror register keeps of its own.
inline constexpr int mirrorKept = 0x07;
}  // namespace frame_options

namespace store_options {
/// The bits that may stay set while the non-volatile copy is written.
inline constexpr int keptWhileStoring = 0x0E;
}  // namespace store_options

/// The parameters that this library treats apart, beside those of TPZ_Param.
namespace param {
inline constexpr std::uint32_t clearedWhileStoringA = 19;
inline constexpr std::uint32_t clearedWhileStoringB = 21;
inline constexpr std::uint32_t composite = 24;
}  // namespace param

/// The bits of a register that the chip does not have.
constexpr int reservedBits(int address) {
    switch (address) {
        case reg::frameOptions: return 0x04;
        case reg::storeOptions: return 0xD0;
        case 7: return 0xF7;
        case 12: return 0xF8;
        default: return 0;
    }
}

/// A bit field from `topBit` of register `address` downward; it continues with bit 7 of the register below.
struct FieldDescriptor {
    std::uint8_t address;
    std::uint8_t topBit;
    std::uint8_t width;
};

// clang-format off
inline constexpr std::array<FieldDescriptor, TPZ_PARAM_COUNT> parameterFields{{
    /*  0 */ {0, 4, 5},   {0, 6, 2},   {0, 7, 1},   {1, 4, 5},   {1, 7, 3},
    /*  5 */ {2, 1, 2},   {2, 3, 2},   {2, 4, 1},   {2, 5, 1},   {2, 6, 1},
    /* 10 */ {2, 7, 1},   {3, 0, 1},   {3, 1, 1},   {3, 3, 1},   {3, 5, 2},
    /* 15 */ {3, 6, 1},   {3, 7, 1},   {5, 6, 15},  {5, 7, 1},   {6, 0, 1},
    /* 20 */ {6, 3, 3},   {6, 5, 1},   {0, 0, 0},   {7, 3, 1},   {0, 0, 5},
    /* 25 */ {8, 7, 4},   {9, 7, 8},   {10, 7, 8},  {11, 1, 1},  {11, 7, 6},
    /* 30 */ {12, 1, 2},  {12, 2, 1},  {15, 7, 8},  {120, 7, 8}, {121, 7, 8},
    /* 35 */ {122, 7, 8}, {123, 7, 8}, {124, 7, 8}, {125, 7, 8}, {126, 7, 8},
    /* 40 */ {127, 7, 8},
}};
// clang-format on

/// The high and the low part of `param::composite`, of which the table above holds only the width.
inline constexpr std::array<FieldDescriptor, 2> compositeFields{{{11, 0, 1}, {8, 3, 4}}};

}  // namespace tpz
