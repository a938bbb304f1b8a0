#pragma once

#include "simulator/adapter.h"
#include "simulator/spi_link.h"

namespace sim {

/// A KV1 master on a parallel port, reached by one of two strobed protocols or by the serial one.
class PortAdapter : public Adapter {
public:
    explicit PortAdapter(AdapterKind kind);

    /// The address of the data register; status and control follow it.
    std::uint32_t base = 0x378;

    // The driver's side. Lines that the adapter does not drive read high.
    void writePort(std::uint32_t port, std::uint8_t value);
    std::uint8_t readPort(std::uint32_t port);

private:
    void powerUp() override;
    void strobe(std::uint8_t control);
    void clockSerial(std::uint8_t control);
    std::uint8_t readData();
    std::uint8_t readStatus();

    SpiLink spi_{*this};
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t address_ = 0;
    bool serialAnswer_ = false;
};

}  // namespace sim
