#pragma once

#include <array>
#include <cstdint>

#include "simulator/sensor.h"

namespace sim {

/// The parameters of the TPZ chip that shape its frame.
struct TpzFormat {
    std::uint8_t lengthCode = 3;     ///< Parameter 0; 3 gives 13 position bits.
    std::uint8_t extensionCode = 0;  ///< Parameter 1: 0, 8, 12 or 24 bits above the position.
    bool bissC = true;               ///< Parameter 2; BiSS B when false.
    bool ssi = false;                ///< Parameter 9; overrides `bissC`.
    bool compact = false;            ///< Parameter 15: no zero bit after the frame, no status bits in SSI.
    bool safeguarded = false;        ///< Parameter 16: always the 6-bit CRC; in SSI, everything three times.
    bool gray = false;               ///< Parameter 18: Gray code in SSI.

    int positionBits() const;
    int extensionBits() const;
};

/// The TPZ chip: a sensor whose frame follows from its own registers. `moveTo` sets the position field.
class TpzSensor : public Sensor {
public:
    static constexpr std::uint8_t configurationSize = 16;
    /// The first register of the configuration's non-volatile copy.
    static constexpr std::uint8_t storedCopy = 16;
    using Configuration = std::array<std::uint8_t, configurationSize>;

    /// A chip that has this format in its configuration and in the non-volatile copy.
    explicit TpzSensor(const TpzFormat& format = {});

    /// Puts the format into the configuration, updates the check byte and stores the copy.
    void configure(const TpzFormat& format);
    TpzFormat format();
    Configuration configuration() { return registersFrom(0); }
    Configuration storedConfiguration() { return registersFrom(storedCopy); }

    /// Loads the configuration from its copy. With a wrong check byte there, the chip keeps its output
    /// high until register 0 is written.
    void powerCycle();

    std::uint32_t extension = 0;
    /// Bit 1 is the error bit and bit 0 the warning bit, as they are sent.
    std::uint8_t status = 0b11;

    bool drivesOutput() const override { return configured_; }
    Protocol protocol() override;

private:
    void appendData(BitStream& stream, Protocol sent) override;
    void registerWritten(std::uint8_t address) override;
    void appendBiss(BitStream& stream, const TpzFormat& format, std::uint64_t word);
    void appendSsi(BitStream& stream, const TpzFormat& format, std::uint64_t word) const;
    Configuration registersFrom(std::uint8_t first);

    bool configured_ = true;
};

}  // namespace sim
