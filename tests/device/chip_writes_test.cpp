#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include "tests/support/tpz_host.h"

// Writes of the image to a chip whose host has selected another bank, and writes whose read-back fails.
namespace {

using sim::AdapterKind;
using support::SensorValues;
using support::TpzHost;
using support::untouched;

constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int otherBank = 1;
constexpr unsigned tenBitCode = 6;
constexpr int position = 0x1A5B;

/// A BiSS C chip whose parameters have been read, with a bank beside the configuration's that holds bytes
/// of its own.
class ChipWrites : public testing::TestWithParam<AdapterKind> {
protected:
    void SetUp() override {
        bench.tpz().moveTo(position);
        for (int address = 0; address < sim::SlaveRegisters::bankSize; ++address) {
            chip.bank(otherBank)[address] = static_cast<std::uint8_t>(0xA5 ^ address);
        }
        otherBankBytes = chip.bank(otherBank);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    }

    int selectBank(int bank) const {
        int count = 1;
        return TPZ_WriteRegister(host, bankSelect, &count, &bank);
    }

    /// Register 0 of the bank that the chip shows, as the host reads it.
    int shownRegister0() const {
        int count = 1;
        int value = untouched;
        EXPECT_EQ(TPZ_ReadRegister(host, 0, &count, &value), TPZ_OK);
        return value;
    }

    /// The position as the chip sends it, cut to its current length.
    SensorValues chipsValues() const {
        const int bits = bench.tpz().format().positionBits();
        return {untouched, position & ((1 << bits) - 1), 3, untouched};
    }

    /// Reads must give the chip's values or fail.
    void expectChipsValuesOrNone() const { support::expectValuesOrNone(host, chipsValues()); }

    support::Bench bench{GetParam(), sim::TpzFormat{}};
    sim::SlaveRegisters& chip = bench.tpz().registers;
    TpzHost host{bench};
    sim::SlaveRegisters::Bank otherBankBytes{};
};
INSTANTIATE_TEST_SUITE_P(, ChipWrites, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

int setResolution(const TpzHost& host, unsigned mode) {
    return TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, tenBitCode, mode);
}

int setRegisterZero(const TpzHost& host, unsigned mode) {
    const int format = (host.imageRegister(0) & ~0x1F) | static_cast<int>(tenBitCode);
    return TPZ_SetRegister(host, 0, format, mode);
}

int writeParams(const TpzHost& host, int verify) {
    std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
    EXPECT_EQ(setResolution(host, TPZ_MODE_IMAGE), TPZ_OK);
    return TPZ_WriteParams(host, verify, results.data());
}

const struct ImageWrite {
    const char* name;
    std::function<int(const TpzHost&)> call;
    /// Whether the call stores the configuration rather than changing it.
    bool stores = false;
} imageWrites[] = {
    {"SetParam", [](const TpzHost& host) { return setResolution(host, TPZ_MODE_WRITE); }},
    {"SetParam verified", [](const TpzHost& host) { return setResolution(host, TPZ_MODE_VERIFY); }},
    {"SetRegister", [](const TpzHost& host) { return setRegisterZero(host, TPZ_MODE_WRITE); }},
    {"SetRegister verified", [](const TpzHost& host) { return setRegisterZero(host, TPZ_MODE_VERIFY); }},
    {"WriteParams", [](const TpzHost& host) { return writeParams(host, 0); }},
    {"WriteParams verified", [](const TpzHost& host) { return writeParams(host, 1); }},
    {"WriteEeprom",
     [](const TpzHost& host) {
         EXPECT_EQ(setResolution(host, TPZ_MODE_IMAGE), TPZ_OK);
         return TPZ_WriteEeprom(host);
     },
     true},
};

TEST_P(ChipWrites, ReachTheConfigurationWhileTheHostHasAnotherBankSelected) {
    for (const auto& each : imageWrites) {
        SCOPED_TRACE(each.name);
        chip.bank(otherBank) = otherBankBytes;
        ASSERT_EQ(selectBank(otherBank), TPZ_OK);

        EXPECT_EQ(each.call(host), TPZ_OK);
        const auto& configuration = chip.bank(0);
        const int written = each.stores ? sim::TpzSensor::storedCopy : 0;
        EXPECT_EQ(configuration[written] & 0x1F, static_cast<int>(tenBitCode));
        EXPECT_EQ(chip.bank(otherBank), otherBankBytes);
        // The host's own accesses still go to the bank that it selected.
        EXPECT_EQ(chip[bankSelect], otherBank);
        EXPECT_EQ(shownRegister0(), otherBankBytes[0]);
        EXPECT_EQ(host.readSens(), chipsValues());

        // Back to the chip's first format for the next case.
        ASSERT_EQ(selectBank(0), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 3, TPZ_MODE_WRITE), TPZ_OK);
        bench.tpz().configure(sim::TpzFormat{});
    }
}

TEST_P(ChipWrites, LeaveTheConfigurationsBankSelectedWhenTheHostsSelectionFailed) {
    bench.stream().writeErrors = {1};
    ASSERT_NE(selectBank(otherBank), TPZ_OK);

    EXPECT_EQ(setResolution(host, TPZ_MODE_VERIFY), TPZ_OK);
    EXPECT_EQ(bench.tpz().format().lengthCode, tenBitCode);
    EXPECT_EQ(chip[bankSelect], 0);
    EXPECT_EQ(chip.bank(otherBank), otherBankBytes);
    EXPECT_EQ(host.readSens(), chipsValues());
}

TEST_P(ChipWrites, FailWhenABankCannotBeSelected) {
    const struct {
        const char* name;
        /// The number of writes that the chip takes before it refuses the bank register.
        std::size_t writesBefore;
        bool reachesChip;
    } cases[] = {{"the configuration's", 0, false}, {"the host's again", 2, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        bench.tpz().configure(sim::TpzFormat{});
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(selectBank(otherBank), TPZ_OK);
        chip.writes.clear();
        bench.tpz().beforeFrame = [this, writes = each.writesBefore](sim::Sensor&) {
            if (chip.writes.size() == writes) chip.refused = {bankSelect};
        };

        EXPECT_EQ(setResolution(host, TPZ_MODE_WRITE), TPZ_REGISTER_COMM_FAILED);
        bench.tpz().beforeFrame = nullptr;
        chip.refused = {};
        EXPECT_EQ(chip.bank(otherBank), otherBankBytes);
        const unsigned expectedCode = each.reachesChip ? tenBitCode : 3;
        EXPECT_EQ(bench.tpz().format().lengthCode, expectedCode);
        // The image keeps what reached the chip.
        EXPECT_EQ(host.param(TPZ_PARAM_RESOLUTION), expectedCode);
        expectChipsValuesOrNone();
    }
}

// A write that the chip acknowledged has reached it, even when reading it back fails.
TEST_P(ChipWrites, KeepAValueInTheImageWhoseReadBackFailed) {
    const struct {
        const char* name;
        void (*spoil)(sim::SlaveRegisters&, int address);
        int result;
    } readFailures[] = {
        {"refused", [](sim::SlaveRegisters& chip, int address) { chip.refused = {address}; },
         TPZ_REGISTER_COMM_FAILED},
        {"bad CRC", [](sim::SlaveRegisters& chip, int address) { chip.badCrc = {address}; }, TPZ_COMM_FAILED},
    };
    for (const auto& failure : readFailures) {
        SCOPED_TRACE(failure.name);
        bench.tpz().configure(sim::TpzFormat{});
        chip[4] = chip[5] = 0;
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

        // The last register of parameter 17 is 5; register 0 carries the resolution and the extension.
        for (const auto& [id, value, lastRegister] :
             {std::tuple{17U, 0x7F01U, 5}, std::tuple{unsigned{TPZ_PARAM_RESOLUTION}, tenBitCode, 0}}) {
            SCOPED_TRACE(id);
            chip.writes.clear();
            bench.tpz().beforeFrame = [&, lastRegister = lastRegister](sim::Sensor&) {
                const bool written = std::ranges::any_of(chip.writes, [&](const sim::RegisterWrite& write) {
                    return write.address == lastRegister;
                });
                if (written) failure.spoil(chip, lastRegister);
            };
            EXPECT_EQ(TPZ_SetParam(host, id, value, TPZ_MODE_VERIFY), failure.result);
            bench.tpz().beforeFrame = nullptr;
            chip.refused = {};
            chip.badCrc = {};
            EXPECT_EQ(host.param(id), value);
        }

        // Another field of register 0 leaves the resolution as the chip has it.
        EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_EXTENSION, 1, TPZ_MODE_WRITE), TPZ_OK);
        EXPECT_EQ(bench.tpz().format().lengthCode, tenBitCode);
        EXPECT_EQ(bench.tpz().format().extensionCode, 1);
        EXPECT_EQ(chip[4], 0x01);
        EXPECT_EQ(chip[5] & 0x7F, 0x7F);
        const auto values = host.readSens();
        EXPECT_EQ(values[TPZ_SENS_POSITION], chipsValues()[TPZ_SENS_POSITION]);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_EXTENSION, 0, TPZ_MODE_WRITE), TPZ_OK);
    }
}

}  // namespace
