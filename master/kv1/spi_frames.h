#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "protocol/register_map.h"

/// The frames of the KV1 master's SPI interface: an opcode, a start address, then one byte per register.
namespace biss::master::kv1 {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Frames = std::vector<Bytes>;

inline constexpr std::uint8_t writeOpcode = 0x02;
inline constexpr std::uint8_t readOpcode = 0x03;
inline constexpr std::uint8_t statusOpcode = 0x05;
inline constexpr std::uint8_t instructionOpcode = 0x07;

inline constexpr std::uint32_t frameHeaderLength = 2;

Bytes writeDataTransfer(std::uint8_t start, ByteView data);
Bytes readDataTransfer(std::uint8_t start, std::uint32_t count);

// These write the frame into a buffer and return its length; without a buffer they only return the length.
// A buffer that is too short fails with std::overflow_error.
std::uint32_t fillWriteDataTransfer(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint8_t start,
                                    const std::uint8_t* data, std::uint32_t length);
std::uint32_t fillReadDataTransfer(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint8_t start,
                                   std::uint32_t count);

// One frame for each run of consecutive addresses. No address at all fails with std::out_of_range.
Frames writeFrames(ByteView addresses, const std::uint8_t* values);
Frames writeFrames(const chip::RegisterMap& image);
Frames readFrames(ByteView addresses);

Bytes sortedWithoutRepeats(Bytes addresses);

/// The register values in the reply to a read frame; a reply of the wrong length fails.
ByteView replyData(const Bytes& frame, const Bytes& reply);

/// The registers that read frames asked for, with the values from their replies.
chip::RegisterMap imageFromReplies(const Frames& frames, const Frames& replies);

void append(Frames& frames, const Frames& more);

}  // namespace biss::master::kv1
