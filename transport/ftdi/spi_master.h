#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/parameter_value_map.h"
#include "transport/ftdi/mpsse_device.h"
#include "transport/ftdi/mpsse_pin.h"
#include "transport/ftdi/spi.h"
#include "transport/ftdi/spi_slave.h"

namespace usb {

/// Clock divisors and their frequencies in hertz.
extern const chip::ParameterValueMap<std::uint16_t> ftdiSpiClockTable;

/// The SPI master on lines 0 to 2 of an MPSSE device; it owns its slaves.
class FtdiMPSSESpiMode : public spi::ByteMaster {
public:
    /// Sets the three lines up and the clock to 6 MHz. The device must outlive the master.
    explicit FtdiMPSSESpiMode(FtdiMPSSE* device);

    FtdiMPSSESpiMode(const FtdiMPSSESpiMode&) = delete;
    FtdiMPSSESpiMode& operator=(const FtdiMPSSESpiMode&) = delete;

    /// The pin stays the caller's, who keeps it alive while the slave is used.
    FtdiMPSSESpiModeSlave* createSlave(FtdiMPSSEPin* chipSelectPin);

    FtdiMPSSESpiModeSlave* slave(std::uint32_t index) const override;
    std::vector<spi::ByteSlave*> slaves() const override;

    /// Always 0.
    std::int32_t checkFrequency(double hertz) const override;
    double nearestFrequency(double hertz) const override;

    /// Fails with std::invalid_argument unless a divisor gives the frequency to within 1 Hz.
    FtdiMPSSESpiMode& setMasterClock(double hertz) override;
    FtdiMPSSESpiMode& setMode(std::int32_t mode) override;
    FtdiMPSSESpiMode& setChipSelectIdleLevel(std::uint8_t level) override;

    /// Resets the device and sets the three lines and the clock up again. The other lines get back the
    /// directions and levels they had, and every slave's chip select its idle level.
    void recover();

private:
    friend class FtdiMPSSESpiModeSlave;

    static std::uint16_t supportedDivisor(double hertz);
    void setUpBus();
    void restoreLines(const FtdiMPSSE::GpioByte& low, const FtdiMPSSE::GpioByte& high);
    void idleClockFor(std::int32_t mode);

    FtdiMPSSE* device_;
    std::vector<std::unique_ptr<FtdiMPSSESpiModeSlave>> slaves_;
    std::uint16_t divisor_ = 0;       ///< As last sent to the chip.
    std::int32_t mode_ = spi::mode0;  ///< The mode that the clock line idles for.
};

}  // namespace usb
