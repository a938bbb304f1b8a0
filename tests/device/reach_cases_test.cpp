// Orders of documented calls in which a chip was reached otherwise than as it runs, a refusal was taken for
// silence, a failed call kept what nothing confirmed, or detection forgot a chip that the handle knew. Each
// read must give exactly what the chip sends, or fail and write nothing.

#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

#include "simulator/world.h"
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
constexpr int ssiCoding = 5;
/// The check byte of registers 0 to 14.
constexpr int checkByte = 15;
constexpr int biss_cBit = 0x80;  // Register 0.
constexpr int ssiBit = 0x40;
/// Register 3: no status bits in SSI, the error and warning bits, and the bits written after the rest.
constexpr int noStatusBit = 0x40;
constexpr int statusFormBit = 0x80;
constexpr int writtenLastBit = 0x08;
/// 5 position bits and an 8-bit extension, and 13 bits with a 24-bit extension.
constexpr TpzFormat shortFrame{.lengthCode = 31, .extensionCode = 1, .compact = true, .safeguarded = true};
constexpr TpzFormat longFrame{.lengthCode = 3, .extensionCode = 3, .compact = true, .safeguarded = true};

int setPosition(const TpzHost& host, int position) {
    return TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
}

int writeRegister(const TpzHost& host, int address, int value) {
    int count = 1;
    return TPZ_WriteRegister(host, address, &count, &value);
}

int switchToBiss(const TpzHost& host) {
    int wasSsi = untouched;
    int wasBissC = untouched;
    return TPZ_SwitchToBiss(host, &wasSsi, &wasBissC);
}

/// How a chip outside BiSS C meets control communication: not at all, under BiSS C frames, or under any.
enum class Behaviour { silent, answersUnderBissCFrames, answersUnderAnyFrames };

void applyBehaviour(sim::TpzSensor& chip, Behaviour behaviour) {
    chip.answersOutsideBissC = behaviour != Behaviour::silent;
    chip.answersUnderAnyFrames = behaviour == Behaviour::answersUnderAnyFrames;
}

class ReachCases : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, ReachCases, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

using AdapterAndBehaviour = std::tuple<AdapterKind, Behaviour>;

class ReachCasesOfBehaviours : public testing::TestWithParam<AdapterAndBehaviour> {
protected:
    AdapterKind kind() const { return std::get<0>(GetParam()); }
    Behaviour behaviour() const { return std::get<1>(GetParam()); }
};

std::string adapterAndBehaviourName(const testing::TestParamInfo<AdapterAndBehaviour>& info) {
    constexpr std::array names{"Silent", "AnsweringUnderBissCFrames", "AnsweringUnderAnyFrames"};
    return support::interfaceName({std::get<0>(info.param), info.index}) +
           names.at(static_cast<std::size_t>(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(, ReachCasesOfBehaviours,
                         testing::Combine(testing::ValuesIn(support::tpzAdapters),
                                          testing::Values(Behaviour::silent,
                                                          Behaviour::answersUnderBissCFrames,
                                                          Behaviour::answersUnderAnyFrames)),
                         adapterAndBehaviourName);

// ---- The chain that was found ----

/// A chain of a short and a long frame, read at position 0; the chip behind stores nothing of its own.
struct TwoChips {
    explicit TwoChips(AdapterKind kind, Behaviour behaviour) : bench{kind, shortFrame, longFrame} {
        for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour);
        auto& behind = bench.tpz(1).registers;
        for (int address = sim::TpzSensor::storedCopy; address < 2 * sim::TpzSensor::storedCopy; ++address) {
            behind[static_cast<std::uint8_t>(address)] = 0;
        }
    }

    Bench bench;
};

TEST_P(ReachCasesOfBehaviours, AChipBehindThatLeavesBissCStaysInTheChain) {
    const TwoChips line{kind(), behaviour()};
    const auto& bench = line.bench;
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    ASSERT_EQ(writeRegister(host, protocolRegister, ssiBit), TPZ_OK);
    ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
    TPZ_ReadParams(host);
    switchToBiss(host);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    expectReadsRightOrNone(bench, host, 0);
}

// The chip behind answers nothing at the second detection, as one that has left BiSS C: it is still there,
// and sends a frame like the own one's once it answers again.
TEST_P(ReachCasesOfBehaviours, AChipBehindThatFallsSilentStaysInTheChain) {
    const Bench bench{kind(), shortFrame, shortFrame};
    for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    // A bad CRC comes back as no answer.
    bench.tpz(1).registers.badCrc = {frameFormat, protocolRegister, frameOptions, bankSelect};
    TPZ_ReadParams(host);
    bench.tpz(1).registers.badCrc = {};
    expectReadsRightOrNone(bench, host, 0);
}

TEST_P(ReachCasesOfBehaviours, AFailedCallDoesNotShortenTheChain) {
    const TwoChips line{kind(), behaviour()};
    const auto& bench = line.bench;
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_IMAGE), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    TPZ_WriteEeprom(host);
    ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    TPZ_SetRegister(host, protocolRegister, 0, TPZ_MODE_VERIFY);
    TPZ_ReadParams(host);
    expectReadsRightOrNone(bench, host, 0);
    ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_IMAGE), TPZ_OK);
    std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
    TPZ_WriteParams(host, 1, results.data());
    expectReadsRightOrNone(bench, host, 0);
}

// The chip behind answers register 3, but register 0 comes with a bad CRC: it is there all the same, and
// sends a frame like the own one's.
TEST_P(ReachCases, AChipBehindThatAnswersOneOfItsFrameRegistersEndsNoChain) {
    const Bench bench{GetParam(), shortFrame, shortFrame};
    bench.tpz(1).registers.badCrc = {frameFormat};
    const TpzHost host{bench};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_COMM_FAILED);
    expectReadsRightOrNone(bench, host, 0);
}

// Chips without banks refuse the bank register, and show their configuration all the same.
TEST_P(ReachCases, AChainOfChipsWithoutBanksIsRead) {
    const Bench bench{GetParam(), shortFrame, longFrame};
    for (std::size_t chip = 0; chip < 2; ++chip) bench.tpz(chip).registers.refused = {bankSelect};
    const TpzHost host{bench};
    for (const int position : {1, 0}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(setPosition(host, position), TPZ_OK);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        bench.tpz(static_cast<std::size_t>(position)).moveTo(0x15);
        EXPECT_EQ(host.readSens(), sentBy(bench.tpz(static_cast<std::size_t>(position))));
    }
}

// ---- Answers that count ----

/// What keeps the chip from showing registers 0 and 2.
struct Hindrance {
    const char* name;
    std::function<void(sim::TpzSensor&)> apply;
};

const Hindrance hindrances[] = {
    {"both refused",
     [](sim::TpzSensor& chip) {
         chip.registers.refused = {frameFormat, protocolRegister};
     }},
    {"busy", [](sim::TpzSensor& chip) { chip.control.busyFrames = 150; }},
    {"refused and a bad CRC",
     [](sim::TpzSensor& chip) {
         chip.registers.refused = {protocolRegister};
         chip.registers.badCrc = {frameFormat};
     }},
};

TEST_P(ReachCasesOfBehaviours, AChipThatRefusesIsNotTakenToHaveLeftBissC) {
    const std::pair<const char*, std::function<int(const TpzHost&)>> switches[] = {
        {"SetParam",
         [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE); }},
        {"SetRegister",
         [](const TpzHost& host) { return TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_WRITE); }},
    };
    for (const auto& hindrance : hindrances) {
        for (const auto& [name, write] : switches) {
            SCOPED_TRACE(std::string{hindrance.name} + ", " + name);
            const Bench bench{kind(), TpzFormat{}};
            auto& chip = bench.tpz();
            applyBehaviour(chip, behaviour());
            const TpzHost host{bench};
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            hindrance.apply(chip);
            if (write(host) == TPZ_OK) {
                EXPECT_EQ(chip.protocol(), sim::Protocol::ssi);
            }
            expectReadsRightOrNone(bench, host, 0);
        }
    }
}

// A chip in SSI that answers control communication refuses register 0; its frame stays as it was.
TEST_P(ReachCases, ARefusedWriteToAChipInSsiIsNotTakenForDone) {
    const std::pair<const char*, std::function<void(const TpzHost&, sim::TpzSensor&)>> sequences[] = {
        {"frame format",
         [](const TpzHost& host, sim::TpzSensor& chip) {
             TPZ_SetRegister(host, frameOptions, 0, TPZ_MODE_VERIFY);
             writeRegister(host, protocolRegister, ssiBit);
             chip.registers.refused = {frameFormat};
             TPZ_SetRegister(host, frameFormat, 0x83, TPZ_MODE_VERIFY);
         }},
        {"after an SSI parameter",
         [](const TpzHost& host, sim::TpzSensor& chip) {
             TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE);
             chip.registers.refused = {frameFormat};
             TPZ_SetRegister(host, frameFormat, 0xA3, TPZ_MODE_VERIFY);
         }},
        {"a resolution",
         [](const TpzHost& host, sim::TpzSensor& chip) {
             TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_WRITE);
             chip.registers.refused = {frameFormat};
             TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 20, TPZ_MODE_VERIFY);
         }},
        {"the parameters",
         [](const TpzHost& host, sim::TpzSensor& chip) {
             TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_VERIFY);
             chip.registers.refused = {frameOptions};
             std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
             TPZ_WriteParams(host, 1, results.data());
         }},
    };
    for (const auto& [name, sequence] : sequences) {
        SCOPED_TRACE(name);
        const Bench bench{GetParam(), TpzFormat{.lengthCode = 31, .extensionCode = 1}};
        auto& chip = bench.tpz();
        applyBehaviour(chip, Behaviour::answersUnderAnyFrames);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        sequence(host, chip);
        chip.registers.refused = {};
        expectReadsRightOrNone(bench, host, 0);
    }
}

TEST_P(ReachCases, AChainOfChipsInSsiKeepsTheStatusBitsItShows) {
    const Bench bench{GetParam(), TpzFormat{}, TpzFormat{}, TpzFormat{}};
    for (std::size_t chip = 0; chip < 3; ++chip)
        applyBehaviour(bench.tpz(chip), Behaviour::answersUnderAnyFrames);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    TPZ_SetRegister(host, frameOptions, noStatusBit, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_VERIFY);
    bench.tpz().registers.refused = {protocolRegister};
    std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
    TPZ_WriteParams(host, 1, results.data());
    bench.tpz().registers.refused = {};
    writeRegister(host, protocolRegister, 0);
    expectReadsRightOrNone(bench, host, 0);
}

// ---- How the chip is reached ----

// The chip acknowledges the bank register but stays in bank 1, which an edit of the image must not hide.
TEST_P(ReachCases, AnImageEditDoesNotChangeHowTheChipIsReached) {
    const Bench bench{GetParam(), TpzFormat{}};
    auto& registers = bench.tpz().registers;
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(writeRegister(host, bankSelect, 1), TPZ_OK);
    registers.stuck = {bankSelect};
    const auto otherBank = registers.bank(1);
    ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_IMAGE), TPZ_OK);
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 1, TPZ_MODE_WRITE), TPZ_VERIFY_FAILED);
    EXPECT_EQ(registers.bank(1), otherBank);
    expectReadsRightOrNone(bench, host, 0);
}

TEST_P(ReachCases, ANewHandleSetsAParameter) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    EXPECT_EQ(TPZ_SetParam(host, 26, 5, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(bench.tpz().registers[9], 5);
}

// A chip that is silent outside BiSS C is written over SSI frames, and takes the writes.
TEST_P(ReachCases, AChipInBissBIsWritten) {
    const std::pair<const char*, std::function<int(const TpzHost&)>> writes[] = {
        {"WriteEeprom", [](const TpzHost& host) { return TPZ_WriteEeprom(host); }},
        {"WriteParams",
         [](const TpzHost& host) {
             TPZ_SetRegister(host, frameOptions, writtenLastBit, TPZ_MODE_IMAGE);
             return TPZ_WriteParams(host, 0, nullptr);
         }},
        {"SetParam", [](const TpzHost& host) { return TPZ_SetParam(host, 0, 5, TPZ_MODE_WRITE); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        const Bench bench{GetParam(), TpzFormat{}};
        auto& chip = bench.tpz();
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_IMAGE), TPZ_OK);
        if (std::string{name} == "SetParam") {
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE), TPZ_OK);
        }
        EXPECT_EQ(write(host), TPZ_OK);
        EXPECT_EQ(chip.protocol(), sim::Protocol::bissB);
        for (int address = 0; address < TPZ_CONFIGURATION_REGISTER_COUNT - 1; ++address) {
            EXPECT_EQ(chip.registers[static_cast<std::uint8_t>(address)], host.imageRegister(address))
                << "register " << address;
        }
        expectReadsRightOrNone(bench, host, 0);
    }
}

// ---- Found by the walk ----

// The chip behind sends registers 0 and 3 with bad CRCs, which looks like no answer: it answers register 2.
TEST_P(ReachCasesOfBehaviours, AChipBehindWhoseFrameRegistersComeGarbledEndsNoChain) {
    const Bench bench{kind(), TpzFormat{.lengthCode = 8}, TpzFormat{.lengthCode = 9}};
    for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
    bench.tpz(1).registers.badCrc = {frameFormat, frameOptions};
    const TpzHost host{bench};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_COMM_FAILED);
    bench.tpz(1).registers.badCrc = {};
    TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE);
    expectReadsRightOrNone(bench, host, 0);
}

// A detection that fails leaves the chain that was found: the dump takes no single sensor for it.
TEST_P(ReachCasesOfBehaviours, AFailedDetectionKeepsTheChainFromTheDump) {
    // What makes the second detection fail.
    const std::pair<const char*, std::function<void(const Bench&)>> failures[] = {
        {"a refused register", [](const Bench& bench) { bench.tpz(0).registers.refused = {frameOptions}; }},
        {"a busy chip behind", [](const Bench& bench) { bench.tpz(1).control.busyFrames = 150; }},
    };
    for (const auto& [name, fail] : failures) {
        SCOPED_TRACE(name);
        const Bench bench{kind(), TpzFormat{.lengthCode = 8}, TpzFormat{.lengthCode = 8, .extensionCode = 1}};
        for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        fail(bench);
        EXPECT_NE(TPZ_ReadParams(host), TPZ_OK);
        bench.tpz(0).registers.refused = {};
        bench.tpz(1).control.busyFrames = 0;
        writeRegister(host, protocolRegister, 0x47);
        const support::TempDir folder;
        EXPECT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
        expectReadsRightOrNone(bench, host, 0);
    }
}

// A chip in SSI that answers control communication and waits a few frames before each byte takes a write
// in BiSS C, where it answers; over SSI frames it would miss it.
TEST_P(ReachCases, ABusyChipInSsiIsWrittenWhereItAnswers) {
    const Bench bench{GetParam(), TpzFormat{.lengthCode = 7, .extensionCode = 1, .safeguarded = true}};
    auto& chip = bench.tpz();
    applyBehaviour(chip, Behaviour::answersUnderAnyFrames);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    chip.control.busyFrames = 3;
    EXPECT_EQ(writeRegister(host, frameFormat, 0xB3), TPZ_OK);
    EXPECT_EQ(chip.registers[frameFormat], 0xB3);
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, 1, TPZ_MODE_VERIFY), TPZ_SSI_REGISTER_ACCESS);
    EXPECT_TRUE(chip.format().gray);
    chip.control.busyFrames = 0;
    expectReadsRightOrNone(bench, host, 0);
}

// A silent chip in SSI at the end of the chain sends first and is taken for no chip; the one before it is
// then written only where it answers.
TEST_P(ReachCases, AChipBeforeASilentOneIsNotWrittenBlind) {
    const Bench bench{
        GetParam(), TpzFormat{.lengthCode = 4},
        TpzFormat{.lengthCode = 5, .extensionCode = 2, .ssi = true, .safeguarded = true, .gray = true}};
    const TpzHost host{bench};
    TPZ_SetParam(host, TPZ_PARAM_BISS_C, 1, TPZ_MODE_WRITE);
    TPZ_ReadParams(host);
    TPZ_WriteParams(host, 0, nullptr);
    expectReadsRightOrNone(bench, host, 0);
}

// The adapter fails in the middle of an access, which leaves the chip within it: one that answers under any
// frames then sends BiSS C frames whatever the master clocks, until enough frames without control
// communication have ended the access.
TEST_P(ReachCasesOfBehaviours, AnAccessThatBreaksOffLeavesNoFrameMisread) {
    const auto [transfer, failure] = support::transferFailureOf(kind());
    // The parameter goes to bank 0, whose selection is read back; the transfer fails after `passing` others.
    const auto run = [&](std::size_t passing) {
        const Bench bench{kind(), TpzFormat{.ssi = true, .compact = true}};
        applyBehaviour(bench.tpz(), behaviour());
        const TpzHost host{bench};
        TPZ_ReadParams(host);
        writeRegister(host, bankSelect, 1);
        const auto before = sim::world().driverCalls(transfer);
        sim::world().failCall(transfer, failure, 1, passing);
        TPZ_SetParam(host, TPZ_PARAM_BISS_C, 1, TPZ_MODE_VERIFY);
        sim::world().failCall(transfer, 0, 0);
        expectReadsRightOrNone(bench, host, 0, 2);
        return sim::world().driverCalls(transfer) - before;
    };
    const auto transfers = run(std::numeric_limits<std::size_t>::max());
    for (std::size_t passing = 0; passing < transfers; ++passing) {
        SCOPED_TRACE(testing::Message() << "after " << passing << " transfers");
        run(passing);
    }
}

// A silent chip in SSI whose protocol registers are in doubt is written over SSI frames. What goes there
// keeps the protocol that it runs: a chip sent the BiSS C bits would leave SSI in the middle, and miss the
// rest where it then waits before each byte. Nothing there can be read back.
TEST_P(ReachCases, AChipInSsiWhoseProtocolIsInDoubtTakesAllTheParameters) {
    for (const int verify : {0, 1}) {
        SCOPED_TRACE(verify);
        const Bench bench{GetParam(),
                          TpzFormat{.lengthCode = 6, .extensionCode = 2, .compact = true, .gray = true}};
        auto& chip = bench.tpz();
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_VERIFY);
        ASSERT_EQ(chip.protocol(), sim::Protocol::ssi);
        std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
        EXPECT_EQ(TPZ_WriteParams(host, 1, results.data()), TPZ_SSI_REGISTER_ACCESS);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI_NO_STATUS, 0, TPZ_MODE_IMAGE), TPZ_OK);
        chip.beforeFrame = [&chip](sim::Sensor& /*sensor*/) {
            chip.control.busyFrames = chip.protocol() == sim::Protocol::bissC ? 3 : 0;
        };
        results.fill(untouched);
        EXPECT_EQ(TPZ_WriteParams(host, verify, verify != 0 ? results.data() : nullptr),
                  verify != 0 ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK);
        chip.beforeFrame = nullptr;
        chip.control.busyFrames = 0;
        if (verify != 0) {
            EXPECT_THAT(results, testing::Each(0));
        }
        EXPECT_EQ(chip.protocol(), sim::Protocol::ssi);
        EXPECT_FALSE(chip.format().compact);
        expectReadsRightOrNone(bench, host, 0, 8);
    }
}

// A chip in SSI that answers control communication sends its answer to a write of register 3 with a bad CRC,
// which the USB adapters report as they report silence. It has answered: it is not written over SSI frames
// after that, where nothing would show that it refuses the next write. In a chain its frame does not come
// first, and it refuses register 0, which the USB adapters report as a refusal: an answer too.
TEST_P(ReachCases, AnAnswerWithABadCrcIsNotTakenForSilence) {
    constexpr TpzFormat format{.lengthCode = 18, .gray = true};
    for (const bool chain : {false, true}) {
        // The KV1U reports that refusal as silence, and cannot tell.
        if (chain && GetParam() == AdapterKind::kv1u) continue;
        for (const auto behaviour : {Behaviour::answersUnderBissCFrames, Behaviour::answersUnderAnyFrames}) {
            SCOPED_TRACE(testing::Message() << (chain ? "chain, " : "") << static_cast<int>(behaviour));
            const Bench bench = chain ? Bench{GetParam(), format, format} : Bench{GetParam(), format};
            auto& chip = bench.tpz();
            for (std::size_t each = 0; each < bench.line().size(); ++each) {
                applyBehaviour(bench.tpz(each), behaviour);
            }
            const TpzHost host{bench};
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            TPZ_SetRegister(host, protocolRegister, host.imageRegister(protocolRegister) | ssiBit,
                            TPZ_MODE_VERIFY);
            ASSERT_EQ(chip.protocol(), sim::Protocol::ssi);
            chip.registers.badCrc = {frameOptions};
            if (chain) chip.registers.refused = {frameFormat};
            TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 1, TPZ_MODE_WRITE);
            chip.registers.badCrc = {};
            chip.registers.refused = {ssiCoding};
            EXPECT_NE(writeRegister(host, ssiCoding, 0), TPZ_OK);
            chip.registers.refused = {};
            expectReadsRightOrNone(bench, host, 0, 8);
        }
    }
}

// A verified write of the parameters breaks off at a refused register, before anything was read back: what
// the chip acknowledged is not shown to be held, and this chip keeps its own register 3. So too where it runs
// BiSS B, answering all the same, and nothing could be read back at all.
TEST_P(ReachCases, AVerifiedWriteThatBreaksOffTakesNothingForHeld) {
    for (const bool bissB : {false, true}) {
        SCOPED_TRACE(bissB ? "BiSS B" : "BiSS C");
        const Bench bench{GetParam(), TpzFormat{.lengthCode = 9, .extensionCode = 2}};
        auto& chip = bench.tpz();
        applyBehaviour(chip, Behaviour::answersUnderAnyFrames);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        if (bissB) {
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE), TPZ_OK);
        }
        ASSERT_EQ(writeRegister(host, frameOptions, host.imageRegister(frameOptions) | statusFormBit),
                  TPZ_OK);
        chip.registers.stuck = {frameOptions};
        chip.registers.refused = {checkByte};
        std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
        EXPECT_EQ(TPZ_WriteParams(host, 1, results.data()), TPZ_REGISTER_COMM_FAILED);
        chip.registers.stuck = {};
        chip.registers.refused = {};
        ASSERT_TRUE(chip.format().safeguarded);
        expectReadsRightOrNone(bench, host, 0, 8);
    }
}

// A silent chip in BiSS B, with its register 2 in doubt, is sent register 0 with the BiSS C bit over SSI
// frames: it may run BiSS C now, and is asked there again before the next write, which it refuses. With a
// 24-bit extension its CRC does not tell the status form.
TEST_P(ReachCases, ASilentChipSentItsProtocolIsAskedAgain) {
    const Bench bench{GetParam(), TpzFormat{.lengthCode = 9, .extensionCode = 3}};
    auto& chip = bench.tpz();
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE), TPZ_OK);
    ASSERT_EQ(chip.protocol(), sim::Protocol::bissB);
    std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
    EXPECT_EQ(TPZ_WriteParams(host, 1, results.data()), TPZ_SSI_REGISTER_ACCESS);
    writeRegister(host, frameFormat, host.imageRegister(frameFormat) | biss_cBit);
    ASSERT_EQ(chip.protocol(), sim::Protocol::bissC);
    chip.registers.refused = {frameOptions};
    writeRegister(host, frameOptions, statusFormBit);
    chip.registers.refused = {};
    ASSERT_FALSE(chip.format().safeguarded);
    // Registers 2 and 5 are shown, register 3 is not.
    for (const int address : {protocolRegister, ssiCoding}) {
        int count = 1;
        int value = 0;
        TPZ_ReadRegister(host, address, &count, &value);
    }
    expectReadsRightOrNone(bench, host, 0, 8);
}

// A chip without banks refuses the selection of bank 0, and a refusal may as well be SSI frames read as BiSS
// C: the chip is switched as one that answers nothing, and ends in BiSS C with its stored frame format,
// whatever it ran and however it meets control communication.
TEST_P(ReachCasesOfBehaviours, ASwitchToBissOfAChipWithoutBanksLeavesItInBissC) {
    struct Start {
        const char* name;
        int format;
        int protocolBits;
    };
    constexpr int storedFormat = 0x85;
    constexpr int storedProtocol = 0x00;
    for (const auto& [name, format, protocolBits] :
         {Start{"BiSS C with another resolution", 0x87, 0x00}, Start{"BiSS B", 0x03, 0x00},
          Start{"SSI", 0x03, ssiBit}}) {
        SCOPED_TRACE(name);
        const Bench bench{kind(), TpzFormat{}};
        auto& chip = bench.tpz();
        applyBehaviour(chip, behaviour());
        chip.registers[sim::TpzSensor::storedCopy + frameFormat] = storedFormat;
        chip.registers[sim::TpzSensor::storedCopy + protocolRegister] = storedProtocol;
        chip.registers[frameFormat] = static_cast<std::uint8_t>(format);
        chip.registers[protocolRegister] = static_cast<std::uint8_t>(protocolBits);
        chip.registers.refused = {bankSelect};
        const TpzHost host{bench};
        int wasSsi = untouched;
        int wasBissC = untouched;
        EXPECT_EQ(TPZ_SwitchToBiss(host, &wasSsi, &wasBissC), TPZ_OK);
        EXPECT_EQ(chip.protocol(), sim::Protocol::bissC);
        EXPECT_EQ(chip.registers[frameFormat], storedFormat | biss_cBit);
        EXPECT_EQ(chip.registers[protocolRegister], storedProtocol);
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
        expectReadsRightOrNone(bench, host, 0, 8);
    }
}

// A chip in SSI that answers control communication, but only after the master has stopped waiting: it
// answers, so nothing it was sent is taken for done.
TEST_P(ReachCases, AChipInSsiTooBusyToAnswerKeepsWhatItHad) {
    const std::pair<const char*, std::function<int(const TpzHost&)>> writes[] = {
        {"WriteParams",
         [](const TpzHost& host) {
             std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
             return TPZ_WriteParams(host, 1, results.data());
         }},
        {"WriteEeprom", [](const TpzHost& host) { return TPZ_WriteEeprom(host); }},
        {"SetParam",
         [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, 1, TPZ_MODE_VERIFY); }},
    };
    for (const auto& [name, write] : writes) {
        for (const int busy : {40, 150}) {
            SCOPED_TRACE(std::string{name} + ", busy for " + std::to_string(busy) + " frames");
            const Bench bench{GetParam(), TpzFormat{.extensionCode = 2}};
            auto& chip = bench.tpz();
            applyBehaviour(chip, Behaviour::answersUnderAnyFrames);
            const TpzHost host{bench};
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
            TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 8, TPZ_MODE_IMAGE);
            chip.control.busyFrames = busy;
            write(host);
            chip.control.busyFrames = 0;
            expectReadsRightOrNone(bench, host, 0, 8);
        }
    }
}

// A chip in SSI that answers control communication acknowledges register 0 but keeps it. Nothing can read it
// back, so a verified write takes nothing for done.
TEST_P(ReachCasesOfBehaviours, AVerifiedWriteThatCannotBeReadBackIsNotTakenForDone) {
    const std::pair<const char*, std::function<int(const TpzHost&)>> writes[] = {
        {"SetParam",
         [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 9, TPZ_MODE_VERIFY); }},
        {"SetRegister",
         [](const TpzHost& host) { return TPZ_SetRegister(host, frameFormat, 0x89, TPZ_MODE_VERIFY); }},
        {"WriteParams",
         [](const TpzHost& host) {
             TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 9, TPZ_MODE_IMAGE);
             std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
             return TPZ_WriteParams(host, 1, results.data());
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        const Bench bench{kind(), TpzFormat{.extensionCode = 3}};
        auto& chip = bench.tpz();
        applyBehaviour(chip, behaviour());
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        chip.registers.stuck = {frameFormat};
        EXPECT_NE(write(host), TPZ_OK);
        chip.registers.stuck = {};
        expectReadsRightOrNone(bench, host, 0, 8);
    }
}

// Through the KV1U two refused registers look like no answer at all: the chip of a chain that refuses its
// switch to SSI has not left BiSS C, and what it refuses meanwhile is not taken for done.
TEST_P(ReachCasesOfBehaviours, ARefusingChipOfAChainIsNotTakenForSilent) {
    constexpr TpzFormat frame{.extensionCode = 3};
    const Bench bench{kind(), frame, frame};
    auto& chip = bench.tpz();
    for (std::size_t each = 0; each < 2; ++each) applyBehaviour(bench.tpz(each), behaviour());
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    const int protocolBits = host.imageRegister(protocolRegister);
    chip.registers.refused = {frameFormat, protocolRegister};
    TPZ_SetRegister(host, protocolRegister, protocolBits | ssiBit, TPZ_MODE_WRITE);
    chip.registers.refused = {frameFormat, frameOptions};
    TPZ_SetRegister(host, frameOptions, host.imageRegister(frameOptions) | statusFormBit, TPZ_MODE_WRITE);
    chip.registers.refused = {};
    TPZ_SetRegister(host, protocolRegister, protocolBits, TPZ_MODE_WRITE);
    expectReadsRightOrNone(bench, host, 0, 16);
}

// A verified write has left register 3 in doubt; the chip then answers too late to be heard, but still sends
// its BiSS C frame, which tells it from a silent one.
TEST_P(ReachCases, AChipTooBusyToAnswerAReadIsNotTakenForSilent) {
    const Bench bench{GetParam(), TpzFormat{.lengthCode = 6, .extensionCode = 2}};
    auto& chip = bench.tpz();
    applyBehaviour(chip, Behaviour::answersUnderAnyFrames);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI_NO_STATUS, 1, TPZ_MODE_VERIFY), TPZ_SSI_REGISTER_ACCESS);
    chip.control.busyFrames = 150;
    writeRegister(host, frameOptions, 0x1D);
    chip.control.busyFrames = 0;
    expectReadsRightOrNone(bench, host, 0, 8);
}

// Silence after a change out of BiSS C shows the change only where the chip answered before it, and only
// by the frame that it sent then. The walk found both sequences.
TEST_P(ReachCases, SilenceConfirmsOnlyAChangeThatTheChipCouldAnswer) {
    const struct {
        const char* name;
        TpzFormat format;
        Behaviour behaviour;
        std::function<void(const TpzHost&, sim::TpzSensor&)> sequence;
    } cases[] = {
        {"a chip that left BiSS C unseen", TpzFormat{.lengthCode = 6, .extensionCode = 2}, Behaviour::silent,
         [](const TpzHost& host, sim::TpzSensor& chip) {
             ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
             TPZ_SetRegister(host, frameFormat, 0xA6, TPZ_MODE_WRITE);
             chip.registers.badCrc = {frameFormat};
             writeRegister(host, frameFormat, 0x67);
             chip.registers.badCrc = {};
             TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE);
             TPZ_ReadParams(host);
         }},
        {"a chip too busy to take the change", TpzFormat{.lengthCode = 9, .safeguarded = true, .gray = true},
         Behaviour::answersUnderBissCFrames,
         [](const TpzHost& host, sim::TpzSensor& chip) {
             TPZ_SetRegister(host, frameFormat, 0xB4, TPZ_MODE_WRITE);
             writeRegister(host, protocolRegister, 0x9F);
             TPZ_ReadParams(host);
             TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 5, TPZ_MODE_VERIFY);
             TPZ_SetRegister(host, frameOptions, 0x30, TPZ_MODE_WRITE);
             chip.control.busyFrames = 40;
             TPZ_SetRegister(host, frameFormat, 0x7D, TPZ_MODE_WRITE);
             chip.control.busyFrames = 0;
         }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const Bench bench{GetParam(), each.format};
        auto& chip = bench.tpz();
        applyBehaviour(chip, each.behaviour);
        const TpzHost host{bench};
        each.sequence(host, chip);
        expectReadsRightOrNone(bench, host, 0);
    }
}

}  // namespace
