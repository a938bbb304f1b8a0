#include "connection/files/master_dump.h"

#include "protocol/hex_text.h"

namespace rivo::BISS_Dll {
namespace {

constexpr std::uint32_t firstSlaveRegister = 0xC0;

/// The consecutive registers that each slave has.
constexpr const char* slaveRegisters[] = {"Config Sensor Data", "Config Sensor Data CRC",
                                          "Config Data Conversion", "Reserved"};

struct RegisterRange {
    std::uint32_t first;
    std::uint32_t last;
    const char* description;
};

constexpr RegisterRange commonRegisters[] = {
    {0xE0, 0xE1, "Reserved"}, {0xE2, 0xE2, "WNR / REGADR"},
    {0xE3, 0xE3, "REGADR"},   {0xE4, 0xE4, "CHSEL"},
    {0xE5, 0xE5, "Slave ID"}, {0xE6, 0xE6, "Frequency Division"},
    {0xE7, 0xE7, "Reserved"}, {0xE8, 0xE8, "Frequency Division AGS"},
    {0xE9, 0xEF, "Reserved"}, {0xF5, 0xF5, "CLKENI (Test Modes)"},
};

}  // namespace

std::string masterConfigurationDump(biss_7lx::BissHandle& handle) {
    std::string text;
    const auto addLine = [&](std::uint32_t address, const std::string& description) {
        const std::uint8_t value = handle.ReadMasterRegister(address);
        text += "Adr.: " + hexValueText(address) + "\tValue: " + hexValueText(value) + '\t' + description +
                "\r\n";
    };

    std::uint32_t address = firstSlaveRegister;
    for (std::uint32_t slave = 1; slave <= biss_api::maxSlaves; ++slave) {
        for (const char* description : slaveRegisters) {
            addLine(address++, "SL" + std::to_string(slave) + " / " + description);
        }
    }
    for (const auto& [first, last, description] : commonRegisters) {
        for (address = first; address <= last; ++address) addLine(address, description);
    }
    return text;
}

}  // namespace rivo::BISS_Dll
