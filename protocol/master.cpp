#include "protocol/master.h"

#include <array>
#include <numeric>
#include <stdexcept>
#include <string>

#include "protocol/exceptions.h"

namespace biss {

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
    channels.erase(channels.begin() + (&channels.at(index) - channels.data()));
}

void Master::setSlaveTimeout(double) {
    throw exception::NotSupported();
}

void Master::startAsynchronousSendCommand(std::uint8_t, std::uint8_t) {
    throwNotImplemented();
}

bool Master::lookUpOnly(const chip::ParameterValueMap<>& table, double value) {
    static_cast<void>(table.toRaw(value));
    return false;
}

void Master::requireSupported(PhysicalInterface type) const {
    if (supportedPhysicalInterfaces().contains(type)) return;
    constexpr std::array names{"TTL", "CMOS", "RS422", "LVDS"};
    const auto index = static_cast<std::size_t>(type);
    const std::string name = index < names.size() ? names[index] : std::to_string(static_cast<int>(type));
    throw std::invalid_argument("configure physical interface to a not supported type (" + name + ")");
}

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
