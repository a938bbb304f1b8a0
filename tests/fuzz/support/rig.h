#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "simulator/adapter.h"
#include "simulator/sensor.h"

namespace fuzz {

/// What the sensors say of themselves; the seeds of the profile fuzzers describe it.
inline constexpr sim::Identity identity{
    .profileId = 0x1A5D, .manufacturerId = 0x1A2B, .deviceId = 0x1234'5678'9ABC};

/// The frame of `Rig::addSensor`: 24 bits of position, then the error and the warning bit.
inline constexpr sim::Channel sensorFrame{26, 0x43};

/// One call of a library, with three bytes to make its arguments from.
struct Call {
    std::uint8_t operation;
    std::uint8_t a, b, c;

    /// Mostly a few registers, since each takes many frames; now and then more than a master's buffer holds.
    std::uint32_t registerCount() const { return c == UINT8_MAX ? 70 : 1 + c % 8; }
    /// Mostly one frame; now and then as many as a register access that goes with them takes.
    int frameCount() const { return b == UINT8_MAX ? 70 : 1; }
};

/// A fresh simulated world with one adapter, which in the end must be left closed and not misused.
/// Declare it before whatever opens the adapter.
class Rig {
public:
    /// Any number names one of the adapters, and for the KV1U one of its masters.
    explicit Rig(std::size_t choice);
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    ~Rig();

    /// The adapter's number, which is the same in both libraries.
    std::uint32_t interfaceId() const { return interfaceId_; }
    sim::Line& line() { return adapter_->line(); }

    /// A moving sensor with `identity`, `sensorFrame` and a data sheet.
    void addSensor();

    /// Makes the calls of a script while it spoils the adapter's replies. Each step has eight bytes: a
    /// `Call`, then the kind of fault, how many replies pass before it, a position in the reply and a value.
    void play(std::span<const std::uint8_t> script, const std::function<void(Call)>& perform);

private:
    sim::StreamAdapter* adapter_;
    std::uint32_t interfaceId_;
};

}  // namespace fuzz
