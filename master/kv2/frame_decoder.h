#pragma once

#include <cstdint>
#include <vector>

#include "protocol/data_channel.h"
#include "protocol/parameter.h"
#include "protocol/register_map.h"

namespace biss::master {

/// Cuts the values of the data channels out of a frame's registers; what all frames share is worked out once.
class FrameDecoder {
public:
    /// Appends a channel that is in use, behind the slots of those before it.
    void addChannel(const DataChannel& channel, std::uint32_t slotCount, bool softwareCrc);

    /// Overwrites `frame`, whose storage can so serve a whole run.
    /// Fails with std::out_of_range when the image lacks a data or CRC register.
    void decode(const chip::RegisterMap& image, SingleCycleDataFrame& frame) const;

private:
    enum class CrcPlace { none, topOfSlot, belowData, nextSlot };

    struct Channel {
        std::uint32_t length;
        std::uint32_t polynomial;
        std::uint16_t startValue;
        std::uint16_t xorMask;
        std::uint32_t firstRegister;
        CrcPlace crcPlace = CrcPlace::none;
        const chip::Parameter_base* validBit = nullptr;  ///< The master's verdict; null without a CRC.
    };

    static void decodeChannel(const Channel& channel, const chip::RegisterMap& image,
                              DataChannelValue& value);

    std::vector<Channel> channels_;
    std::uint32_t nextSlot_ = 0;
};

}  // namespace biss::master
