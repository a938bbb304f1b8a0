/*
 * Runs frames on the line and sorts their bits into the data registers. The protocol registers
 * decide how the start of a frame is skipped, then the enabled slots take their bits in turn from
 * one shared reader, so their order matters. Each frame closes with endFrame, which sends the CDM
 * bit and keeps the count of idle frames that a control access waits for.
 */
#include "simulator/master.h"

namespace sim {
namespace {

constexpr int slotBits = 8 * reg::slotSize;

/// Clocks past the sensors' acknowledge; the first clock only latches the position.
bool findAcknowledge(BitReader& reader) {
    reader.next();
    return reader.skipPast(false);
}

}  // namespace

Protocol Master::protocol() const {
    if ((stored(reg::protocol) & reg::selectSsi) != 0) return Protocol::ssi;
    return (stored(reg::protocol) & reg::selectBissC) != 0 ? Protocol::bissC : Protocol::bissB;
}

std::uint8_t Master::channelSetting(int slot, int offset) const {
    return stored(reg::channelSettings + slot * reg::channelSettingsSize + offset);
}

bool Master::slotEnabled(int slot) const {
    return (channelSetting(slot, 0) & reg::channelEnabled) != 0;
}

bool Master::runFrame(Cdm cdm) {
    const Protocol expected = protocol();
    const bool ssi = expected == Protocol::ssi;
    BitReader reader = line_.startFrame(expected);
    // The reader has to stand on the first bit after the start bit. SSI has no acknowledge or
    // start bit, so it counts as answered at once.
    const bool answered = ssi || (findAcknowledge(reader) && reader.skipPast(true));
    // The CDS bit exists only in BiSS C; the order of the conditions keeps other protocols from
    // losing a data bit here.
    state_.cds = answered && expected == Protocol::bissC && reader.next();
    state_.frameErrors = answered ? 0 : noAnswerError() | reg::dataError;
    state_.validFlags = 0;

    for (int slot = 0, slots = slotCount(); slot < slots; ++slot) {
        // A disabled slot takes no bits, so the next enabled one continues where the last one
        // stopped.
        if (!slotEnabled(slot) || (!answered && keepsDataWithoutAnswer)) continue;
        if (receiveSlot(slot, reader, ssi) && answered) {
            // Each slot has two bits and sets the upper one: slot 0 gives 0x0002, slot 7 gives
            // 0x8000.
            state_.validFlags |= 2 << (2 * slot);
        } else {
            state_.frameErrors |= reg::dataError;
        }
    }
    // The inverse needs the CDS bit of this same frame, so the CDM can be settled only after
    // reading.
    endFrame(cdm == Cdm::inverseOfCds ? !state_.cds : cdm == Cdm::one);
    return state_.cds;
}

/// Stores a slot's share of the bit stream; false when its CRC is wrong.
bool Master::receiveSlot(int slot, BitReader& reader, bool ssi) {
    Slot settings = slotSettings(slot);
    Channel& channel = settings.channel;
    channel.dataBits = (channelSetting(slot, 0) & reg::channelLength) + 1;
    const int crcBits = channel.crcBits();
    const std::uint64_t data = reader.take(channel.dataBits);
    const std::uint64_t crc = reader.take(crcBits);

    // Gray conversion affects only the stored word; the CRC is checked over the bits as received.
    std::uint64_t word = ssi && settings.gray ? fromGray(data) : data;
    // The CRC is dropped where the data would reach into it. With 6 CRC bits a KV1 stores it at
    // bit 58, so 58 data bits still fit and 59 do not. Testing for a width of 0 first also avoids
    // a shift by 64.
    if (crcBits > 0 && channel.dataBits <= crcPosition(crcBits)) word |= crc << crcPosition(crcBits);
    for (int bit = 0; bit < slotBits; bit += 8) {
        registers_[slot * reg::slotSize + bit / 8] = static_cast<std::uint8_t>(word >> bit);
    }
    return crc == channel.crcOf(data);
}

/// A frame with CDM 0 that takes no data, and leaves the measured line delay in the first register.
void Master::initializeLine() {
    const Protocol clocked = protocol();
    BitReader reader = line_.startFrame(clocked);
    const bool answered = clocked == Protocol::ssi || findAcknowledge(reader);
    state_.frameErrors = answered ? 0 : noAnswerError();
    registers_[0] = line_.delay;
    endFrame(false);
}

void Master::endFrame(bool cdm) {
    line_.endFrame(cdm);
    ++frameCount_;
    if (cdm) {
        // A single frame with CDM 1 starts the idle count afresh.
        state_.framesWithCdm0 = 0;
    } else if (state_.framesWithCdm0 < control::idleFrames) {
        ++state_.framesWithCdm0;
    }
}

}  // namespace sim
