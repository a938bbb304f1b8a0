// Orders of documented calls in which a chip behind the chain found, which detection did not hear, sent its
// frame before the chips found. Each read must give exactly what the chip sends, or fail and write nothing.

#include <gmock/gmock.h>

#include <array>
#include <string>
#include <tuple>

#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::Bench;
using support::expectReadsRightOrNone;
using support::TpzHost;

constexpr int frameFormat = 0;
constexpr int protocolRegister = 2;
constexpr int frameOptions = 3;
constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int ssiBit = 0x40;
constexpr int noStatusBit = 0x40;

/// Register 3 0xC0: no zero bit after the frame, error and warning bits. 13 position bits; 5 and an 8-bit
/// extension; 13 and a 24-bit extension.
constexpr TpzFormat thirteenBits{.compact = true, .safeguarded = true};
constexpr TpzFormat fiveAndExtension{
    .lengthCode = 11, .extensionCode = 1, .compact = true, .safeguarded = true};
constexpr TpzFormat longFrame{.lengthCode = 3, .extensionCode = 3, .compact = true, .safeguarded = true};

int setPosition(const TpzHost& host, int position) {
    return TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
}

int switchToBiss(const TpzHost& host) {
    int wasSsi = support::untouched;
    int wasBissC = support::untouched;
    return TPZ_SwitchToBiss(host, &wasSsi, &wasBissC);
}

void selectAgain(const Bench& bench, const TpzHost& host) {
    ASSERT_EQ(TPZ_SetInterface(host, support::interfaceOf(bench.adapter().kind()), ""), TPZ_OK);
    ASSERT_EQ(TPZ_Initialize(host), TPZ_OK);
}

using support::AdapterAndBehaviour;

class ChainEndCases : public testing::TestWithParam<AdapterAndBehaviour> {
protected:
    AdapterKind kind() const { return std::get<0>(GetParam()); }
    bool answers() const { return std::get<1>(GetParam()); }

    void applyBehaviour(const Bench& bench) const {
        for (std::size_t chip = 0; chip < bench.line().size(); ++chip) {
            bench.tpz(chip).answersOutsideBissC = answers();
        }
    }
};

/// Every answer to a register that detection reads comes with a bad CRC, which is no answer: the chip
/// sends its frames, but nothing of detection hears it.
void hide(sim::TpzSensor& chip) {
    chip.registers.badCrc = {frameFormat, protocolRegister, frameOptions, bankSelect};
}

INSTANTIATE_TEST_SUITE_P(, ChainEndCases, support::adaptersAndBehaviours(),
                         support::interfaceAndBehaviourName);

TEST_P(ChainEndCases, AChipBehindThatDetectionDoesNotHearEndsNoChain) {
    for (const auto& format : {thirteenBits, fiveAndExtension}) {
        SCOPED_TRACE(testing::Message() << "position bits " << format.positionBits());
        const Bench bench{kind(), format, format};
        applyBehaviour(bench);
        hide(bench.tpz(1));
        const TpzHost host{bench};
        TPZ_ReadParams(host);
        expectReadsRightOrNone(bench, host, 0, 40);
    }
}

// The chip behind, taken to SSI, answers nothing in BiSS C; after the line is selected again nothing tells
// that it is there, but its frame comes before the own one's.
TEST_P(ChainEndCases, ASilentChipBehindThatTheHandleDoesNotKnowEndsNoChain) {
    for (const auto& format : {thirteenBits, fiveAndExtension}) {
        SCOPED_TRACE(testing::Message() << "position bits " << format.positionBits());
        const Bench bench{kind(), format, format};
        applyBehaviour(bench);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        ASSERT_EQ(setPosition(host, 1), TPZ_OK);
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), TPZ_OK);
        ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
        ASSERT_EQ(setPosition(host, 0), TPZ_OK);
        selectAgain(bench, host);
        ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, 0, TPZ_MODE_IMAGE), TPZ_OK);
        TPZ_ReadParams(host);
        expectReadsRightOrNone(bench, host, 0, 40);
        TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_WRITE);
        expectReadsRightOrNone(bench, host, 0, 40);
    }
}

// The chip at position 0 goes to SSI after the line was selected again, and the handle keeps it in the
// chain although it answers nothing: the chip behind it may be there all the same.
TEST_P(ChainEndCases, AChipKeptWithoutBeingHeardLeavesTheEndOpen) {
    const Bench bench{kind(), longFrame, thirteenBits};
    applyBehaviour(bench);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE), TPZ_OK);
    selectAgain(bench, host);
    hide(bench.tpz(1));
    ASSERT_EQ(TPZ_SetRegister(host, frameOptions, noStatusBit, TPZ_MODE_IMAGE), TPZ_OK);
    switchToBiss(host);
    TPZ_WriteParams(host, 0, nullptr);
    TPZ_ReadParams(host);
    expectReadsRightOrNone(bench, host, 0, 40);
}

// The chip behind is taken to SSI with the own chip's image; after the line is selected again only the own
// chip is known.
TEST_P(ChainEndCases, AChipBehindInSsiEndsNoChainAfterTheLineIsSelectedAgain) {
    const Bench bench{kind(), thirteenBits, thirteenBits};
    applyBehaviour(bench);
    const TpzHost host{bench};
    std::array<int, TPZ_CONFIGURATION_REGISTER_COUNT> results{};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetRegister(host, protocolRegister, ssiBit, TPZ_MODE_IMAGE), TPZ_OK);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    TPZ_WriteParams(host, 1, results.data());
    ASSERT_EQ(bench.tpz(1).protocol(), sim::Protocol::ssi);
    ASSERT_EQ(setPosition(host, 0), TPZ_OK);
    selectAgain(bench, host);
    switchToBiss(host);
    TPZ_WriteParams(host, 1, results.data());
    TPZ_ReadParams(host);
    expectReadsRightOrNone(bench, host, 0, 40);
}

}  // namespace
