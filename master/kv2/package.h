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

    /// Adds the frame number and the pairs of a complete reply to the image; a register that is there already
    /// keeps its value. Throws biss::exception::CommunicationFailed when the end marker is missing.
    void addTo(chip::RegisterMap& image) const;

private:
    std::size_t headerSize() const;

    ByteView bytes_;
};

/// The number of leading bytes that belong to no package.
std::size_t findPackageStart(ByteView bytes);

/// The images of the first `count` frames among these bytes, or of as many as there are.
std::vector<chip::RegisterMap> collectFrames(ByteView bytes, std::size_t pairCount, std::size_t count);

}  // namespace biss::master::controller::kv2u_usb_controller
