#include "master/kv1/channel_layout.h"

#include "master/kv1/parameter_map.h"
#include "master/kv1/registers.h"
#include "protocol/crc.h"
#include "protocol/exceptions.h"

namespace biss::master::kv1 {
namespace {

using Map = Kv1ParameterMap;

constexpr std::uint32_t bitsPerRegister = 8;
constexpr std::uint32_t registersPerSlot = 8;
constexpr std::uint32_t bitsPerSlot = bitsPerRegister * registersPerSlot;
constexpr std::uint32_t settingsRegistersPerSlot = 4;
constexpr std::uint32_t widestMasterCrc = 7;

std::uint8_t dataRegister(std::uint32_t slot, std::uint32_t index) {
    return static_cast<std::uint8_t>(slot * registersPerSlot + index);
}

/// The master keeps a CRC that it has checked in the top bits of the slot's last register.
std::uint8_t crcRegister(std::uint32_t slot) {
    return dataRegister(slot, registersPerSlot - 1);
}

int channelNumber(std::uint32_t slot) {
    return static_cast<int>(slot) + 1;
}

/// A polynomial below 2 has no CRC bits, so the software has no CRC to check.
bool hasCrc(const DataChannel& channel) {
    return channel.crcPolynomial >= 2;
}

ChannelSetting settingFor(std::uint32_t bits) {
    return {.enabled = true, .lengthCode = static_cast<std::uint8_t>(bits - 1)};
}

/// The number of sensor channels that a data channel takes.
std::uint32_t scdWordCount(const DataChannel& channel, bool softwareCrc) {
    const std::uint64_t crcBits = softwareCrc ? crcWidth(channel.crcPolynomial) : 0;
    return static_cast<std::uint32_t>((channel.length + crcBits + bitsPerSlot - 1) / bitsPerSlot);
}

/// The master could check the CRC, but keeps none of it where the data fill the slot.
bool leavesOutItsCrc(const DataChannel& channel, Master::Protocol protocol) {
    const std::uint32_t crcBits = crcWidth(channel.crcPolynomial);
    return crcBits != 0 && channel.length + crcBits > bitsPerSlot && !needsSoftwareCrc(channel, protocol);
}

void placeChannel(ChannelSettings& settings, std::uint32_t slot, const DataChannel& channel,
                  bool softwareCrc) {
    if (channel.length > bitsPerSlot) {
        throw exception::UnsupportedDataChannelLength("Unsupported DataChannel data bit count");
    }
    const std::uint32_t crcBits = crcWidth(channel.crcPolynomial);
    ChannelSetting& setting = settings.at(slot);
    if (!softwareCrc) {
        setting = settingFor(channel.length);
        setting.crcPolynomial = static_cast<std::uint8_t>(channel.crcPolynomial);
        setting.crcInverted = channel.crcXorMask != 0;
    } else if (channel.length + crcBits <= bitsPerSlot) {
        setting = settingFor(channel.length + crcBits);
    } else {
        setting = settingFor(channel.length);
        settings.at(slot + 1) = settingFor(crcBits);
    }
    setting.actuator = channel.actuator;
}

BitVector readBits(const chip::RegisterMap& image, std::uint32_t slot, std::uint32_t count) {
    BitVector bits;
    for (std::uint32_t index = 0; bits.count() < count; ++index) {
        const std::uint8_t byte = image.at(dataRegister(slot, index));
        bits.resize(bits.count() + bitsPerRegister);
        bits.setBits(index * bitsPerRegister, byte, bitsPerRegister);
    }
    bits.resize(count);
    return bits;
}

/// Whether the slot has received the last frame; one that received nothing may still hold an earlier frame.
bool slotReceived(const chip::RegisterMap& image, std::uint32_t slot) {
    return Map::nSENSERR.readFrom(image) != 0 || Map::SVALID.at(channelNumber(slot)).readFrom(image) != 0;
}

DataChannelValue checkInSoftware(const chip::RegisterMap& image, std::uint32_t slot,
                                 const DataChannel& channel, bool crcInNextSlot) {
    const std::uint32_t crcBits = crcWidth(channel.crcPolynomial);
    DataChannelValue value;
    if (crcInNextSlot) {
        value.data = readBits(image, slot, channel.length);
        value.crc = readBits(image, slot + 1, crcBits).getUint16(0);
    } else {
        value.data = readBits(image, slot, channel.length + crcBits);
        value.crc = static_cast<std::uint16_t>(value.data.word(0) & lowBitMask(crcBits));
        value.data >>= crcBits;
    }
    const bool matches = value.crc == calculateCrc(channel.crcPolynomial, value.data, channel.crcStartValue,
                                                   channel.crcXorMask);
    // An earlier frame comes with its CRC, which matches.
    value.crcOk = matches && slotReceived(image, slot);
    return value;
}

DataChannelValue takeMastersVerdict(const chip::RegisterMap& image, std::uint32_t slot,
                                    const DataChannel& channel) {
    DataChannelValue value{.data = readBits(image, slot, channel.length), .crcOk = true};
    if (channel.crcPolynomial == 0) return value;

    // A polynomial of 1 has no CRC bits, but the master still tells whether the slot received anything.
    const std::uint32_t crcBits = crcWidth(channel.crcPolynomial);
    value.crc = image.valueOrZero(crcRegister(slot)) >> (bitsPerRegister - crcBits);
    if (channel.crcXorMask != 0) value.crc ^= lowBitMask(crcBits);
    value.crcOk = slotReceived(image, slot);
    // The master checked the frame as it came in; what it hands on can still be spoilt on the way to the PC.
    // Where the data leave room for it, the received CRC comes along and is checked again.
    if (crcBits != 0 && channel.length + crcBits <= bitsPerSlot) {
        value.crcOk = value.crcOk &&
                      value.crc == calculateCrc(channel.crcPolynomial, value.data, channel.crcStartValue, 0);
    }
    return value;
}

}  // namespace

bool needsSoftwareCrc(const DataChannel& channel, Master::Protocol protocol) {
    if (channel.length == 0 || !hasCrc(channel)) return false;
    if (channel.length > bitsPerSlot || protocol == Master::Protocol::ssi) return true;

    const std::uint32_t crcBits = crcWidth(channel.crcPolynomial);
    if (crcBits > widestMasterCrc || channel.crcPolynomial % 2 == 0) return true;
    if (channel.crcStartValue != 0) return true;

    // The master inverts all CRC bits or none.
    const std::uint64_t allBits = lowBitMask(crcBits);
    return channel.crcXorMask != 0 && (channel.crcXorMask & allBits) != allBits;
}

std::vector<bool> softwareCrcChecks(std::span<const DataChannel> channels, Master::Protocol protocol) {
    std::vector<bool> checks;
    std::uint64_t slotsTaken = 0;
    for (const DataChannel& channel : channels) {
        checks.push_back(needsSoftwareCrc(channel, protocol));
        slotsTaken += scdWordCount(channel, checks.back());
    }
    // Only slots that no channel takes go to CRCs, so every list that fitted still fits.
    const std::size_t slots = ChannelSettings{}.size();
    for (std::size_t i = 0; i < channels.size() && slotsTaken < slots; ++i) {
        if (!leavesOutItsCrc(channels[i], protocol)) continue;
        checks[i] = true;
        ++slotsTaken;
    }
    return checks;
}

ChannelSettings layOutChannels(std::span<const DataChannel> channels, Master::Protocol protocol) {
    ChannelSettings settings{};
    const std::vector<bool> softwareCrc = softwareCrcChecks(channels, protocol);
    std::uint32_t slot = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::uint32_t words = scdWordCount(channels[i], softwareCrc[i]);
        if (slot + words > settings.size()) {
            throw exception::UnsupportedCountOfDataChannels("Unsupported count of DataChannels");
        }
        if (channels[i].length != 0) placeChannel(settings, slot, channels[i], softwareCrc[i]);
        slot += words;
    }
    return settings;
}

chip::RegisterMap settingsImage(const ChannelSettings& settings) {
    chip::RegisterMap image;
    for (std::uint32_t offset = 0; offset < settings.size() * settingsRegistersPerSlot; ++offset) {
        image.writeRegister(static_cast<std::uint8_t>(channelSettingsRegister + offset), 0);
    }
    for (std::uint32_t slot = 0; slot < settings.size(); ++slot) {
        const ChannelSetting& setting = settings[slot];
        const int number = channelNumber(slot);
        setFields(image, {{Map::ACTnSENS.at(number), setting.actuator},
                          {Map::ENSENS.at(number), setting.enabled},
                          {Map::SDLEN.at(number), setting.lengthCode},
                          {Map::INVCRCS.at(number), setting.crcInverted},
                          {Map::SENSCRCPOLY.at(number), setting.crcPolynomial},
                          {Map::GRAY.at(number), setting.gray}});
    }
    return image;
}

std::vector<std::uint8_t> scdRegisterAddresses(const ChannelSettings& settings) {
    std::vector<std::uint8_t> addresses{statusRegister, validityRegister};
    for (std::uint32_t slot = 0; slot < settings.size(); ++slot) {
        const ChannelSetting& setting = settings[slot];
        if (!setting.enabled) continue;
        for (std::uint32_t index = 0; index <= setting.lengthCode / bitsPerRegister; ++index) {
            addresses.push_back(dataRegister(slot, index));
        }
        if (setting.crcPolynomial != 0) addresses.push_back(crcRegister(slot));
    }
    return addresses;
}

SingleCycleDataFrame decodeSingleCycleData(const chip::RegisterMap& image,
                                           std::span<const DataChannel> channels, Master::Protocol protocol) {
    SingleCycleDataFrame frame{.headerWord = image.headerWord};
    const std::vector<bool> softwareCrc = softwareCrcChecks(channels, protocol);
    std::uint32_t slot = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const DataChannel& channel = channels[i];
        if (channel.length == 0) continue;
        const std::uint32_t words = scdWordCount(channel, softwareCrc[i]);
        frame.values.push_back(softwareCrc[i] ? checkInSoftware(image, slot, channel, words > 1)
                                              : takeMastersVerdict(image, slot, channel));
        frame.values.back().error = Map::nSENSERR.readFrom(image) == 0;
        slot += words;
    }
    return frame;
}

}  // namespace biss::master::kv1
