// Orders of documented calls in which silence, or a frame of another protocol, was taken to show what a chip
// did. A call that gives 0 must have left the chip as the call says, and each read must give exactly what the
// chip sends, or fail and write nothing.

#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "simulator/world.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::Bench;
using support::expectReadsRightOrNone;
using support::TpzHost;
using support::untouched;

constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int frameFormat = 0;
constexpr int protocolRegister = 2;
constexpr int frameOptions = 3;
constexpr int ssiCoding = 5;
/// A register that shapes no frame, and a value for it.
constexpr int plainRegister = 1;
constexpr int plainValue = 0x60;
constexpr int biss_cBit = 0x80;  // Register 0.
constexpr int ssiBit = 0x40;     // Register 2.
constexpr int grayBit = 0x80;    // Register 5.
/// Register 3: no status bits in SSI.
constexpr int noStatusBit = 0x40;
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

using support::applyBehaviour;
using Behaviour = support::ChipBehaviour;

using AdapterAndBehaviour = std::tuple<AdapterKind, Behaviour>;

class EvidenceCases : public testing::TestWithParam<AdapterAndBehaviour> {
protected:
    AdapterKind kind() const { return std::get<0>(GetParam()); }
    Behaviour behaviour() const { return std::get<1>(GetParam()); }
    bool usb() const { return kind() != AdapterKind::kv1u; }
};

std::string adapterAndBehaviourName(const testing::TestParamInfo<AdapterAndBehaviour>& info) {
    constexpr std::array names{"Silent", "AnsweringUnderBissCFrames", "AnsweringUnderAnyFrames"};
    return support::interfaceName({std::get<0>(info.param), info.index}) +
           names.at(static_cast<std::size_t>(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(, EvidenceCases,
                         testing::Combine(testing::ValuesIn(support::tpzAdapters),
                                          testing::ValuesIn(support::allChipBehaviours)),
                         adapterAndBehaviourName);

/// One chip on a started line, meeting control communication as `behaviour` says.
struct OneChip {
    OneChip(AdapterKind kind, Behaviour behaviour, const TpzFormat& format = {}) : bench{kind, format} {
        applyBehaviour(bench.tpz(), behaviour);
    }

    sim::TpzSensor& chip() const { return bench.tpz(); }

    Bench bench;
    TpzHost host{bench};
};

/// Registers of bank 0 of a simulated chip.
int held(sim::TpzSensor& chip, int address) {
    return chip.registers.bank(0).at(static_cast<std::size_t>(address));
}

// ---- Silence shows no change ----

/// A call that takes the chip out of BiSS C, from a chip read in BiSS C.
struct Switch {
    const char* name;
    std::function<int(const TpzHost&)> call;
};

const Switch switchesOutOfBissC[] = {
    {"SetParam", [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE); }},
    {"SetParam verified",
     [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_VERIFY); }},
    {"SetRegister",
     [](const TpzHost& host) { return TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_WRITE); }},
    {"WriteParams",
     [](const TpzHost& host) {
         TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
         return TPZ_WriteParams(host, 0, nullptr);
     }},
    {"WriteEeprom",
     [](const TpzHost& host) {
         TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
         return TPZ_WriteEeprom(host);
     }},
};

// A line without the chip is silent, as a chip that has left BiSS C may be. The chip leaves the line at the
// start of the call, half-way, and for its last quarter.
TEST_P(EvidenceCases, ASensorOffTheLineDuringASwitchIsNotTakenForIt) {
    for (const auto& [name, call] : switchesOutOfBissC) {
        int frames = 0;
        {
            const OneChip line{kind(), behaviour()};
            const auto& [bench, host] = line;
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            const auto before = bench.tpz().frameCount();
            ASSERT_THAT(call(host), testing::AnyOf(TPZ_OK, TPZ_SSI_REGISTER_ACCESS)) << name;
            frames = static_cast<int>(bench.tpz().frameCount() - before);
        }
        for (const int cut : {0, frames / 2, frames * 3 / 4}) {
            SCOPED_TRACE(testing::Message() << name << ", off the line after " << cut << " of " << frames);
            const OneChip line{kind(), behaviour()};
            const auto& [bench, host] = line;
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            bench.tpz().leaveLineAfter(cut + 1);
            const int result = call(host);
            bench.tpz().leaveLineAfter(0);
            bench.tpz().present = true;
            if (result == TPZ_OK) {
                EXPECT_EQ(bench.tpz().protocol(), sim::Protocol::ssi);
            }
            expectReadsRightOrNone(bench, host, 0, 16);
        }
    }
}

// A chip in SSI that answers nothing is written over SSI frames, which nothing answers either: a write gives
// 0 only where the chip, off the line for the call, came back and took it. The record knows its frame, or
// after a verified write that it could not show, does not.
TEST_P(EvidenceCases, AWriteThatNothingAnswersIsNotTakenForDoneWithoutTheChip) {
    const std::pair<const char*, std::function<int(const TpzHost&)>> writes[] = {
        {"SetParam", [](const TpzHost& host) { return TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, 1, 1); }},
        {"SetRegister",
         [](const TpzHost& host) {
             return TPZ_SetRegister(host, plainRegister, plainValue, TPZ_MODE_WRITE);
         }},
        {"WriteRegister", [](const TpzHost& host) { return writeRegister(host, plainRegister, plainValue); }},
    };
    for (const bool frameKnown : {true, false}) {
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(testing::Message() << name << (frameKnown ? ", frame known" : ", frame unknown"));
            const OneChip line{kind(), behaviour()};
            const auto& [bench, host] = line;
            auto& chip = line.chip();
            ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
            if (!frameKnown) {
                ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 10, TPZ_MODE_VERIFY),
                          TPZ_SSI_REGISTER_ACCESS);
            }
            const auto before = chip.configuration();
            chip.present = false;
            const int result = write(host);
            chip.present = true;
            if (result == TPZ_OK) {
                EXPECT_NE(chip.configuration(), before);
            }
            expectReadsRightOrNone(bench, host, 0, 8);
        }
    }
}

// Two chips in BiSS C; the one at position 1, whose frame comes first, is put in SSI, where it may keep every
// answer off the line. Writes to the other that take it out of BiSS C give 0 only where it took them.
TEST_P(EvidenceCases, AWriteBehindASilentFirstFrameIsNotTakenForDone) {
    const Bench bench{kind(), TpzFormat{}, TpzFormat{}};
    for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    ASSERT_EQ(writeRegister(host, protocolRegister, ssiBit), TPZ_OK);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    auto& own = bench.tpz(0);
    if (TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE) == TPZ_OK) {
        EXPECT_EQ(held(own, protocolRegister) & ssiBit, ssiBit);
    }
    if (TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE) == TPZ_OK) {
        EXPECT_EQ(held(own, frameFormat) & biss_cBit, 0);
    }
    expectReadsRightOrNone(bench, host, 0, 16);
}

// An image that says SSI and no BiSS C: register 2 goes first, which the chip in BiSS C acknowledges, and
// register 0 after it changes the protocol no more. The other way round the chip would have left BiSS C
// before the write that takes it to SSI, and nothing could show that write.
TEST_P(EvidenceCases, AnImageOfAnotherProtocolIsWrittenInTheOrderThatTheChipCanAnswer) {
    const OneChip line{kind(), behaviour()};
    const auto& [bench, host] = line;
    auto& chip = line.chip();
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_IMAGE), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE), TPZ_OK);
    EXPECT_EQ(TPZ_WriteParams(host, 0, nullptr), TPZ_OK);
    EXPECT_EQ(chip.protocol(), sim::Protocol::ssi);
    expectReadsRightOrNone(bench, host, 0, 8);
}

// The USB adapters send a package again after a time-out; a write whose package failed on the way is not
// taken for done, whatever the adapter reports after it. Three chips, the one in SSI first on the line.
TEST_P(EvidenceCases, AWriteThroughAnAdapterThatFailedIsNotTakenForDone) {
    if (!usb()) GTEST_SKIP() << "the KV1U does not send a package again";
    const auto failure = support::transferFailureOf(kind());
    for (std::size_t skip = 0; skip < 12; ++skip) {
        SCOPED_TRACE(skip);
        const Bench bench{kind(), TpzFormat{.lengthCode = 6, .extensionCode = 3, .safeguarded = true},
                          TpzFormat{.lengthCode = 13, .extensionCode = 2, .compact = true},
                          TpzFormat{.lengthCode = 9, .extensionCode = 3, .ssi = true, .safeguarded = true}};
        for (std::size_t chip = 0; chip < 3; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
        const TpzHost host;
        ASSERT_EQ(setPosition(host, 2), TPZ_OK);
        ASSERT_EQ(TPZ_SetInterface(host, support::interfaceOf(kind()), ""), TPZ_OK);
        TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, 0, TPZ_MODE_WRITE);
        // Register 2 with other bits beside the SSI bit, which the parameter then sets.
        constexpr int otherBits = 0xb9;
        ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, otherBits, TPZ_MODE_IMAGE), TPZ_OK);
        sim::world().failCall(failure.function, failure.result, 1, skip);
        const int result = TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE);
        if (result == TPZ_OK) {
            EXPECT_EQ(held(bench.tpz(2), protocolRegister), otherBits | ssiBit);
        }
    }
}

// ---- What the switch wrote ----

// The chip at position 1 is put in SSI, and nothing is stored in its non-volatile copy: the switch writes its
// frame registers, and reads at position 0, whose frame comes after its own, cut the line by what it wrote.
TEST_P(EvidenceCases, TheRecordTakesWhatTheSwitchWroteBehind) {
    const Bench bench{kind(), shortFrame, longFrame};
    for (std::size_t chip = 0; chip < 2; ++chip) applyBehaviour(bench.tpz(chip), behaviour());
    auto& behind = bench.tpz(1).registers;
    for (int address = sim::TpzSensor::storedCopy; address < 2 * sim::TpzSensor::storedCopy; ++address) {
        behind[static_cast<std::uint8_t>(address)] = 0;
    }
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_VERIFY);
    ASSERT_EQ(TPZ_SetInterface(host, support::interfaceOf(kind()), ""), TPZ_OK);
    ASSERT_EQ(TPZ_Initialize(host), TPZ_OK);
    TPZ_SetRegister(host, protocolRegister, 0, TPZ_MODE_WRITE);
    TPZ_ReadParams(host);
    int wasSsi = untouched;
    int wasBissC = untouched;
    TPZ_SwitchToBiss(host, &wasSsi, &wasBissC);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    expectReadsRightOrNone(bench, host, 0, 16);
}

// A chip in BiSS B that refuses registers 0 and 64 is switched as one that answers nothing, and the last
// write of its stored format is refused too: the switch gives 0 only with the chip in BiSS C.
TEST_P(EvidenceCases, ASwitchGivesZeroOnlyWithTheChipInBissC) {
    const Bench bench{kind(), TpzFormat{}};
    auto& chip = bench.tpz();
    applyBehaviour(chip, behaviour());
    constexpr int bissBFormat = 0x03;  // 13 position bits, no BiSS C bit.
    chip.registers[frameFormat] = bissBFormat;
    chip.registers.refused = {frameFormat, bankSelect};
    const TpzHost host{bench};
    int wasSsi = untouched;
    int wasBissC = untouched;
    if (TPZ_SwitchToBiss(host, &wasSsi, &wasBissC) == TPZ_OK) {
        EXPECT_EQ(chip.protocol(), sim::Protocol::bissC);
    }
}

// ---- A failed detection selects nothing ----

// Bank 1 is selected, and a detection with the chip off the line fails: later writes go to bank 0, or fail.
TEST_P(EvidenceCases, AFailedDetectionLeavesNoBankSelectedForTheConfiguration) {
    for (const bool ssi : {false, true}) {
        SCOPED_TRACE(ssi ? "in SSI" : "in BiSS C");
        const OneChip line{kind(), behaviour()};
        const auto& [bench, host] = line;
        auto& chip = line.chip();
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        if (ssi) {
            ASSERT_EQ(writeRegister(host, protocolRegister, ssiBit), TPZ_OK);
        }
        ASSERT_EQ(writeRegister(host, bankSelect, 1), TPZ_OK);
        ASSERT_EQ(TPZ_SetInterface(host, support::interfaceOf(kind()), ""), TPZ_OK);
        chip.present = false;
        EXPECT_NE(TPZ_ReadParams(host), TPZ_OK);
        chip.present = true;
        if (TPZ_SetRegister(host, plainRegister, plainValue, ssi ? TPZ_MODE_WRITE : TPZ_MODE_VERIFY) ==
            TPZ_OK) {
            EXPECT_EQ(held(chip, plainRegister), plainValue);
        }
        if (ssi && TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, 1, TPZ_MODE_WRITE) == TPZ_OK) {
            EXPECT_EQ(held(chip, ssiCoding) & grayBit, grayBit);
        }
        expectReadsRightOrNone(bench, host, 0, 16);
    }
}

// ---- Refusals from a chip outside BiSS C ----

// A chip in SSI that answers control communication refuses a write of register 3, and its frames come with
// a bad CRC meanwhile: a frame that fails tells nothing of whether it answers, a read of another register
// does.
TEST_P(EvidenceCases, ARefusalOfAChipInSsiIsNotTakenForSilence) {
    if (behaviour() == Behaviour::silent) GTEST_SKIP() << "only a chip that answers can refuse";
    const OneChip line{kind(), behaviour(), longFrame};
    const auto& [bench, host] = line;
    auto& chip = line.chip();
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetRegister(host, frameOptions, noStatusBit, TPZ_MODE_WRITE), TPZ_OK);
    TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_VERIFY);
    ASSERT_EQ(chip.protocol(), sim::Protocol::ssi);
    chip.registers.refused = {frameOptions};
    chip.corruptCrc();
    const int result = writeRegister(host, frameOptions, 0);
    chip.corruptCrc(0);
    if (result == TPZ_OK) {
        EXPECT_EQ(held(chip, frameOptions), 0);
    }
    expectReadsRightOrNone(bench, host, 0, 16);
}

// ---- TPZ_WriteEeprom ends in the image's protocol ----

// A new handle that has not read the chip stores an image that says BiSS C while the chip runs SSI.
TEST_P(EvidenceCases, AStoreEndsInTheImagesProtocolOrSaysSo) {
    const OneChip line{kind(), behaviour()};
    const auto& [bench, host] = line;
    auto& chip = line.chip();
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 1, TPZ_MODE_IMAGE), TPZ_OK);
    ASSERT_EQ(writeRegister(host, protocolRegister, ssiBit), TPZ_OK);
    if (TPZ_WriteEeprom(host) == TPZ_OK) {
        EXPECT_EQ(chip.protocol(), sim::Protocol::bissC);
    }
}

}  // namespace
