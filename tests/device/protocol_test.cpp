#include <gmock/gmock.h>

#include "tests/support/tpz_host.h"

namespace {

using sim::Protocol;
using sim::TpzFormat;

class ChipProtocol : public testing::TestWithParam<support::AdapterAndBehaviour> {
protected:
    ChipProtocol() { chip.answersOutsideBissC = std::get<1>(GetParam()); }

    /// The result, wasSsi and wasBissC.
    std::array<int, 3> switchToBiss() {
        std::array outcome{0, support::untouched, support::untouched};
        outcome[0] = TPZ_SwitchToBiss(host, &outcome[1], &outcome[2]);
        return outcome;
    }

    void expectImageStored() {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(chip.registers[16 + i], host.imageRegister(i)) << i;
        for (int i = 120; i < 128; ++i) EXPECT_EQ(chip.registers[i], host.imageRegister(i)) << i;
    }

    support::Bench bench{std::get<0>(GetParam()), TpzFormat{}};
    sim::TpzSensor& chip = bench.tpz();
    support::TpzHost host{bench};
};
INSTANTIATE_TEST_SUITE_P(, ChipProtocol, support::adaptersAndBehaviours(),
                         support::interfaceAndBehaviourName);

TEST_P(ChipProtocol, AStoredConfigurationSurvivesAPowerCycle) {
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    TPZ_SetParam(host, TPZ_PARAM_EXTENSION, 2, TPZ_MODE_IMAGE);
    TPZ_SetRegister(host, 6, 0x23, TPZ_MODE_IMAGE);
    chip.registers.writes.clear();
    ASSERT_EQ(TPZ_WriteEeprom(host), TPZ_OK);
    expectImageStored();
    ASSERT_EQ(chip.registers.writes.size(), 26U);
    EXPECT_EQ(chip.registers.writes.front(), (sim::RegisterWrite{6, 0x02}));
    EXPECT_EQ(chip.registers.writes.back(), (sim::RegisterWrite{6, 0x23}));

    // The chip sends as before until it loads what it has stored, which only reading it can show.
    chip.extension = 0xABC;
    EXPECT_EQ(host.readSens()[TPZ_SENS_EXTENSION], support::untouched);
    chip.powerCycle();
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_EQ(host.readSens()[TPZ_SENS_EXTENSION], 0xABC);
}

TEST_P(ChipProtocol, StoringFailsWithARegisterThatIsNotKept) {
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    TPZ_SetParam(host, 26, 1, TPZ_MODE_IMAGE);
    chip.registers.stuck = {16 + 9};
    EXPECT_EQ(TPZ_WriteEeprom(host), TPZ_VERIFY_FAILED);
    chip.registers.refused = {17};
    EXPECT_EQ(TPZ_WriteEeprom(host), TPZ_REGISTER_COMM_FAILED);
}

TEST_P(ChipProtocol, AStoredByteIsReadBackFiveTimesAtMost) {
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    auto& registers = chip.registers;
    for (const std::size_t failedReads : {4, 5}) {
        registers.reads.clear();
        registers.writes.clear();
        // The fault must begin after the chip has echoed the write.
        chip.beforeFrame = [&, framesSinceWrite = 0](sim::Sensor&) mutable {
            if (!registers.writes.empty()) ++framesSinceWrite;
            const bool busy = framesSinceWrite > 5 && registers.reads.size() < failedReads;
            registers.badCrc = busy ? std::set{16} : std::set<int>{};
        };
        EXPECT_EQ(TPZ_WriteEeprom(host) == 0, failedReads == 4);
    }
    chip.beforeFrame = nullptr;
}

TEST_P(ChipProtocol, AnSsiChipIsStoredInBissAndSwitchedBack) {
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    chip.moveTo(1234);
    for (const unsigned triple : {0, 1}) {
        SCOPED_TRACE(triple);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, triple, TPZ_MODE_WRITE), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_SSI_REGISTER_ACCESS);
        EXPECT_EQ(TPZ_WriteEeprom(host), TPZ_OK);
        expectImageStored();
        EXPECT_EQ(chip.protocol(), Protocol::ssi);
        EXPECT_EQ(host.position(), 1234);
    }
}

// The chip runs SSI, and the image has been edited back to BiSS C.
TEST_P(ChipProtocol, AnSsiChipIsStoredWithABissCImage) {
    ASSERT_EQ(TPZ_ReadParams(host), 0);
    chip.moveTo(1234);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), 0);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 0, TPZ_MODE_IMAGE), 0);
    EXPECT_EQ(TPZ_WriteEeprom(host), 0);
    expectImageStored();
    EXPECT_EQ(chip.protocol(), Protocol::bissC);
    EXPECT_EQ(host.position(), 1234);
    EXPECT_EQ(TPZ_ReadParams(host), 0);
}

TEST_P(ChipProtocol, AChangeOfProtocolIsWrittenButCannotBeVerified) {
    chip.moveTo(0x1A5B);
    for (const auto& [id, value, protocol] :
         {std::tuple{TPZ_PARAM_SSI, 1U, Protocol::ssi}, {TPZ_PARAM_BISS_C, 0U, Protocol::bissB}}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(TPZ_SetParam(host, id, value, TPZ_MODE_VERIFY), TPZ_SSI_REGISTER_ACCESS);
        EXPECT_EQ(chip.protocol(), protocol);
        // The chip has taken it, so the image keeps it and frames are read by it.
        EXPECT_EQ(host.param(id), value);
        EXPECT_EQ(host.position(), 0x1A5B);
        ASSERT_EQ(switchToBiss()[0], TPZ_OK);
    }
}

// Nothing can read a chip outside BiSS C back, and a chip may acknowledge what it does not take, so a
// verified write leaves the registers in doubt and the image gets the old value back; reads wait for a write
// that does not verify.
TEST_P(ChipProtocol, AParameterThatSsiCannotVerifyIsStillWrittenWhole) {
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    const unsigned old = host.param(17);
    EXPECT_EQ(TPZ_SetParam(host, 17, 0x1234, TPZ_MODE_VERIFY), TPZ_SSI_REGISTER_ACCESS);
    EXPECT_THAT(chip.registers.get(4, 2), testing::ElementsAre(0x34, 0x12));
    EXPECT_EQ(host.param(17), old);

    // Code 10 gives 6 bits of the position.
    chip.moveTo(0x1A5B);
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 10, TPZ_MODE_VERIFY), TPZ_SSI_REGISTER_ACCESS);
    EXPECT_EQ(chip.format().lengthCode, 10);
    EXPECT_EQ(host.param(TPZ_PARAM_RESOLUTION), 3U);
    EXPECT_EQ(host.tryReadSens().first, TPZ_COMM_FAILED);
    ASSERT_EQ(TPZ_SetParam(host, 17, 0x1234, TPZ_MODE_WRITE), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 10, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(host.param(TPZ_PARAM_RESOLUTION), 10U);
    EXPECT_EQ(host.position(), 0x1B);

    // A write that fails is no value that the chip could not show, but nothing tells whether it reached the
    // chip until it is written again.
    bench.stream().writeLimit = 0;
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 3, TPZ_MODE_VERIFY), TPZ_USB_FAILED);
    EXPECT_EQ(host.param(TPZ_PARAM_RESOLUTION), 10U);
    bench.stream().writeLimit = sim::unlimited;
    support::SensorValues values{};
    EXPECT_EQ(TPZ_ReadSens(host, values.data()), TPZ_COMM_FAILED);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 10, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(host.position(), 0x1B);
}

TEST_P(ChipProtocol, SwitchingKeepsTheStoredFormatAndTellsWhatTheChipWas) {
    const struct {
        TpzFormat format;
        std::array<int, 3> outcome;
    } cases[] = {
        {{.lengthCode = 5}, {0, 0, 1}},
        {{.lengthCode = 5, .bissC = false}, {0, 0, 0}},
        {{.lengthCode = 5, .ssi = true}, {0, 1, 1}},
        {{.lengthCode = 5, .bissC = false, .ssi = true, .safeguarded = true}, {0, 1, 0}},
    };
    chip.moveTo(0x7FF);
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        chip.configure(each.format);
        EXPECT_EQ(switchToBiss(), each.outcome);
        EXPECT_EQ(chip.protocol(), Protocol::bissC);
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(host.position(), 0x7FF);
    }
}

// A chip that does not answer in SSI gets its non-volatile format back; one that answers keeps its own.
TEST_P(ChipProtocol, SwitchingWritesNoFormatThatItCouldNotRead) {
    chip.configure({.ssi = true});
    chip.registers.refused = {16};
    if (chip.answersOutsideBissC) {
        EXPECT_EQ(switchToBiss(), (std::array<int, 3>{TPZ_OK, 1, 1}));
        EXPECT_EQ(chip.registers[0], 0x83);
    } else {
        EXPECT_EQ(switchToBiss(),
                  (std::array<int, 3>{TPZ_REGISTER_COMM_FAILED, support::untouched, support::untouched}));
        EXPECT_EQ(chip.registers[0], 0x86);
    }
    EXPECT_EQ(chip.protocol(), Protocol::bissC);
}

TEST_P(ChipProtocol, AChipWithoutAValidConfigurationGetsTheFallbackFormat) {
    chip.registers[16 + 15] ^= 1;
    chip.powerCycle();
    EXPECT_EQ(switchToBiss(), (std::array{18, 1, 0}));
    EXPECT_EQ(chip.registers[0], 0x86);
}

}  // namespace
