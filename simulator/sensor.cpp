/*
 * Plays the slave's part in a frame: startFrame lets a test step in, shiftOut appends the channels
 * with their CRCs and faults, and endFrame moves the data words on and passes the CDM bit to the
 * control slave. BiSS-B accesses bypass the frames and go straight to the registers.
 */
#include "simulator/sensor.h"

#include <algorithm>
#include <utility>

namespace sim {

Sensor::Sensor(std::vector<Channel> channels, Protocol protocol) : protocol_(protocol) {
    setChannels(std::move(channels));
}

void Sensor::setChannels(std::vector<Channel> channels) {
    channels_ = std::move(channels);
    // Channels that remain keep their data words, and added ones start at 0.
    values_.resize(channels_.size());
}

bool Sensor::Fault::strikes() {
    if (framesLeft <= 0) return false;
    // A fault set for 2 frames strikes twice and then stops; one set to always is never counted
    // down.
    if (framesLeft != always) --framesLeft;
    return true;
}

void Sensor::standStill(std::uint64_t position) {
    std::ranges::fill(values_, position);
    stepPerFrame = 0;
}

void Sensor::startFrame() {
    if (beforeFrame) beforeFrame(*this);
    // Comes after the hook, so a leaveLineAfter(1) called there already removes the sensor from
    // this frame. The count then rests at 0 and does not undo a later change of present.
    if (framesOnLine_ > 0 && --framesOnLine_ == 0) present = false;
}

Protocol Sensor::answersAs(Protocol clocked) {
    const bool answersBissC = answersOutsideBissC || answersUnderAnyFrames;
    if (answersBissC && clocked == Protocol::bissC) return Protocol::bissC;
    if (answersUnderAnyFrames && control.awaitsAnswer()) return Protocol::bissC;
    return protocol();
}

void Sensor::shiftOut(BitStream& stream, Protocol sent) {
    const std::size_t first = stream.size();
    appendData(stream, sent);
    // Counted from this sensor's own first bit, as the stream may already hold others.
    if (bitFault_.strikes()) stream.flip(first + bitFault_.where);
}

void Sensor::appendData(BitStream& stream, Protocol /*sent*/) {
    for (std::size_t index = 0; index < channels_.size(); ++index) {
        appendChannel(stream, channels_[index], values_[index], index);
    }
}

void Sensor::appendChannel(BitStream& stream, const Channel& format, std::uint64_t data, std::size_t index) {
    // The channel is compared first, so that other channels do not use up the fault's frames.
    const bool corrupt = crcFault_.where == index && crcFault_.strikes();
    stream.append(data, format.dataBits);
    stream.append(format.crcOf(data) ^ (corrupt ? 1 : 0), format.crcBits());
}

void Sensor::endFrame(int id, bool cdm) {
    ++frameCount_;
    // Unsigned arithmetic wraps, so a step of 2^64 - 1 moves the sensor back by one.
    for (auto& value : values_) value += stepPerFrame;
    if (const auto write = control.takeCdm(id, cdm)) registerWritten(write->address);
}

std::optional<std::uint8_t> Sensor::readByBissB(int address) {
    if (!registers.allows(address, false) || registers.spoilsCrc(address)) return std::nullopt;
    return registers.read(static_cast<std::uint8_t>(address));
}

bool Sensor::writeByBissB(int address, std::uint8_t value) {
    if (!registers.allows(address, true)) return false;
    registers.write(static_cast<std::uint8_t>(address), value);
    registerWritten(static_cast<std::uint8_t>(address));
    // With a spoiled CRC the byte has been stored all the same, though the master is told of a
    // refusal.
    return !registers.spoilsCrc(address);
}

}  // namespace sim
