#pragma once

#include <optional>
#include <string>

#include "simulator/adapter.h"

namespace sim {

/// The KV2U or KV3U: a KV2 master that is read and written through packages on two USB endpoints.
class UsbAdapter : public StreamAdapter {
public:
    static constexpr std::uint8_t inEndpoint = 0x81;
    static constexpr std::uint8_t outEndpoint = 0x02;

    enum class EndpointType : std::uint8_t { isochronous = 1, bulk = 2, interrupt = 3 };

    /// How a write that begins with a frame instruction is answered, if its header asks for confirmations.
    enum class Confirmation {
        secondReply,  ///< First "busy", then a second reply with the results.
        atOnce,       ///< The first reply already has the results.
        never,        ///< Only "busy".
    };

    explicit UsbAdapter(AdapterKind kind);

    // Descriptors. The KV2U has interrupt endpoints, the KV3U bulk endpoints.
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string manufacturer = "Dalvent";
    std::string product = "Quillon";
    std::string serialNumber;  ///< "KV2U0001" or "KV3U0001"; when empty the descriptor names none.
    bool highSpeed = true;
    int interfaceCount = 1;
    int alternateSettingCount = 2;
    int endpointCount = 2;
    EndpointType inType;
    EndpointType outType;

    Confirmation confirmation = Confirmation::secondReply;

    // Frame runs. Frames are counted from 0 in each run.
    /// A run ends after this many frames: the read that gets there is short, later ones time out.
    std::size_t runLength = unlimited;
    /// In front of the frame `firstLostFrame`, `lostFrames` frames are run on the line but not sent.
    std::size_t firstLostFrame = 0;
    std::size_t lostFrames = 0;
    /// The frame `spoiltFrame` of a run is sent with these bits of its frame number inverted, and nothing
    /// else wrong: a fault of the adapter's own counting.
    std::size_t spoiltFrame = 0;
    std::uint32_t spoiltFrameNumberBits = 0;

    /// The alternate setting that the PC selected.
    int alternateSetting = 0;
    /// Whether the last request asked for TTL levels on the line.
    bool ttlLevels() const { return ttlLevels_; }

private:
    struct Request;

    /// A frame run in progress. Its frames are run as the PC reads them.
    struct Run {
        std::uint8_t mode = 0;
        Bytes addresses;
        std::size_t framesSent = 0;
        Bytes block;  ///< The endpoint buffer being sent.
        std::size_t blockPosition = 0;
    };

    void powerUp() override;
    void receive(std::span<const std::uint8_t> bytes, bool cut) override;
    std::size_t transmit(std::span<std::uint8_t> buffer) override;

    void writePairs(const Request& request);
    void answer(const Request& request);
    void answerWrite(const Request& request);
    void startRun(const Request& request);
    bool fillBlock(Run& run);
    void appendPackage(Bytes& out, std::uint8_t mode, const Bytes& addresses,
                       std::optional<std::uint32_t> frameNumber = {});

    std::optional<Run> run_;
    bool ttlLevels_ = false;
};

}  // namespace sim
