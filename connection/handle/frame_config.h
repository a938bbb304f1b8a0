#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "connection/biss_api.h"
#include "connection/handle/data_word.h"
#include "protocol/data_channel.h"

namespace biss_7lx {

/// The frame parameters and contents of the eight data channels.
class FrameConfig {
public:
    void setParam(std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t value);
    std::uint32_t param(std::uint32_t channel, BISS_FrameParamEnum id) const;

    /// How many channels have a length, wherever they lie.
    std::uint32_t activeChannelCount() const;

    const GrayRange& grayRange(std::uint32_t channel) const { return grayRanges_.at(channel); }

    /// There is a record for every channel up to the highest that was ever touched.
    const std::vector<biss::DataChannel>& records() const { return channelRecords_; }
    const biss::DataChannel& recordOrUnused(std::uint32_t channel) const;

    // These two create what is missing up to the index; beyond the limits they fail with
    // `rivo::InvalidParameter`.
    biss::DataChannel& record(std::uint32_t channel);
    biss::ScdContentDescription& content(std::uint32_t channel, std::uint32_t index);

    /// Replaces the record of a channel, and sets the channel's length and its row of the table to match.
    void assign(std::uint32_t channel, biss::DataChannel record);

    /// Drops all records, lengths and rows of the table; the Gray ranges stay.
    void clearChannels();

    /// Takes the CRC off each configured length, and returns the records up to the last that has a length.
    std::vector<biss::DataChannel> prepareForMaster();

private:
    std::vector<biss::DataChannel> channelRecords_;
    /// CRC included. The records hold the lengths without it, as of the last `prepareForMaster`.
    std::array<std::uint32_t, biss_api::maxDataChannels> channelLengths_{};
    /// By channel and id: the value that was last given, by the caller or by auto-detection.
    std::array<std::array<std::uint32_t, biss_api::frameParamCount>, biss_api::maxDataChannels>
        frameParamTable_{};
    std::array<GrayRange, biss_api::maxDataChannels> grayRanges_{};
};

}  // namespace biss_7lx
