#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// The command bytes of the FTDI chip's serial engine.
namespace usb::mpsse {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t setLowGpio = 0x80;
inline constexpr std::uint8_t readLowGpio = 0x81;
inline constexpr std::uint8_t setHighGpio = 0x82;
inline constexpr std::uint8_t readHighGpio = 0x83;
inline constexpr std::uint8_t loopbackOff = 0x85;
inline constexpr std::uint8_t setDivisor = 0x86;
inline constexpr std::uint8_t sendImmediate = 0x87;

// The opcode of a clocking command is a combination of these bits.
inline constexpr std::uint8_t outOnFallingEdge = 0x01;
inline constexpr std::uint8_t countsBits = 0x02;
inline constexpr std::uint8_t inOnFallingEdge = 0x04;
inline constexpr std::uint8_t clockOut = 0x10;
inline constexpr std::uint8_t clockIn = 0x20;
inline constexpr std::uint8_t fullDuplex = clockOut | clockIn;

/// The serial clock at divisor 0, in hertz.
inline constexpr double baseClock = 6'000'000.0;

inline constexpr std::uint32_t bitsPerByte = 8;

/// The most bytes that one command clocks: its 16-bit field holds the count less one.
inline constexpr std::size_t maxClockedBytes = 0x10000;

inline void append(Bytes& stream, std::span<const std::uint8_t> bytes) {
    stream.insert(stream.end(), bytes.begin(), bytes.end());
}

std::array<std::uint8_t, 3> divisorCommand(std::uint16_t divisor);

/// Clocks `length` bytes, at most `maxClockedBytes`; `data` is empty for a command that only reads.
/// The length field cannot say 0, so no bytes make no command.
Bytes clockBytesCommand(std::uint8_t opcode, std::size_t length, std::span<const std::uint8_t> data);

/// Clocks zeros out for `periods` clock periods. Every piece but the last is one command of full length.
std::vector<Bytes> idleClockCommands(std::uint8_t edgeBits, std::uint32_t periods);

/// The size of all pieces of `idleClockCommands` together.
std::uint32_t idleClockCommandsLength(std::uint32_t periods);

}  // namespace usb::mpsse
