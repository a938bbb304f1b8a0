#include "transport/ftdi/mpsse_commands.h"

#include <algorithm>

namespace usb::mpsse {
namespace {

constexpr std::uint32_t headerLength = 3;

std::array<std::uint8_t, headerLength> withWord(std::uint8_t opcode, std::uint16_t word) {
    return {opcode, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> bitsPerByte)};
}

}  // namespace

std::array<std::uint8_t, 3> divisorCommand(std::uint16_t divisor) {
    return withWord(setDivisor, divisor);
}

Bytes clockBytesCommand(std::uint8_t opcode, std::size_t length, std::span<const std::uint8_t> data) {
    if (length == 0) return {};
    Bytes command(headerLength + data.size());
    const auto header = withWord(opcode, static_cast<std::uint16_t>(length - 1));
    std::ranges::copy(data, std::ranges::copy(header, command.begin()).out);
    return command;
}

std::vector<Bytes> idleClockCommands(std::uint8_t edgeBits, std::uint32_t periods) {
    const std::uint8_t opcode = clockOut | edgeBits;
    std::vector<Bytes> pieces;
    for (std::size_t bytesLeft = periods / bitsPerByte; bytesLeft > 0;) {
        const std::size_t length = std::min(bytesLeft, maxClockedBytes);
        pieces.push_back(clockBytesCommand(opcode, length, Bytes(length)));
        bytesLeft -= length;
    }
    if (const std::uint32_t bits = periods % bitsPerByte; bits > 0) {
        if (pieces.empty()) pieces.emplace_back();
        pieces.back().push_back(opcode | countsBits);
        pieces.back().push_back(static_cast<std::uint8_t>(bits - 1));
        pieces.back().push_back(0);
    }
    return pieces;
}

std::uint32_t idleClockCommandsLength(std::uint32_t periods) {
    const std::uint32_t bytes = periods / bitsPerByte;
    const auto byteCommands = static_cast<std::uint32_t>((bytes + maxClockedBytes - 1) / maxClockedBytes);
    const std::uint32_t bitCommands = periods % bitsPerByte > 0 ? 1 : 0;
    return bytes + (byteCommands + bitCommands) * headerLength;
}

}  // namespace usb::mpsse
