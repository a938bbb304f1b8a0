#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "simulator/ftdi_adapter.h"
#include "simulator/port_adapter.h"
#include "simulator/tpz_sensor.h"
#include "simulator/usb_adapter.h"
#include "simulator/world.h"

namespace support {

/// The adapter behind an interface type, 1 to 7, which both libraries number alike.
inline sim::AdapterKind adapterOf(std::uint32_t interfaceType) {
    using enum sim::AdapterKind;
    constexpr std::array adapters{portA, portB, portSerial, kv1u, kv2u, kv3u, kv1u};
    return adapters.at(interfaceType - 1);
}

/// A fresh simulated world with one adapter, which in the end must be left closed and not misused.
/// Declare it before whatever opens the adapter. Link `simulator` and give the test SIMULATED_DRIVERS.
///
///     Bench bench{sim::AdapterKind::kv2u, sim::Channel{13, 0x43}};
///     bench.sensor().moveTo(1234);
///     bench.usb().readLimit = 5;
class Bench {
public:
    /// Nothing is plugged in.
    Bench() { world().reset(); }

    /// Each sensor is given by its frame: a `TpzFormat`, a `Channel` or a vector of them. The first has id 0.
    template <typename... Frames>
    explicit Bench(sim::AdapterKind kind, const Frames&... frames) : Bench() {
        world().plug(kind);
        (addSensor(frames), ...);
    }

    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    ~Bench() {
        for (const auto& resource : world().leftOpen()) ADD_FAILURE() << "Left open: " << resource;
        for (const auto& misuse : world().takeMisuse()) ADD_FAILURE() << "Misuse: " << misuse;
    }

    /// Builds a further sensor at the end of the line.
    template <typename SensorType = sim::Sensor, typename... Arguments>
    SensorType& add(Arguments&&... arguments) {
        return line().add<SensorType>(std::forward<Arguments>(arguments)...);
    }

    sim::World& world() const { return sim::world(); }
    sim::Adapter& adapter() const { return *world().adapters().at(0); }
    sim::Master& master() const { return adapter().master(); }
    sim::Line& line() const { return adapter().line(); }

    template <typename SensorType = sim::Sensor>
    SensorType& sensor(std::size_t index = 0) const {
        return dynamic_cast<SensorType&>(line().sensor(index));
    }

    sim::TpzSensor& tpz(std::size_t index = 0) const { return sensor<sim::TpzSensor>(index); }

    // The adapter as what it is; `stream` serves the KV1U, KV2U and KV3U alike.
    sim::StreamAdapter& stream() const { return dynamic_cast<sim::StreamAdapter&>(adapter()); }
    sim::UsbAdapter& usb() const { return dynamic_cast<sim::UsbAdapter&>(adapter()); }
    sim::FtdiAdapter& ftdi() const { return dynamic_cast<sim::FtdiAdapter&>(adapter()); }
    sim::PortAdapter& port() const { return dynamic_cast<sim::PortAdapter&>(adapter()); }

    /// Starts the wire log, or starts it afresh.
    void record() const { world().record(); }
    const sim::Wire& wire() const { return world().wire(); }

private:
    void addSensor(const sim::TpzFormat& format) { add<sim::TpzSensor>(format); }
    void addSensor(const sim::Channel& channel) { add(std::vector{channel}); }
    void addSensor(const std::vector<sim::Channel>& channels) { add(channels); }
};

}  // namespace support
