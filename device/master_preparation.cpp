/*
 * Brings a BiSS master's registers to a known state through its handle and checks whether it
 * responds at all. Everything rests on one write-and-read-back helper, whose result serves as the
 * presence test for the master and for each slave slot. Preparation clears the register access
 * fields for every master, then branches on the master's kind. No state is kept here; it all lives
 * in the device.
 */
#include "device/master_preparation.h"

#include <initializer_list>

#include "device/tpz_result.h"

namespace tpz {
namespace {

namespace master_reg {
constexpr std::uint32_t sensorDataBytes = 8;
constexpr std::uint32_t sensorDataUpperHalf = 0x40;
constexpr std::uint32_t slaveConfiguration = 0xC0;
constexpr std::uint32_t slaveConfigurationBytes = 4;
constexpr std::uint32_t accessFirst = 0xE0;
constexpr std::uint32_t accessAddress = 0xE2;
constexpr std::uint32_t accessCount = 0xE3;
constexpr std::uint32_t channelSelect = 0xE4;
constexpr std::uint32_t accessControl = 0xE5;
constexpr std::uint32_t monitorControl = 0xE9;
constexpr std::uint32_t slaveTypes = 0xEF;
constexpr std::uint32_t instruction = 0xF4;
constexpr std::uint32_t interfaceControl = 0xF5;
}  // namespace master_reg

constexpr std::uint32_t testPattern = 0x11;
constexpr std::uint32_t bissCRegisterAccess = 0xC0;
constexpr std::uint32_t slavePresenceProbe = 0x80;
constexpr std::uint32_t switchBank = 0x20;

void clearSensorData(int bissHandle, std::uint32_t slave) {
    constexpr int bankCount = 2;
    testMasterRegister(bissHandle, master_reg::instruction, 0);
    for (int bank = 0; bank < bankCount; ++bank) {
        for (const std::uint32_t half : {0U, master_reg::sensorDataUpperHalf}) {
            // For slave 1 the two runs are 0x08 to 0x0F and 0x48 to 0x4F.
            const std::uint32_t first = half + slave * master_reg::sensorDataBytes;
            for (std::uint32_t i = 0; i < master_reg::sensorDataBytes; ++i) {
                testMasterRegister(bissHandle, first + i, 0);
            }
        }
        // Written after both passes, so twice in all: the first takes the loop to the other bank,
        // the second leads back.
        testMasterRegister(bissHandle, master_reg::instruction, switchBank);
    }
    testMasterRegister(bissHandle, master_reg::instruction, 0);
}

/// A master serves as many slaves as it has configuration registers that keep a value.
void clearEverySlave(int bissHandle) {
    for (std::uint32_t slave = 0; slave < biss_api::maxSlaves; ++slave) {
        const auto configuration =
            master_reg::slaveConfiguration + slave * master_reg::slaveConfigurationBytes;
        // A slot that does not keep the probe is skipped, and the search goes on with the next.
        // The probe overwrites the slot's configuration, hence the 0 written once its data is
        // cleared.
        if (!testMasterRegister(bissHandle, configuration, slavePresenceProbe)) continue;
        clearSensorData(bissHandle, slave);
        testMasterRegister(bissHandle, configuration, 0);
    }
}

}  // namespace

// The status of the write is ignored; only a successful read of the same value counts. A register
// that changes or drops bits by itself therefore gives false even where the write arrived.
bool testMasterRegister(int bissHandle, std::uint32_t address, std::uint32_t value) {
    BISS_WriteMasterRegister(bissHandle, address, value);
    std::uint32_t readBack = 0;
    return !failed(BISS_ReadMasterRegister(bissHandle, address, &readBack)) && readBack == value;
}

bool masterAnswers(int bissHandle) {
    std::uint32_t original = 0;
    // Read first, because the test below overwrites the register.
    BISS_ReadMasterRegister(bissHandle, master_reg::accessAddress, &original);
    if (!testMasterRegister(bissHandle, master_reg::accessAddress, testPattern)) return false;
    BISS_WriteMasterRegister(bissHandle, master_reg::accessAddress, original);
    return true;
}

void prepareMasterRegisters(int bissHandle, MasterVersion master) {
    // The end is exclusive: this clears 0xE0 to 0xE2, and 0xE3 follows separately.
    for (auto address = master_reg::accessFirst; address < master_reg::accessCount; ++address) {
        BISS_WriteMasterRegister(bissHandle, address, 0);
    }
    testMasterRegister(bissHandle, master_reg::accessCount, 0);
    BISS_WriteMasterRegister(bissHandle, master_reg::channelSelect, 0);
    BISS_WriteMasterRegister(bissHandle, master_reg::accessControl, bissCRegisterAccess);
    BISS_WriteMasterRegister(bissHandle, master_reg::monitorControl, 0);

    if (master.isBanked()) {
        clearEverySlave(bissHandle);
    } else if (master.isProgrammableLogic()) {
        BISS_WriteMasterRegister(bissHandle, master_reg::slaveTypes, 0);
        BISS_WriteMasterRegister(bissHandle, master_reg::interfaceControl, 0);
    }
}

}  // namespace tpz
