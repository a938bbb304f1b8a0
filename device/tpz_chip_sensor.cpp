#include <algorithm>
#include <optional>
#include <vector>

#include "device/tpz_chip.h"

namespace {

using ChannelWords = std::array<std::uint32_t, biss_api::maxDataChannels>;

constexpr std::uint32_t errorBit = 1U << 1;
/// Frames with CDM 0 after which every slave has left its control frame.
constexpr int framesEndingControl = 14;
constexpr std::uint32_t warningBit = 1U << 0;

/// Whether the three copies of an SSI frame, one to a channel, agree in every bit of its data.
bool copiesAgree(const ChannelWords& high, const ChannelWords& low, int dataBits) {
    const auto copy = [&](int channel) {
        const auto width = static_cast<std::uint8_t>(dataBits);
        return Value64{high[channel], low[channel]}.slice(width - 1, width);
    };
    return copy(0).equals(copy(1)) && copy(0).equals(copy(2));
}

void put(int* array, std::uint32_t cycle, std::uint32_t value) {
    if (array != nullptr) array[cycle] = static_cast<int>(value);
}

}  // namespace

/// The data words of this chip's channel, one per cycle.
struct TpzChip::Cycles {
    Cycles(std::uint32_t count, int channel, const tpz::FrameLayout& frame, std::optional<int> tail)
        : count(count),
          channel(channel),
          tail(tail),
          threeCopies(frame.threeCopies),
          dataBits(frame.wordBits),
          agreeing(count),
          high(count),
          low(count) {}

    void take(std::uint32_t cycle, const ChannelWords& frameHigh, const ChannelWords& frameLow) {
        high[cycle] = frameHigh[channel];
        low[cycle] = frameLow[channel];
        if (tail && (frameHigh[*tail] != 0 || frameLow[*tail] != 0)) chainEnds = false;
        if (threeCopies && !copiesAgree(frameHigh, frameLow, dataBits)) agreeing = std::min(agreeing, cycle);
    }

    std::uint32_t count;
    int channel;
    /// The channel behind the chain's last frame, where one is programmed.
    std::optional<int> tail;
    /// Whether the line gave zeros there in every cycle.
    bool chainEnds = true;
    bool threeCopies;
    int dataBits;
    /// The number of cycles before the first one whose copies differ.
    std::uint32_t agreeing;
    std::vector<std::uint32_t> high;
    std::vector<std::uint32_t> low;
};

TpzResult TpzChip::readSens(int* out1, int* out2, int* out3, int* out4, std::uint32_t count, int* index) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    const int position = chainPosition();
    // Of registers that the one sensor taken to be there has neither shown nor been told, the image is all
    // there is to go by; edits of the image alone after that do not reach the chip.
    if (line_.imageMayStandIn() && position < line_.chainCount()) line_.takeImage(position, image_);
    // Reads follow the record: where it does not give this chip's frame, or the place of that frame in what
    // the master receives, the chip may send a frame that the library cannot tell.
    if (!line_.framesUpToKnown(position)) return TPZ_COMM_FAILED;
    if (line_.frame(position) != programmedChip_) state_[setUpStale] = true;
    // A channel behind the chain would cost every frame of a run its share of the adapter's packages.
    const bool run = count > 1 && hasUsbInterface();
    if (count != 0 && run != setUpForRuns_) {
        setUpForRuns_ = run;
        state_[setUpStale] = true;
    }
    if (auto result = setUp(sensorData, true); failed(result)) return mapped(result);
    if (count == 0) return TPZ_OK;
    if (link_.takeOpenControlFrame() && hasUsbInterface()) endControlFrame();

    const auto& frame = programmedFrame_;
    Cycles cycles{count, channelOf(chainPosition()), frame, programmedTail_};
    const auto acquired = run ? acquireRun(cycles, index) : acquireSingly(cycles, index);
    if (failed(acquired) && acquired != TPZ_FRAMES_LOST) return acquired;
    // Bits behind the last frame come from a chip that the chain found does not hold, whose frame came first.
    if (!cycles.chainEnds) {
        line_.doubtChain();
        return TPZ_COMM_FAILED;
    }

    for (std::uint32_t cycle = 0; cycle < cycles.agreeing; ++cycle) {
        const auto values = frame.split({cycles.high[cycle], cycles.low[cycle]});
        put(out2, cycle, values.position);
        if (frame.extensionBits != 0) put(out1, cycle, values.extension);
        put(out3, cycle, frame.errorAndWarning ? (values.status & errorBit) != 0 : values.status);
        if (frame.errorAndWarning) put(out4, cycle, values.status & warningBit);
    }
    return cycles.agreeing < count ? TPZ_REPEATED_DATA_DIFFER : acquired;
}

// An SSI frame has no CRC, but the line tells whether a chip is on it: behind the last one it stays low
// until the time-out, where without one it stays high. Where the record gives the frame, it must pass, with
// the bits behind the chain where the master takes them; where it does not, only a chain found to be this one
// chip shows that the chip is the one on the line.
bool TpzChip::sendsItsFrame(int position) {
    if (position != chainPosition()) return false;
    if (!line_.framesUpToKnown(position)) {
        if (line_.chainCount() != 1) return false;
    } else {
        if (readSens(nullptr, nullptr, nullptr, nullptr, 1, nullptr) != TPZ_OK) return false;
        // The read took the bits behind the chain too, where the master had a channel to spare.
        if (programmedTail_) return true;
    }
    reach(Road::ssiFrames, lineProbing);
    ChannelWords high{};
    ChannelWords low{};
    std::uint32_t crcStatus = 0;
    const auto read =
        BISS_ReadSCD(bissHandle_, high.data(), low.data(), &crcStatus, biss_api::scd_mode::dataOnly, nullptr);
    state_[setUpStale] = true;
    // The last bit of the three 64-bit channels that register access sets up.
    constexpr int lastChannel = 2;
    return !failed(read) && (low[lastChannel] & 1) == 0;
}

// A chip that an access left waiting for its answer, as when it was off the line meanwhile, may send BiSS C
// frames whatever the master clocks, until frames with CDM 0 end its control frame. The KV1U's driver sends
// them itself.
void TpzChip::endControlFrame() const {
    for (int frame = 0; frame < framesEndingControl; ++frame) {
        ChannelWords high{};
        ChannelWords low{};
        std::uint32_t crcStatus = 0;
        BISS_ReadSCD(bissHandle_, high.data(), low.data(), &crcStatus, biss_api::scd_mode::dataOnly, nullptr);
    }
}

TpzResult TpzChip::acquireRun(Cycles& cycles, int* index) const {
    const auto run =
        mapped(BISS_ReadSCDFrames(bissHandle_, cycles.count, cycles.high.data(), cycles.low.data(),
                                  reinterpret_cast<std::uint32_t*>(index), nullptr));
    if (failed(run) && run != TPZ_FRAMES_LOST) return run;

    // A run hands out channel 0 only; the other channels wait in the connection's buffer.
    if (cycles.channel == 0 && !cycles.threeCopies) return run;
    for (std::uint32_t cycle = 0; cycle < cycles.count; ++cycle) {
        ChannelWords high{};
        ChannelWords low{};
        const auto result = BISS_GetSCDFrame(bissHandle_, cycle, high.data(), low.data(), nullptr, nullptr);
        if (failed(result)) return mapped(result);
        cycles.take(cycle, high, low);
    }
    return run;
}

TpzResult TpzChip::acquireSingly(Cycles& cycles, int* index) const {
    for (std::uint32_t cycle = 0; cycle < cycles.count; ++cycle) {
        ChannelWords high{};
        ChannelWords low{};
        std::uint32_t crcStatus = 0;
        const auto result = BISS_ReadSCD(bissHandle_, high.data(), low.data(), &crcStatus,
                                         biss_api::scd_mode::dataOnly, nullptr);
        if (failed(result)) return mapped(result);
        cycles.take(cycle, high, low);
        put(index, cycle, cycle);
    }
    return TPZ_OK;
}
