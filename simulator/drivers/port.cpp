// The stand-in for the port driver.

#include "simulator/drivers/calling_convention.h"
#include "simulator/port_adapter.h"
#include "simulator/world.h"

SIM_DRIVER_FUNCTION(void) DlPortWritePortUchar(std::uint32_t port, std::uint8_t value) {
    const sim::DriverCall call{__func__};
    if (call.failure()) return;
    if (auto* wire = sim::world().log()) wire->portWrites.push_back({port, value});
    for (auto* adapter : sim::world().plugged<sim::PortAdapter>()) adapter->writePort(port, value);
}

SIM_DRIVER_FUNCTION(std::uint8_t) DlPortReadPortUchar(std::uint32_t port) {
    const sim::DriverCall call{__func__};
    if (call.failure()) return static_cast<std::uint8_t>(*call.failure());
    // The lines float high, and any adapter can pull them down.
    std::uint8_t value = 0xFF;
    for (auto* adapter : sim::world().plugged<sim::PortAdapter>()) value &= adapter->readPort(port);
    return value;
}
