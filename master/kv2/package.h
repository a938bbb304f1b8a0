#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/register_map.h"

/// The packages of the KV2U and KV3U: a header, pairs of register address and value, and four bytes 0xFF.
namespace biss::master::controller::kv2u_usb_controller {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Pairs = std::span<const chip::RegisterMap::Entry>;

enum class BissControlMode : std::uint8_t { registerRead = 1, registerWrite = 2, frameRun = 9 };

/// The bits by which a read request without pairs becomes a control word.
enum class ControlWord : std::uint8_t { reconnect = 0x20, beginReset = 0x60, endReset = 0x40 };

/// The adapter adds this register to every reply.
inline constexpr std::uint8_t statusRegister = 0xF0;

inline constexpr std::size_t shortHeaderSize = 4;
inline constexpr std::size_t usbPacketSize = 512;
/// What the adapter sends first in a frame run does not belong to it.
inline constexpr std::size_t frameRunLeadIn = 2 * usbPacketSize;

/// What every request tells the adapter beside its pairs.
struct HeaderSettings {
    std::uint8_t lineMode = 0;
    bool headerFlagA = true;
    bool headerFlagB = true;
    bool headerFlagC = true;
};

Bytes writeRequest(const HeaderSettings& settings, Pairs registers);
Bytes readRequest(const HeaderSettings& settings, BissControlMode mode, ByteView addresses);
Bytes controlWord(HeaderSettings settings, ControlWord word);

/// The addresses of a frame run, padded so that a whole number of replies fills each USB packet.
struct FrameRunLayout {
    explicit FrameRunLayout(ByteView wanted);

    Bytes addresses;
    std::size_t pairCount;  ///< Of one reply.
    std::size_t replySize;
};

/// The reply at the start of some received bytes, which hold at least a short header.
class Reply {
public:
    explicit Reply(ByteView bytes) : bytes_(bytes) {}

    /// The size of the whole package, as its header gives it.
    std::size_t size() const;
    bool isComplete() const { return size() <= bytes_.size(); }
    bool hasEndMarker() const;
    bool answers(BissControlMode mode, std::size_t pairCount) const;

    /// Fails with biss::exception::CommunicationFailed when the end marker is missing.
    void requireEndMarker() const;

    /// Adds the frame number and the pairs of a complete reply; a register that is there keeps its value.
    void addTo(chip::RegisterMap& image) const;

private:
    std::size_t headerSize() const;

    ByteView bytes_;
};

/// The number of leading bytes that belong to no package.
std::size_t findPackageStart(ByteView bytes);

/// The register images of a run. They stay in the bytes that they came in, which is half their unpacked size.
class FrameRun {
public:
    /// Finds the first `count` frames behind the adapter's lead-in, or as many as there are.
    /// Fails with biss::exception::CommunicationFailed when one of them has no end marker.
    FrameRun(Bytes received, std::size_t pairCount, std::size_t count);

    std::size_t size() const { return offsets_.size(); }
    chip::RegisterMap operator[](std::size_t frame) const;

private:
    Bytes received_;
    std::vector<std::uint32_t> offsets_;
};

}  // namespace biss::master::controller::kv2u_usb_controller
