/*
 * Provides what BiSS masters have in common: editing the channel list, refusing operations,
 * checking arguments and translating settings into register codes. The channel methods all work on
 * the list that `dataChannels()` returns. The checks return quietly or throw, so they belong
 * before any access to the hardware that depends on them.
 */
#include "protocol/master.h"

#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace biss {

// The read call returns before the first frame reaches `sink`, so if it throws, `sink` has seen
// nothing.
void Master::visitSingleCycleDataFrames(std::uint32_t count, const FrameSink& sink) {
    for (const auto& frame : readSingleCycleDataFrames(count)) sink(frame);
}

DataChannel& Master::addDataChannel() {
    return dataChannels().emplace_back();
}

DataChannel& Master::addDataChannel(const DataChannel& channel) {
    return dataChannels().emplace_back(channel);
}

DataChannel& Master::dataChannel(std::uint32_t index) {
    return dataChannels().at(index);
}

void Master::removeDataChannel(std::uint32_t index) {
    auto& channels = dataChannels();
    // `at` checks the index before anything is erased; the pointer difference turns the element
    // back into an offset for the iterator. Channels behind it move down by one index.
    channels.erase(channels.begin() + (&channels.at(index) - channels.data()));
}

void Master::setSlaveTimeout(double) {
    throw exception::NotSupported();
}

void Master::startAsynchronousSendCommand(std::uint8_t, std::uint8_t) {
    throwNotImplemented();
}

// `last` itself is still allowed. A value of 8 with a `last` of 7 and "slave ID" fails with
// "Invalid BiSS slave ID (is 8)".
void Master::requireAtMost(std::uint32_t value, std::uint32_t last, const std::string& what) {
    if (value <= last) return;
    throw std::invalid_argument("Invalid BiSS " + what + " (is " + std::to_string(value) + ")");
}

void Master::requireSlaveRegister(std::uint8_t slaveId, std::uint8_t address) {
    requireAtMost(slaveId, lastSlaveId, "slave ID");
    requireAtMost(address, lastSlaveAddress, "register address");
}

// Only builds the exception; the caller has to throw it.
exception::CommunicationFailed Master::instructionTimeout() {
    return exception::CommunicationFailed(
        "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout");
}

// The code found is dropped, so the lookup matters only for an exception it may raise. The result
// is false for every value that gets through.
bool Master::lookUpOnly(const chip::ParameterValueMap<>& table, double value) {
    static_cast<void>(table.toRaw(value));
    return false;
}

std::uint8_t Master::supportedMasterClockCode(const chip::ParameterValueMap<>& table, double hertz) {
    return table.toSupportedRaw(hertz, "setMasterClock frequency not supported");
}

std::uint8_t Master::supportedFrameRateCode(const chip::ParameterValueMap<>& table, double hertz) {
    // Infinity is looked up as it stands and bypasses `toSupportedRaw` with its error text.
    if (std::isinf(hertz)) return table.toRaw(hertz);
    return table.toSupportedRaw(hertz, "setFrameRate frequency not supported");
}

std::uint8_t Master::supportedDivisorCode(const chip::ParameterValueMap<>& table, double divisor) {
    return table.toSupportedRaw(
        divisor, "setBissBRegisterCommunicationClockDivisor masterClock divisor not supported");
}

void Master::requireSupported(PhysicalInterface type) const {
    if (supportedPhysicalInterfaces().contains(type)) return;
    constexpr std::array names{"TTL", "CMOS", "RS422", "LVDS"};
    const auto index = static_cast<std::size_t>(type);
    // The enumeration's value is the index, so `names` must keep the order of `PhysicalInterface`.
    // A value beyond the table, or a negative one, is reported as its number.
    const std::string name = index < names.size() ? names[index] : std::to_string(static_cast<int>(type));
    throw std::invalid_argument("configure physical interface to a not supported type (" + name + ")");
}

// Address 0x10 with a count of 3 gives 0x10, 0x11 and 0x12. A count of 0 gives an empty list, and
// 128 is still accepted.
std::vector<std::uint8_t> Master::masterRegisterAddresses(std::uint8_t address, std::uint32_t count) {
    constexpr std::uint32_t maxCount = 128;
    if (count > maxCount) {
        throw std::out_of_range("register count to height (is " + std::to_string(count) + ")");
    }
    std::vector<std::uint8_t> addresses(count);
    std::iota(addresses.begin(), addresses.end(), address);
    return addresses;
}

}  // namespace biss
