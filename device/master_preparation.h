#pragma once

// What the TPZ layer does to the BiSS master's registers directly, past the master drivers.

#include <cstdint>

namespace tpz {

/// The generation of a BiSS master, as its version and revision registers tell it.
struct MasterVersion {
    /// The first generation, which reads blocks of slave registers and has two banks of sensor data.
    static constexpr int banked = 0x83;
    static constexpr int secondGeneration = 0x84;
    static constexpr int programmableLogicBit = 0x40;

    int version;
    int revision;

    bool isBanked() const { return version == banked && revision != 0; }
    bool isProgrammableLogic() const { return (version & programmableLogicBit) != 0; }
    bool isSupported() const { return isBanked() || version == secondGeneration || isProgrammableLogic(); }
};

/// Whether a master register reads back the value written to it.
bool testMasterRegister(int bissHandle, std::uint32_t address, std::uint32_t value);

/// Whether the master keeps a test pattern; the register gets its value back if so.
bool masterAnswers(int bissHandle);

/// Clears what register access or another program left in the master, before it is set up for sensor data.
void prepareMasterRegisters(int bissHandle, MasterVersion master);

}  // namespace tpz
