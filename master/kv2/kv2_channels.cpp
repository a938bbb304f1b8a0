// Placing the data channels in the master's eight slots.

#include <algorithm>
#include <span>

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"
#include "protocol/crc.h"

namespace biss::master {
namespace {

using namespace kv2;

/// The master only checks CRCs that are sent inverted.
constexpr std::uint16_t invertedCrc = 0xFFFF;
// A polynomial of this width still fits the 8 bits of `crcSetting`, as 0x89 does; one of width 8,
// such as 0x12F, needs 9 bits.
constexpr std::uint32_t widestFreePolynomial = 7;
constexpr std::size_t slotsPerValidRegister = 4;

}  // namespace

const Kv2::CrcPolynomials& Kv2::supportedCrcPolynomials() const {
    static const CrcPolynomials none;
    return none;
}

const Kv2::CrcPolynomials& Kv2_Kv3u::supportedCrcPolynomials() const {
    // Each polynomial is written with its top bit, so 0x43 has the width 6. `placeChannel` hands
    // the master the width, not the polynomial.
    static const CrcPolynomials polynomials{{0xB, 3},  {0x13, 4},  {0x25, 5},    {0x43, 6},
                                            {0x89, 7}, {0x12F, 8}, {0x190D9, 16}};
    return polynomials;
}

bool Kv2::hasListedCrc(const DataChannel& channel) const {
    return channel.crcXorMask == invertedCrc && supportedCrcPolynomials().contains(channel.crcPolynomial);
}

bool Kv2::masterCrcUnsupported(const DataChannel& channel) const {
    // The list goes first because 0x12F and 0x190D9 would fail the width limit below. A polynomial
    // of 0 is even and so counts as unsupported, which is why `softwareCrc` asks `hasCrc` as well.
    if (hasListedCrc(channel)) return false;
    return channel.crcPolynomial % 2 == 0 || crcWidth(channel.crcPolynomial) > widestFreePolynomial ||
           channel.crcXorMask != invertedCrc;
}

bool Kv2::softwareCrc(const DataChannel& channel) const {
    return hasCrc(channel) && (channel.length > bitsPerSlot || masterCrcUnsupported(channel));
}

std::uint32_t Kv2::channelSlotCount(const DataChannel& channel) const {
    const std::uint64_t crcBits = softwareCrc(channel) ? crcWidth(channel.crcPolynomial) : 0;
    // The sum is made in 64 bits and rounded up: 60 data bits with a 6-bit software CRC make 66
    // bits and take two slots. A CRC that the master checks takes no room here.
    return static_cast<std::uint32_t>((channel.length + crcBits + bitsPerSlot - 1) / bitsPerSlot);
}

Kv2::ChannelSlots Kv2::placeChannels() const {
    ChannelSlots slots{};
    std::size_t next = 0;
    for (const auto& channel : dataChannels_) {
        const std::uint32_t slotCount = channelSlotCount(channel);
        // This also guarantees that `placeChannel` finds a next slot when the CRC needs one. It
        // comes before the length check, so an overlong channel can be reported as a wrong count.
        if (next + slotCount > slots.size()) {
            throw exception::UnsupportedCountOfDataChannels("Unsupported count of DataChannels");
        }
        // `frameDecoder` skips empty channels too; both must do so, or the decoder would look in
        // the wrong slots.
        if (channel.length == 0) continue;
        if (channel.length > bitsPerSlot) {
            throw exception::UnsupportedDataChannelLength("Unsupported DataChannel data bit count");
        }
        placeChannel(channel, slots, next);
        next += slotCount;
    }
    return slots;
}

// Expects a length from 1 to 64, and a slot behind `index` if a software CRC does not fit beside
// the data.
void Kv2::placeChannel(const DataChannel& channel, ChannelSlots& slots, std::size_t index) const {
    ChannelSlot& slot = slots[index];
    slot.enable = true;
    slot.actuator = channel.actuator;
    slot.grayOrLstop = (channel.actuator && channel.lstop) || (isProtocol(Protocol::ssi) && channel.flag);
    slot.lengthMinusOne = static_cast<std::uint8_t>(channel.length - 1);
    slot.crcStart = channel.crcStartValue;
    if (!hasCrc(channel)) return;

    // A CRC that the master cannot check is read as more data.
    const std::uint32_t width = crcWidth(channel.crcPolynomial);
    if (hasListedCrc(channel)) {
        slot.crcSetting = static_cast<std::uint8_t>(supportedCrcPolynomials().at(channel.crcPolynomial));
    } else if (!masterCrcUnsupported(channel)) {
        slot.selectPolynomial = true;
        slot.crcSetting = static_cast<std::uint8_t>(channel.crcPolynomial);
    } else if (channel.length + width <= bitsPerSlot) {
        // 20 data bits and a 16-bit CRC turn 19 into 35, so the slot takes in 36 bits.
        slot.lengthMinusOne = static_cast<std::uint8_t>(slot.lengthMinusOne + width);
    } else {
        // 60 data bits and a 16-bit CRC exceed 64, so the whole CRC goes into a slot of its own
        // with the length setting 15.
        slots[index + 1] = {.enable = true, .lengthMinusOne = static_cast<std::uint8_t>(width - 1)};
    }
}

void Kv2::configureDataChannels() {
    // Placement comes before any write, so channels that do not fit leave the master's settings as
    // they were.
    const ChannelSlots slots = placeChannels();
    chip::RegisterMap image;
    std::uint64_t actuators = 0;
    int number = 0;
    // Unused slots are written too, which switches off those left over from an earlier
    // configuration.
    for (const ChannelSlot& slot : slots) {
        ++number;
        Field::GRAYS.at(number).writeTo(image, slot.grayOrLstop);
        Field::ENSCD.at(number).writeTo(image, slot.enable);
        Field::SCDLEN.at(number).writeTo(image, slot.lengthMinusOne);
        Field::SELCRCS.at(number).writeTo(image, slot.selectPolynomial);
        (slot.selectPolynomial ? Field::SCRCPOLY : Field::SCRCLEN).at(number).writeTo(image, slot.crcSetting);
        Field::SCRCSTART.at(number).writeTo(image, slot.crcStart);
        if (slot.actuator) actuators |= 1U << number;
    }
    Field::ACTnSENS.writeTo(image, actuators);
    controller_->writeRegisters(image);
    // Kept only once the write has succeeded, since `singleCycleDataRegisters` derives its
    // addresses from these slots.
    channelSlots_ = slots;
}

std::vector<std::uint8_t> Kv2::singleCycleDataRegisters() const {
    std::vector<std::uint8_t> addresses{addressOf(Field::SVALID1)};
    const auto upperSlots = std::span(channelSlots_).subspan(slotsPerValidRegister);
    if (std::ranges::any_of(upperSlots, &ChannelSlot::enable)) addresses.push_back(addressOf(Field::SVALID5));

    const auto append = [&](std::uint32_t first, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) addresses.push_back(static_cast<std::uint8_t>(first + i));
    };
    for (std::uint32_t index = 0; index < channelSlots_.size(); ++index) {
        const ChannelSlot& slot = channelSlots_[index];
        if (!slot.enable) continue;
        const std::uint32_t base = index * registersPerSlot;
        // A free polynomial has at most 7 bits of CRC and so needs one register; otherwise the
        // setting is the width, and 0 adds none. In the slot with index 1, 12 data bits and a
        // 6-bit CRC give registers 8, 9 and 15, which is where `FrameDecoder` looks.
        const std::uint32_t crcRegisters = slot.selectPolynomial ? 1 : bytesFor(slot.crcSetting);
        append(base, bytesFor(slot.lengthMinusOne + 1U));
        append(base + registersPerSlot - crcRegisters, crcRegisters);
    }
    return addresses;
}

}  // namespace biss::master
