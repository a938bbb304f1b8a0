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

using ChainModel = sim::Line::ChainModel;
using Line = std::tuple<AdapterKind, bool, ChainModel>;

class ChainEndCases : public testing::TestWithParam<Line> {
protected:
    AdapterKind kind() const { return std::get<0>(GetParam()); }
    bool answers() const { return std::get<1>(GetParam()); }
    ChainModel model() const { return std::get<2>(GetParam()); }

    void applyLine(const Bench& bench) const {
        bench.line().chainModel = model();
        for (std::size_t chip = 0; chip < bench.line().size(); ++chip) {
            bench.tpz(chip).answersOutsideBissC = answers();
        }
    }
};

std::string lineName(const testing::TestParamInfo<Line>& info) {
    const auto& [kind, answers, model] = info.param;
    return support::interfaceName({kind, info.index}) + support::behaviourName(answers) +
           (model == ChainModel::heldBehind ? "HeldBehind" : "EachAnswers");
}

INSTANTIATE_TEST_SUITE_P(, ChainEndCases,
                         testing::Combine(testing::ValuesIn(support::tpzAdapters),
                                          testing::ValuesIn(support::chipBehaviours),
                                          testing::Values(ChainModel::eachAnswers, ChainModel::heldBehind)),
                         lineName);

/// Every answer to a register that detection reads comes with a bad CRC, which is no answer: the chip
/// sends its frames, but nothing of detection hears it.
void hide(sim::TpzSensor& chip) {
    chip.registers.badCrc = {frameFormat, protocolRegister, frameOptions, bankSelect};
}

TEST_P(ChainEndCases, AChipBehindThatDetectionDoesNotHearEndsNoChain) {
    for (const auto& format : {thirteenBits, fiveAndExtension}) {
        SCOPED_TRACE(testing::Message() << "position bits " << format.positionBits());
        const Bench bench{kind(), format, format};
        applyLine(bench);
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
        applyLine(bench);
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
    applyLine(bench);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE), TPZ_OK);
    selectAgain(bench, host);
    if (model() == ChainModel::eachAnswers) hide(bench.tpz(1));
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
    applyLine(bench);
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

namespace {

class ChainEndReads : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, ChainEndReads, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

// A sensor joins the line behind the chain found; its frame, of the same length and CRC, comes first. Single
// reads take the bits behind the chain's last frame too, and stop until the chain is found again.
TEST_P(ChainEndReads, ABitBehindTheChainFailsReadsUntilDetection) {
    const Bench bench{GetParam(), thirteenBits, thirteenBits};
    auto& joining = bench.tpz(1);
    joining.present = false;
    bench.tpz(0).moveTo(0x1A5B);
    joining.moveTo(0x0C3C);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(host.position(), 0x1A5B);

    joining.present = true;
    EXPECT_EQ(host.tryReadSens(), std::pair(int{TPZ_COMM_FAILED}, support::noValues));
    joining.present = false;
    EXPECT_EQ(host.tryReadSens(), std::pair(int{TPZ_COMM_FAILED}, support::noValues));

    joining.present = true;
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_EQ(host.position(), 0x1A5B);
    ASSERT_EQ(setPosition(host, 1), TPZ_OK);
    EXPECT_EQ(host.position(), 0x0C3C);
}

}  // namespace
