// Orders of documented calls after which the handle once took the image, or a write it could not confirm,
// for what a chip holds. Each read must give exactly what the chip sends, or fail and write nothing.

#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::Bench;
using support::expectReadsRightOrNone;
using support::sentBy;
using support::TpzHost;
using support::untouched;

constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int frameFormat = 0;
constexpr int protocolRegister = 2;
constexpr int frameOptions = 3;
constexpr int ssiBit = 0x40;
/// BiSS C, an 8-bit extension and 5 position bits: as long as the 13 bits of the default, with the same CRC.
constexpr int fiveAndExtension = 0x80 | 0x20 | 31;

/// A call that writes the chip, under the name of the export that does it.
struct NamedWrite {
    const char* name;
    int (*write)(const TpzHost&);
};

int setPosition(const TpzHost& host, int position) {
    return TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
}

int selectBank(const TpzHost& host, int bank) {
    int count = 1;
    return TPZ_WriteRegister(host, bankSelect, &count, &bank);
}

class RecordCases : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, RecordCases, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

/// Cases that change a chip's protocol, or try to, on both behaviours of a chip outside BiSS C.
class RecordCasesOfProtocols : public testing::TestWithParam<support::AdapterAndBehaviour> {
protected:
    AdapterKind kind() const { return std::get<0>(GetParam()); }
    bool answers() const { return std::get<1>(GetParam()); }
};
INSTANTIATE_TEST_SUITE_P(, RecordCasesOfProtocols, support::adaptersAndBehaviours(),
                         support::interfaceAndBehaviourName);

// The registers sent keep BiSS C, so the write changes no protocol, whatever the image said before.
TEST_P(RecordCasesOfProtocols, AWriteThatKeepsBissCIsNoChangeOfProtocol) {
    const NamedWrite cases[] = {
        {"SetRegister",
         [](const TpzHost& host) {
             TPZ_SetRegister(host, protocolRegister, host.imageRegister(protocolRegister) | ssiBit,
                             TPZ_MODE_IMAGE);
             return TPZ_SetRegister(host, frameFormat, 0xBF, TPZ_MODE_WRITE);
         }},
        {"SetParam",
         [](const TpzHost& host) {
             TPZ_SetParam(host, TPZ_PARAM_EXTENSION, 1, TPZ_MODE_IMAGE);
             TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
             return TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 31, TPZ_MODE_WRITE);
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Bench bench{kind(), TpzFormat{}};
        auto& chip = bench.tpz();
        chip.answersOutsideBissC = answers();
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

        const int result = each.write(host);
        EXPECT_NE(result, TPZ_SWITCH_FAILED);
        ASSERT_EQ(chip.registers[frameFormat], 0xBF);
        if (result == TPZ_OK) {
            EXPECT_EQ(host.imageRegister(frameFormat), 0xBF);
        }
        expectReadsRightOrNone(bench, host, 0);
    }
}

// A chip in SSI whose image has been edited back to BiSS C: the write keeps SSI, and no CRC would show a
// frame cut as BiSS C.
TEST_P(RecordCasesOfProtocols, AWriteThatKeepsSsiIsNoChangeOfProtocol) {
    const Bench bench{kind(), TpzFormat{}};
    auto& chip = bench.tpz();
    chip.answersOutsideBissC = answers();
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    ASSERT_EQ(chip.format().ssi, true);

    TPZ_SetParam(host, TPZ_PARAM_SSI, 0, TPZ_MODE_IMAGE);
    EXPECT_EQ(TPZ_SetRegister(host, frameFormat, fiveAndExtension, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(chip.registers[frameFormat], fiveAndExtension);
    EXPECT_EQ(chip.format().ssi, true);
    expectReadsRightOrNone(bench, host, 0);
    EXPECT_EQ(host.readSens(), sentBy(chip));
}

TEST_P(RecordCases, AReadOfTheParametersThatFailsAtTheBankSelectionFindsNoChain) {
    const Bench bench{GetParam(), TpzFormat{}};
    auto& registers = bench.tpz().registers;
    registers.bank(1)[frameFormat] = fiveAndExtension;
    registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
    const TpzHost host{bench};
    ASSERT_EQ(selectBank(host, 1), TPZ_OK);
    registers.refused = {bankSelect};

    EXPECT_NE(TPZ_ReadParams(host), TPZ_OK);
    expectReadsRightOrNone(bench, host, 0);
}

// The chip at position 1 runs SSI or BiSS B afterwards; position 0 is read throughout.
TEST_P(RecordCasesOfProtocols, AChipOfAChainLeavesBissCAndComesBack) {
    const struct {
        const char* name;
        unsigned id, value;
    } cases[] = {{"SSI", TPZ_PARAM_SSI, 1}, {"BiSS B", TPZ_PARAM_BISS_C, 0}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Bench bench{kind(), TpzFormat{}, TpzFormat{}};
        bench.tpz(1).answersOutsideBissC = answers();
        const TpzHost host{bench};
        ASSERT_EQ(setPosition(host, 1), TPZ_OK);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

        // The chip takes the switch and shows it, if it answers at all.
        EXPECT_NE(TPZ_SetParam(host, each.id, each.value, TPZ_MODE_WRITE), TPZ_SWITCH_FAILED);
        ASSERT_NE(bench.tpz(1).protocol(), sim::Protocol::bissC);
        ASSERT_EQ(setPosition(host, 0), TPZ_OK);
        expectReadsRightOrNone(bench, host, 0);
        TPZ_ReadParams(host);
        expectReadsRightOrNone(bench, host, 0, 100);

        ASSERT_EQ(setPosition(host, 1), TPZ_OK);
        int wasSsi = untouched;
        int wasBissC = untouched;
        if (TPZ_SwitchToBiss(host, &wasSsi, &wasBissC) == TPZ_OK) {
            EXPECT_EQ(bench.tpz(1).protocol(), sim::Protocol::bissC);
        }
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(host.readSens(), sentBy(bench.tpz(1)));
    }
}

TEST_P(RecordCases, AChipThatStaysInAnotherBankIsNotReadAsItsConfiguration) {
    const Bench bench{GetParam(), TpzFormat{}};
    auto& registers = bench.tpz().registers;
    registers.bank(1)[frameFormat] = fiveAndExtension;
    registers.bank(1)[frameOptions] = registers.bank(0)[frameOptions];
    registers[bankSelect] = 1;
    registers.stuck = {bankSelect};
    const TpzHost host{bench};

    if (TPZ_ReadParams(host) == TPZ_OK) {
        EXPECT_EQ(host.imageRegister(frameFormat), registers.bank(0)[frameFormat]);
    }
    expectReadsRightOrNone(bench, host, 0);
}

TEST_P(RecordCasesOfProtocols, ABissBChipThatRefusesItsStatusFormKeepsIt) {
    // With a 12-bit extension the CRC is the same with either status form: only the status bits would differ.
    const Bench bench{kind(), TpzFormat{.extensionCode = 2, .bissC = false, .safeguarded = true}};
    auto& chip = bench.tpz();
    chip.answersOutsideBissC = answers();
    const TpzHost host{bench};
    // A chip that is silent outside BiSS C is not found, and so not read.
    ASSERT_EQ(TPZ_ReadParams(host) == TPZ_OK, answers());
    chip.registers.refused = {frameOptions};

    // Where nothing can answer, a write that does not verify is taken for done, refused or not.
    if (TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 0, TPZ_MODE_WRITE) == TPZ_OK && answers()) {
        EXPECT_FALSE(chip.format().safeguarded);
    }
    ASSERT_TRUE(chip.format().safeguarded);
    if (answers()) expectReadsRightOrNone(bench, host, 0);

    EXPECT_NE(TPZ_SetRegister(host, frameOptions, 0xC0, TPZ_MODE_VERIFY), TPZ_OK);
    expectReadsRightOrNone(bench, host, 0);
}

// The middle chip runs SSI and does not answer control communication there.
TEST_P(RecordCases, AChainIsNotCutShortAtAChipThatDoesNotAnswer) {
    const Bench bench{GetParam(), TpzFormat{}, TpzFormat{.ssi = true}, TpzFormat{}};
    const TpzHost host{bench};
    TPZ_ReadParams(host);
    expectReadsRightOrNone(bench, host, 0, 200);
}

// A host that probes the length of its chain.
TEST_P(RecordCases, DetectionAtAPositionBeyondTheChainKeepsWhatItFoundBefore) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    EXPECT_NE(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    bench.tpz().moveTo(0x1A5B);
    EXPECT_EQ(host.readSens(), sentBy(bench.tpz()));
}

// The chip at position 1 confirms the write of register 0 but keeps it, so its frame is as it was.
TEST_P(RecordCasesOfProtocols, AFailedSwitchAtOnePositionLeavesTheOtherReadable) {
    const Bench bench{kind(), TpzFormat{}, TpzFormat{}};
    bench.tpz(1).answersOutsideBissC = answers();
    const TpzHost host{bench};
    for (const int position : {0, 1}) {
        ASSERT_EQ(setPosition(host, position), TPZ_OK);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    }
    bench.tpz(1).registers.stuck = {frameFormat};
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE), TPZ_SWITCH_FAILED);
    EXPECT_EQ(bench.tpz(1).protocol(), sim::Protocol::bissC);

    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    bench.tpz(0).moveTo(0x1A5B);
    EXPECT_EQ(host.readSens(), sentBy(bench.tpz(0)));
}

// The host has another bank selected; the write must reach the configuration or fail.
TEST_P(RecordCases, AConfigurationRegisterWrittenWhileAnotherBankIsSelected) {
    constexpr int tenBitCode = 6;
    const NamedWrite cases[] = {
        {"SetRegister",
         [](const TpzHost& host) {
             return TPZ_SetRegister(host, frameFormat, (host.imageRegister(frameFormat) & ~0x1F) | tenBitCode,
                                    TPZ_MODE_WRITE);
         }},
        {"SetParam", [](const TpzHost& host) { return TPZ_SetParam(host, 0, tenBitCode, TPZ_MODE_WRITE); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Bench bench{GetParam(), TpzFormat{}};
        auto& registers = bench.tpz().registers;
        for (int address = 0; address < sim::SlaveRegisters::bankSize; ++address) {
            registers.bank(1)[address] = static_cast<std::uint8_t>(0xA5 ^ address);
        }
        const auto otherBank = registers.bank(1);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(selectBank(host, 1), TPZ_OK);

        if (each.write(host) == TPZ_OK) {
            EXPECT_EQ(bench.tpz().format().lengthCode, tenBitCode);
        }
        EXPECT_EQ(registers.bank(1), otherBank);
        expectReadsRightOrNone(bench, host, 0);
    }
}

// Another host left bank 1 selected: nothing that this handle knows tells that bank 0 is in view.
TEST_P(RecordCases, ABankLeftSelectedByAnotherHandleIsNotTakenForTheConfiguration) {
    const Bench bench{GetParam(), TpzFormat{}};
    auto& registers = bench.tpz().registers;
    {
        const TpzHost other{bench};
        ASSERT_EQ(selectBank(other, 1), TPZ_OK);
    }
    const TpzHost host{bench};
    EXPECT_EQ(TPZ_SetRegister(host, frameFormat, fiveAndExtension, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(registers.bank(0)[frameFormat], fiveAndExtension);
    EXPECT_EQ(registers[bankSelect], 0) << "a bank that nothing told is no host's";
    const support::TempDir folder;
    ASSERT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
    expectReadsRightOrNone(bench, host, 0);
}

// A refused write gives no success, even where the register already held the value.
TEST_P(RecordCases, AVerifiedWriteThatIsRefusedFails) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    bench.tpz().registers.readOnly = {frameFormat};
    EXPECT_NE(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, host.param(TPZ_PARAM_RESOLUTION), TPZ_MODE_VERIFY),
              TPZ_OK);
    EXPECT_NE(TPZ_SetRegister(host, frameFormat, host.imageRegister(frameFormat), TPZ_MODE_VERIFY), TPZ_OK);
}

// The switch's writes do not reach the chip in SSI, which then cannot show how it runs.
TEST_P(RecordCases, ASwitchToBissThatFailsLeavesNoFrameToCut) {
    const Bench bench{GetParam(), TpzFormat{}};
    auto& chip = bench.tpz();
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    chip.registers.readOnly = {protocolRegister};
    int wasSsi = untouched;
    int wasBissC = untouched;
    EXPECT_NE(TPZ_SwitchToBiss(host, &wasSsi, &wasBissC), TPZ_OK);
    chip.registers.readOnly = {};
    expectReadsRightOrNone(bench, host, 0, 200);
}

}  // namespace
