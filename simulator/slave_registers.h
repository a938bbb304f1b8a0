#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

namespace sim {

/// What a slave's identification registers hold.
struct Identity {
    std::uint16_t profileId = 0;
    std::uint16_t manufacturerId = 0;
    std::uint64_t deviceId = 0;  ///< 48 bits.
};

/// The entries of an electronic data sheet that describe a position sensor's frame.
struct DataSheet {
    std::uint8_t dataBits = 0;  ///< With the error and warning bits.
    std::uint32_t crcPolynomial = 0;
    std::uint8_t multiturnBits = 0;
    std::uint8_t coarseBits = 0;
    std::uint8_t fineBits = 0;
    std::uint8_t commonBank = 1;
    std::uint8_t profileBank = 2;
};

struct RegisterWrite {
    std::uint8_t address = 0;
    std::uint8_t value = 0;

    bool operator==(const RegisterWrite&) const = default;
};

/// A slave's 128 registers: the lower half shows the bank that register 0x40 selects.
class SlaveRegisters {
public:
    static constexpr std::uint8_t bankSize = 64;
    static constexpr std::uint8_t count = 128;
    static constexpr std::uint8_t bankSelect = 0x40;
    static constexpr std::uint8_t edsBank = 0x41;
    using Bank = std::array<std::uint8_t, bankSize>;

    /// Direct access, which no fault affects and no log shows.
    std::uint8_t& operator[](std::uint8_t address);
    Bank& bank(std::uint8_t number) { return banks_[number]; }
    void set(std::uint8_t first, std::span<const std::uint8_t> values);
    std::vector<std::uint8_t> get(std::uint8_t first, int length);

    void setIdentity(const Identity& identity);
    /// Fills the sheet's two banks, checksums included, and points register 0x41 at the first.
    void setDataSheet(const DataSheet& sheet);
    /// Recomputes the checksum of a data sheet bank after a change.
    void sealBank(std::uint8_t number);

    /// Access from the line.
    bool allows(int address, bool write) const;
    /// Whether the CRC of a byte of this register goes wrong.
    bool spoilsCrc(int address) const;
    std::uint8_t read(std::uint8_t address);
    void write(std::uint8_t address, std::uint8_t value);

    /// Faults, by address.
    std::set<int> refused;
    std::set<int> readOnly;  ///< Only writes are refused.
    std::set<int> stuck;     ///< Writes are confirmed, but the value stays.
    std::set<int> badCrc;    ///< The CRC sent with a byte read, or echoed for a byte written, is wrong.
    /// Counts the accesses that met one of these faults, so that a test can tell a fault that struck.
    mutable std::size_t faultsMet = 0;

    /// What came over the line, oldest first.
    std::vector<std::uint8_t> reads;
    std::vector<RegisterWrite> writes;

private:
    void setBigEndian(std::uint8_t first, int length, std::uint64_t value);

    std::map<std::uint8_t, Bank> banks_;
    Bank upperHalf_{};
};

}  // namespace sim
