#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "master/kv1/register_communication.h"
#include "master/kv1/spi_frames.h"
#include "protocol/register_map.h"
#include "transport/ftdi/mpsse_device.h"
#include "transport/ftdi/mpsse_pin.h"
#include "transport/ftdi/spi_master.h"

namespace biss::master {

/// The registers of the KV1 master, reached by SPI through the KV1U adapter's FTDI chip.
class FtdiMpsseKv1RegisterCommunication : public RegisterCommunication<chip::RegisterMap> {
public:
    /// Sets up the adapter's lines and its SPI bus. The device must outlive this object.
    explicit FtdiMpsseKv1RegisterCommunication(usb::FtdiMPSSE* device);

    /// Works through a slave that the caller has set up and keeps alive.
    explicit FtdiMpsseKv1RegisterCommunication(spi::ByteSlave& slave) : slave_(&slave) {}

    /// The KV1 on the SPI bus; never null.
    spi::ByteSlave* slave() const { return slave_; }

    void initialize() override;
    void writeRegisters(const chip::RegisterMap& image) override;
    chip::RegisterMap readRegisters(const Addresses& addresses) override;

    /// Fails with exception::Timeout when a frame does not end within a second.
    std::vector<chip::RegisterMap> readRegistersRepeated(const Addresses& addresses,
                                                         std::uint32_t count) override;
    void writeRegisterSequence(const std::vector<chip::RegisterMap>& images) override;
    void writeRegisterSequenceTimed(const std::vector<chip::RegisterMap>& images, double interval) override;

    // Single SPI frames.
    std::uint8_t readStatus();
    void writeInstruction(std::uint8_t instruction);
    void writeRegisterBlock(std::uint8_t start, const kv1::Bytes& data);
    kv1::Bytes readRegisterBlock(std::uint8_t start, std::uint32_t count);

    // Packages (mpsse_register_packages.cpp): writes, a pause in seconds that the adapter times, and reads,
    // all in one exchange. The value arrays hold one value per address for each repetition.

    /// Returns `repetitions`.
    std::uint32_t writeRegistersPackage(const std::uint8_t* addresses, const std::uint8_t* values,
                                        std::uint32_t count, std::uint32_t repetitions, double pause);

    /// Returns `repetitions`.
    std::uint32_t writeReadRegistersPackage(const std::uint8_t* writeAddresses,
                                            const std::uint8_t* writeValues, std::uint32_t writeCount,
                                            const std::uint8_t* readAddresses, std::uint8_t* readValues,
                                            std::uint32_t readCount, std::uint32_t repetitions, double pause);

    chip::RegisterMap writeReadRegisters(const chip::RegisterMap& image, const Addresses& addresses,
                                         double pause);

private:
    void waitForFrameEnd();

    std::unique_ptr<usb::FtdiMPSSESpiMode> spiMode_;
    std::unique_ptr<usb::FtdiMPSSEPin> chipSelectPin_;
    spi::ByteSlave* slave_ = nullptr;
};

}  // namespace biss::master
