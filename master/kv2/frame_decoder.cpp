/*
 * Turns the register image of a frame into data, a CRC and a verdict for each channel. Channels
 * have to be added in the order of their slots, because each one starts where the slots of the
 * previous one end. Decoding then walks that list without changing it, and where the CRC was found
 * to lie decides which registers are read and who checks it, the master or the software.
 */
#include "master/kv2/frame_decoder.h"

#include <algorithm>

#include "master/kv2/fields.h"
#include "protocol/crc.h"

namespace biss::master {
namespace {

using namespace kv2;

/// Up to 64 bits from consecutive registers, the least significant first.
std::uint64_t readWord(const chip::RegisterMap& image, std::uint32_t first, std::uint32_t bitCount) {
    std::uint64_t word = 0;
    for (std::uint32_t i = 0; i < bytesFor(bitCount); ++i) {
        // The registers are little-endian: 12 bits from 0x34 and 0xF2 give 0xF234, and the mask
        // leaves 0x234.
        word |= std::uint64_t{image.at(static_cast<std::uint8_t>(first + i))} << (8 * i);
    }
    return word & lowBitMask(bitCount);
}

BitVector readBits(const chip::RegisterMap& image, std::uint32_t first, std::uint32_t bitCount) {
    if (bitCount <= bitsPerSlot) return BitVector(bitCount, readWord(image, first, bitCount));
    BitVector bits;
    // A channel of 100 bits is read as 64 bits from the first slot and 36 from the next.
    for (std::uint32_t position = 0; position < bitCount;
         position += bitsPerSlot, first += registersPerSlot) {
        const std::uint32_t count = std::min(bitCount - position, bitsPerSlot);
        bits.resize(position + count);
        bits.setBits(position, readWord(image, first, count), count);
    }
    return bits;
}

}  // namespace

void FrameDecoder::addChannel(const DataChannel& channel, std::uint32_t slotCount, bool softwareCrc) {
    Channel added{channel.length, channel.crcPolynomial, channel.crcStartValue, channel.crcXorMask,
                  nextSlot_ * registersPerSlot};
    if (softwareCrc) {
        // One slot means that data and CRC fitted into 64 bits together and were read as one
        // value.
        added.crcPlace = slotCount == 1 ? CrcPlace::belowData : CrcPlace::nextSlot;
    } else if (hasCrc(channel)) {
        added.crcPlace = CrcPlace::topOfSlot;
    }
    // SVALID counts from 1, slots from 0. For a channel over several slots, the bit of its first
    // slot is used.
    if (added.crcPlace != CrcPlace::none) added.validBit = &Field::SVALID.at(static_cast<int>(nextSlot_ + 1));
    channels_.push_back(added);
    nextSlot_ += slotCount;
}

void FrameDecoder::decode(const chip::RegisterMap& image, SingleCycleDataFrame& frame) const {
    frame.headerWord = image.headerWord;
    frame.values.resize(channels_.size());
    const bool error = !isSet(Field::nSCDERR, image);
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        frame.values[i].error = error;
        decodeChannel(channels_[i], image, frame.values[i]);
    }
}

void FrameDecoder::decodeChannel(const Channel& channel, const chip::RegisterMap& image,
                                 DataChannelValue& value) {
    const std::uint32_t width = crcWidth(channel.polynomial);
    const std::uint32_t nextSlot = channel.firstRegister + registersPerSlot;
    const std::uint32_t shift = channel.crcPlace == CrcPlace::belowData ? width : 0;
    value.data = readBits(image, channel.firstRegister, channel.length + shift);
    switch (channel.crcPlace) {
        case CrcPlace::none:
            value.crc = 0;
            value.crcOk = true;
            return;
        case CrcPlace::topOfSlot:
            // The CRC ends at the slot's last register: 6 bits take only that one, 16 bits the
            // last two.
            value.crc = static_cast<std::uint16_t>(readWord(image, nextSlot - bytesFor(width), width));
            value.crcOk = isSet(*channel.validBit, image);
            return;
        case CrcPlace::belowData:
            // The CRC must be taken before the shift discards it. With 12 data bits and a 6-bit
            // CRC, 18 bits were read and the low 6 are the CRC.
            value.crc = static_cast<std::uint16_t>(value.data.word(0) & lowBitMask(width));
            value.data >>= shift;
            break;
        case CrcPlace::nextSlot:
            value.crc = static_cast<std::uint16_t>(readWord(image, nextSlot, width));
            break;
    }
    // A slot that has received nothing may still hold an earlier frame, with a CRC that matches.
    const bool received = !value.error || isSet(*channel.validBit, image);
    value.crcOk = received && value.crc == calculateCrc(channel.polynomial, value.data, channel.startValue,
                                                        channel.xorMask);
}

}  // namespace biss::master
