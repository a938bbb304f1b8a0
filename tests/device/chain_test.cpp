// What a handle knows of the chips on its line must go with the chip that it was learnt from: another chain
// position or another adapter serves another chip.

#include <gmock/gmock.h>

#include <array>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::SensorValues;
using support::TpzHost;
using support::untouched;

constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int frameFormat = 0;
constexpr int frameOptions = 3;

// Frames of the same length and CRC, cut differently: 13 position bits, or 5 and an 8-bit extension.
constexpr TpzFormat thirteenBits{};
constexpr TpzFormat fiveAndExtension{.lengthCode = 31, .extensionCode = 1};

constexpr int position = 0x1A5B;
constexpr int extension = 0xC3;
constexpr SensorValues thirteenBitsValues{untouched, position, 2, untouched};
constexpr SensorValues fiveAndExtensionValues{extension, position & 0x1F, 2, untouched};

void place(sim::TpzSensor& sensor) {
    sensor.moveTo(position);
    sensor.extension = extension;
    sensor.status = 0b10;
}

/// Reads one cycle, which must fail without writing anything.
void expectNoValue(const TpzHost& host, int result) {
    EXPECT_EQ(host.tryReadSens(), std::pair(result, support::noValues));
}

std::array<int, TPZ_REGISTER_COUNT> image(const TpzHost& host) {
    std::array<int, TPZ_REGISTER_COUNT> registers{};
    for (int address = 0; address < TPZ_REGISTER_COUNT; ++address)
        registers[address] = host.imageRegister(address);
    return registers;
}

class Chain : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, Chain, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(Chain, EachPositionIsCutAsItsChipWasFoundWithoutReadingItsParameters) {
    const support::Bench bench{GetParam(), thirteenBits, fiveAndExtension, thirteenBits};
    for (int chip = 0; chip < 3; ++chip) place(bench.tpz(chip));
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

    const SensorValues expected[] = {thirteenBitsValues, fiveAndExtensionValues, thirteenBitsValues};
    for (const int chainPosition : {1, 2, 0, 1}) {
        SCOPED_TRACE(chainPosition);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, chainPosition), TPZ_OK);
        EXPECT_EQ(host.readSens(), expected[chainPosition]);
    }
}

// Detection reads registers 0 and 3 only: once the host has written a chip, what else it holds counts.
TEST_P(Chain, APositionWhoseFrameTheHandleCannotKnowIsNotRead) {
    for (const bool answers : support::chipBehaviours) {
        SCOPED_TRACE(support::behaviourName(answers));
        const support::Bench bench{GetParam(), thirteenBits, TpzFormat{.gray = true}};
        for (int chip = 0; chip < 2; ++chip) place(bench.tpz(chip));
        bench.tpz(1).answersOutsideBissC = answers;
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
        ASSERT_EQ(host.readSens(), thirteenBitsValues);

        // The image is that of the first chip, which sends no Gray code.
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
        expectNoValue(host, TPZ_COMM_FAILED);
    }
}

TEST_P(Chain, NothingOfAChipCountsOnceTheAdapterIsSelectedAgain) {
    const support::Bench bench{GetParam(), thirteenBits};
    // Another adapter, with a chip of another format.
    const AdapterKind otherKind = GetParam() == AdapterKind::kv2u ? AdapterKind::kv3u : AdapterKind::kv2u;
    auto& other = bench.world().plug(otherKind);
    place(bench.tpz());
    place(other.line().add<sim::TpzSensor>(fiveAndExtension));
    const unsigned type = support::interfaceOf(GetParam());
    const unsigned otherType = support::interfaceOf(otherKind);

    const struct {
        const char* name;
        std::function<void(const TpzHost&)> select;
        SensorValues expected;
    } cases[] = {
        {"another adapter",
         [&](const TpzHost& host) { EXPECT_EQ(TPZ_SetInterface(host, otherType, ""), TPZ_OK); },
         fiveAndExtensionValues},
        {"the same adapter",
         [&](const TpzHost& host) {
             EXPECT_EQ(TPZ_SetInterface(host, TPZ_INTERFACE_NONE, ""), TPZ_OK);
             EXPECT_EQ(TPZ_SetInterface(host, type, ""), TPZ_OK);
         },
         thirteenBitsValues},
        {"after a selection that failed",
         [&](const TpzHost& host) {
             other.unplug();
             EXPECT_NE(TPZ_SetInterface(host, otherType, ""), TPZ_OK);
             other.replug();
             EXPECT_EQ(TPZ_SetInterface(host, type, ""), TPZ_OK);
         },
         thirteenBitsValues},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(host.readSens(), thirteenBitsValues);

        each.select(host);
        ASSERT_EQ(TPZ_Initialize(host), TPZ_OK);
        expectNoValue(host, TPZ_COMM_FAILED);
        // A dump takes it that there is one sensor, but the image is still that of the chip read before.
        const support::TempDir folder;
        ASSERT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
        expectNoValue(host, TPZ_COMM_FAILED);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(host.readSens(), each.expected);
    }
}

TEST_P(Chain, AChipThatRefusesARegisterOfDetectionLeavesTheChainUnknown) {
    const struct {
        const char* name;
        int chip, address;
    } cases[] = {
        {"register 0 of the next chip", 1, frameFormat},
        {"register 3 of the next chip", 1, frameOptions},
        {"register 3 of this chip", 0, frameOptions},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Chips of one format, whose frames no CRC tells apart.
        const support::Bench bench{GetParam(), thirteenBits, thirteenBits, thirteenBits};
        for (int chip = 0; chip < 3; ++chip) bench.tpz(chip).moveTo(100 * (chip + 1));
        const TpzHost host{bench};
        bench.tpz(each.chip).registers.refused = {each.address};
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_REGISTER_COMM_FAILED);
        expectNoValue(host, TPZ_COMM_FAILED);

        bench.tpz(each.chip).registers.refused = {};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(host.position(), 100);
    }
}

// Detection reads registers 0 and 3 in whichever bank a chip shows. Here the second chip shows bank 1, whose
// frame format has the same length and CRC as its configuration's, and the handle does not know it.
TEST_P(Chain, APositionThatShowsAnotherBankIsNotCutByIt) {
    const auto selectBank1AtPosition1 = [](const TpzHost& host) {
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
        int count = 1;
        int bank = 1;
        ASSERT_EQ(TPZ_WriteRegister(host, bankSelect, &count, &bank), TPZ_OK);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 0), TPZ_OK);
    };
    for (const bool byAnotherHandle : {true, false}) {
        SCOPED_TRACE(byAnotherHandle ? "selected by a handle closed since"
                                     : "selected before the adapter was selected again");
        const support::Bench bench{GetParam(), thirteenBits, thirteenBits};
        for (int chip = 0; chip < 2; ++chip) place(bench.tpz(chip));
        auto& registers = bench.tpz(1).registers;
        registers.bank(1)[frameFormat] = 0x80 | 0x20 | fiveAndExtension.lengthCode;
        registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
        if (byAnotherHandle) selectBank1AtPosition1(TpzHost{bench});
        const TpzHost host{bench};
        if (!byAnotherHandle) {
            selectBank1AtPosition1(host);
            ASSERT_EQ(TPZ_SetInterface(host, support::interfaceOf(GetParam()), ""), TPZ_OK);
            ASSERT_EQ(TPZ_Initialize(host), TPZ_OK);
        }

        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
        support::expectValuesOrNone(host, thirteenBitsValues);
    }
}

// The second chip, whose frame comes first, shows bank 1, whose frame format is shorter than its
// configuration's: cut by it, the first chip's frame passes its CRC every so often.
TEST_P(Chain, APositionAfterOneThatShowsAnotherBankIsNotCutByIt) {
    const support::Bench bench{GetParam(), thirteenBits, thirteenBits};
    auto& registers = bench.tpz(1).registers;
    registers.bank(1)[frameFormat] = 0x80 | 12;
    registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
    registers[bankSelect] = 1;
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    for (int step = 0; step < 50; ++step) {
        SCOPED_TRACE(step);
        bench.tpz(0).moveTo((step * 611) & 0x1FFF);
        bench.tpz(1).moveTo((step * 97) & 0x1FFF);
        expectNoValue(host, TPZ_COMM_FAILED);
    }

    // Read at its position, the second chip shows its configuration.
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 0), TPZ_OK);
    place(bench.tpz(0));
    EXPECT_EQ(host.readSens(), thirteenBitsValues);
}

// Selecting bank 0 does not make the copies that detection read in bank 1 those of the configuration.
TEST_P(Chain, CopiesReadInAnotherBankDoNotCountOnceBank0IsSelected) {
    const support::Bench bench{GetParam(), thirteenBits, thirteenBits};
    for (int chip = 0; chip < 2; ++chip) place(bench.tpz(chip));
    auto& registers = bench.tpz(1).registers;
    registers.bank(1)[frameFormat] = 0x80 | 0x20 | fiveAndExtension.lengthCode;
    registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
    registers[bankSelect] = 1;
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
    int count = 1;
    int bank = 0;
    ASSERT_EQ(TPZ_WriteRegister(host, bankSelect, &count, &bank), TPZ_OK);
    support::expectValuesOrNone(host, thirteenBitsValues);
}

// Bank 1 holds a frame format of the same length and CRC as the configuration's.
TEST_P(Chain, AReadOfTheParametersInAnotherBankFails) {
    const support::Bench bench{GetParam(), thirteenBits};
    auto& registers = bench.tpz().registers;
    place(bench.tpz());
    registers.bank(1)[frameFormat] = 0x80 | 0x20 | fiveAndExtension.lengthCode;
    registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

    int count = 1;
    int bank = 1;
    ASSERT_EQ(TPZ_WriteRegister(host, bankSelect, &count, &bank), TPZ_OK);
    registers.refused = {bankSelect};
    const auto before = image(host);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_REGISTER_COMM_FAILED);
        EXPECT_EQ(image(host), before);
        EXPECT_EQ(host.readSens(), thirteenBitsValues);
    }
}

}  // namespace

namespace {

/// Reads position 0 of a chain of two while both sensors move: each read gives its position or fails.
void expectPosition0RightOrNone(const support::Bench& bench, const TpzHost& host, int steps) {
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 0), TPZ_OK);
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const int position0 = (step * 611) & 0x1FFF;
        bench.tpz(0).moveTo(position0);
        bench.tpz(1).moveTo((step * 97) & 0x1FFF);
        const auto [result, values] = host.tryReadSens();
        EXPECT_EQ(values[TPZ_SENS_POSITION], result == TPZ_OK ? position0 : untouched);
    }
}

// A chip that sends before this one and runs SSI, or may have changed its frame, shifts this one's frame by
// an amount that nothing tells; now and then both frames pass their CRCs.
TEST_P(Chain, APositionAfterOneWhoseFrameMayHaveChangedIsNotRead) {
    for (const bool answers : support::chipBehaviours) {
        SCOPED_TRACE("switched to SSI, " + support::behaviourName(answers));
        const support::Bench bench{GetParam(), thirteenBits, thirteenBits};
        bench.tpz(1).answersOutsideBissC = answers;
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
        expectPosition0RightOrNone(bench, host, 500);
    }
    // Each write of a longer position fails in turn; the chip may then have taken it or not.
    constexpr TpzFormat fourBits{.lengthCode = 12};
    for (std::size_t passing = 0;; ++passing) {
        SCOPED_TRACE(testing::Message() << "a write that failed after " << passing << " writes");
        const support::Bench bench{GetParam(), thirteenBits, fourBits};
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
        auto& errors = bench.stream().writeErrors;
        errors.assign(passing, 0);
        errors.push_back(1);
        const auto result = TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, thirteenBits.lengthCode, TPZ_MODE_WRITE);
        const bool passed = !errors.empty();
        errors.clear();
        if (passed) {
            ASSERT_EQ(result, TPZ_OK);
            break;
        }
        if (bench.tpz(1).format().lengthCode == thirteenBits.lengthCode) {
            expectPosition0RightOrNone(bench, host, 200);
        }

        // Detection reads its registers 0 and 3 again.
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 0), TPZ_OK);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        place(bench.tpz(0));
        EXPECT_EQ(host.readSens(), thirteenBitsValues);
    }
}

// What the handle read of a chip stays known when detection at another position finds it in BiSS C, so that
// the chip's frame is still known while the host has another bank selected there.
TEST_P(Chain, AChipReadBeforeStaysReadableAfterDetectionFromAnotherPosition) {
    const support::Bench bench{GetParam(), thirteenBits, thirteenBits};
    for (int chip = 0; chip < 2; ++chip) place(bench.tpz(chip));
    const TpzHost host{bench};
    for (const int chainPosition : {1, 0}) {
        ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, chainPosition), TPZ_OK);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    }
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1), TPZ_OK);
    int count = 1;
    int bank = 1;
    ASSERT_EQ(TPZ_WriteRegister(host, bankSelect, &count, &bank), TPZ_OK);
    EXPECT_EQ(host.readSens(), thirteenBitsValues);
}

}  // namespace
