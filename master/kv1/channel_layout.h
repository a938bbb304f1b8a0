#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/master.h"

/// How data channels are laid onto the KV1's three sensor channels, and read back from their registers.
namespace biss::master::kv1 {

/// The settings of one of the master's sensor channels, which takes up to 64 bits of a frame.
struct ChannelSetting {
    bool actuator = false;
    bool enabled = false;
    std::uint8_t lengthCode = 0;  ///< The number of bits less one.
    bool crcInverted = false;
    std::uint8_t crcPolynomial = 0;  ///< 0 when the master checks no CRC.
    bool gray = false;
};

using ChannelSettings = std::array<ChannelSetting, 3>;

/// The master cannot check the channel's CRC, and delivers it as data.
bool needsSoftwareCrc(const DataChannel& channel, Master::Protocol protocol);

/// For each channel, whether the software checks its CRC: where the master cannot, and, while the master has
/// a sensor channel free, where the data leave no room for the CRC that the master checked.
std::vector<bool> softwareCrcChecks(std::span<const DataChannel> channels, Master::Protocol protocol);

/// Fails with exception::UnsupportedCountOfDataChannels or exception::UnsupportedDataChannelLength.
ChannelSettings layOutChannels(std::span<const DataChannel> channels, Master::Protocol protocol);

/// All twelve configuration registers.
chip::RegisterMap settingsImage(const ChannelSettings& settings);

/// The registers that hold one frame; an address may occur twice.
std::vector<std::uint8_t> scdRegisterAddresses(const ChannelSettings& settings);

/// Fails with std::out_of_range when the image lacks a data register.
SingleCycleDataFrame decodeSingleCycleData(const chip::RegisterMap& image,
                                           std::span<const DataChannel> channels, Master::Protocol protocol);

}  // namespace biss::master::kv1
