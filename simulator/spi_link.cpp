/*
 * Turns chip select levels and clocked bits into register accesses on the adapter's master. Bytes
 * collect in frame_ while selected, and the frame's length and first byte decide what the next
 * byte means in either direction. For each byte nextOutput() runs before take(), so an answer
 * depends on earlier bytes alone. A change of the select level logs the frame and drops an
 * unfinished byte.
 */
#include "simulator/spi_link.h"

#include "simulator/world.h"

namespace sim {
namespace {

constexpr std::uint8_t writeOpcode = 0x02;
constexpr std::uint8_t readOpcode = 0x03;
constexpr std::uint8_t statusOpcode = 0x05;
constexpr std::uint8_t instructionOpcode = 0x07;

/// Reads and writes carry their data behind the opcode and the start address.
constexpr std::size_t dataOffset = 2;

}  // namespace

void SpiLink::select(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    if (auto* wire = world().log(); wire && !frame_.empty()) wire->spiFrames.push_back(frame_);
    frame_.clear();
    bitCount_ = 0;
}

bool SpiLink::clock(bool bit) {
    if (!selected_) return false;
    // Fetched once per byte, because polling the status or reading a register goes through to the
    // adapter.
    if (bitCount_ == 0) output_ = nextOutput();
    const bool answer = (output_ << bitCount_ & 0x80) != 0;
    input_ = static_cast<std::uint8_t>(input_ << 1 | (bit ? 1 : 0));
    if (++bitCount_ == 8) {
        bitCount_ = 0;
        take(input_);
    }
    return answer;
}

std::uint8_t SpiLink::exchange(std::uint8_t byte, int bits) {
    if (!selected_) return 0;
    std::uint8_t answer = 0;
    // A whole byte on a byte boundary skips the bit loop but keeps its order: output first, then
    // input.
    if (bits == 8 && bitCount_ == 0) {
        answer = nextOutput();
        take(byte);
        return answer;
    }
    for (int i = 0; i < bits; ++i) {
        answer = static_cast<std::uint8_t>(answer << 1 | (clock((byte << i & 0x80) != 0) ? 1 : 0));
    }
    return answer;
}

std::uint8_t SpiLink::nextOutput() {
    if (frame_.size() == 1 && frame_[0] == statusOpcode) return adapter_.pollStatus();
    if (frame_.size() >= dataOffset && frame_[0] == readOpcode) {
        const std::uint8_t address = currentAddress();
        const std::uint8_t value = adapter_.master().readRegister(address);
        if (spoiltReads_ == 0 || address != spoiltAddress_) return value;
        --spoiltReads_;
        return static_cast<std::uint8_t>(value ^ spoiltBits_);
    }
    return 0;
}

void SpiLink::spoilReads(std::uint8_t address, std::uint8_t bits, int times) {
    spoiltAddress_ = address;
    spoiltBits_ = bits;
    spoiltReads_ = times;
}

void SpiLink::take(std::uint8_t byte) {
    if (frame_.size() == 1 && frame_[0] == instructionOpcode) {
        adapter_.master().writeInstruction(byte);
    } else if (frame_.size() >= dataOffset && frame_[0] == writeOpcode) {
        adapter_.master().writeRegister(currentAddress(), byte);
    }
    // Appended last, so that above frame_.size() is still the index of the byte being taken.
    frame_.push_back(byte);
}

std::uint8_t SpiLink::currentAddress() const {
    // Needs at least two bytes in the frame. After 02 10 AA the size is 3, so the next byte
    // belongs to 0x10 + 3 - 2 = 0x11.
    return static_cast<std::uint8_t>(frame_[1] + frame_.size() - dataOffset);
}

}  // namespace sim
