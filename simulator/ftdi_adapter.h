#pragma once

#include <string>

#include "simulator/adapter.h"
#include "simulator/spi_link.h"

namespace sim {

/// The KV1U: an FTDI chip whose MPSSE engine clocks SPI frames to a KV1 master, selected by line 3 low.
class FtdiAdapter : public StreamAdapter {
public:
    FtdiAdapter();

    std::string description = "KV1U A";
    std::string serialNumber = "KV1U0001A";

    /// What the lines read while they are inputs; bit n is line n, here and below.
    std::uint16_t inputLevels = 0;
    /// Data in is tied to data out in place of the master: every transfer reads back what it sent.
    bool echo = false;
    /// Noise between the master and the FTDI chip: see `SpiLink::spoilReads`.
    void spoilReads(std::uint8_t address, std::uint8_t bits, int times = 1) {
        spi_.spoilReads(address, bits, times);
    }

    std::uint16_t levels() const;
    std::uint16_t directions() const { return directions_; }
    std::uint16_t clockDivisor() const { return clockDivisor_; }
    /// Line 9 is driven high. The master is reached the same way in both modes.
    bool alternativeMode() const;
    /// Clock periods spent with the master not selected.
    std::uint64_t idleClocks() const { return idleClocks_; }
    bool mpsseOn() const { return mpsseOn_; }

    // The driver's side.
    void setBitMode(std::uint8_t mode);
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::uint8_t latencyMs = 0;

private:
    void powerUp() override;
    void receive(std::span<const std::uint8_t> bytes, bool cut) override;
    std::size_t transmit(std::span<std::uint8_t> buffer) override;

    void execute(std::span<const std::uint8_t> command, Bytes& answer);
    void shift(std::span<const std::uint8_t> command, Bytes& answer);
    std::uint8_t shiftBits(std::uint8_t byte, int count);
    void setLines(int firstLine, std::uint8_t levels, std::uint8_t directions);
    bool masterSelected() const;

    SpiLink spi_{*this};
    Bytes unfinished_;  ///< The start of a command whose rest has not come yet.
    bool mpsseOn_ = false;
    std::uint16_t outputs_ = 0;
    std::uint16_t directions_ = 0;
    std::uint16_t clockDivisor_ = 0;
    std::uint64_t idleClocks_ = 0;
};

}  // namespace sim
