#include <gmock/gmock.h>

#include <algorithm>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using support::Bench;
using support::TpzHost;

TEST(Interface, WithoutOneNothingReachesTheChip) {
    const Bench bench;
    const TpzHost host;
    std::array<int, 4> values{};
    int count = 1;
    for (const int result : {
             TPZ_Initialize(host),
             TPZ_ReadParams(host),
             TPZ_WriteParams(host, 0, nullptr),
             TPZ_WriteEeprom(host),
             TPZ_SwitchToBiss(host, &values[0], &values[1]),
             TPZ_ReadSens(host, values.data()),
             TPZ_ReadRegister(host, 0, &count, values.data()),
             TPZ_WriteRegister(host, 0, &count, values.data()),
             TPZ_SetRegister(host, 1, 0, TPZ_MODE_WRITE),
             TPZ_SetParam(host, 26, 9, TPZ_MODE_WRITE),
         }) {
        EXPECT_EQ(result, TPZ_NO_INTERFACE);
    }
    EXPECT_EQ(host.param(26), 9U);

    EXPECT_EQ(TPZ_SetInterface(host, 1, ""), TPZ_COMM_FAILED);
    for (const unsigned type : {4, 5, 6})
        EXPECT_EQ(TPZ_SetInterface(host, type, ""), TPZ_INTERFACE_NOT_FOUND);
}

TEST(Interface, OnlyAKnownAndWorkingMasterIsAccepted) {
    const struct {
        std::uint8_t version, revision;
        bool stuck;
        TPZ_Result result;
        int reportedRevision;
    } cases[] = {
        {0x83, 2, false, TPZ_OK, 2},
        {0x84, 0, false, TPZ_OK, 0},
        {0x52, 7, false, TPZ_OK, 1},
        {0xC0, 0, false, TPZ_OK, 1},
        {0x83, 0, false, TPZ_UNSUPPORTED_MASTER, 0},
        {0x20, 1, false, TPZ_UNSUPPORTED_MASTER, 1},
        {0x00, 1, false, TPZ_INTERFACE_NOT_FOUND, 1},
        {0x83, 1, true, TPZ_MASTER_COMM_FAILED, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(int{each.version});
        const Bench bench{AdapterKind::kv1u, sim::TpzFormat{}};
        bench.master().version = each.version;
        bench.master().revision = each.revision;
        bench.master().stuck[0xE2] = each.stuck;
        const TpzHost host;
        EXPECT_EQ(TPZ_SetInterface(host, 4, ""), each.result);
        EXPECT_EQ(host.config(TPZ_CONFIG_MASTER_VERSION), each.version);
        EXPECT_EQ(host.config(TPZ_CONFIG_MASTER_REVISION), each.reportedRevision);
    }
}

class OnEachInterface : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, OnEachInterface, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(OnEachInterface, ReportsItselfUntilItIsDeselected) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    const TpzHost host{bench};
    unsigned type = 0;
    EXPECT_EQ(TPZ_GetInterface(host, &type), TPZ_OK);
    EXPECT_EQ(type, support::interfaceOf(GetParam()));

    std::array<char, TPZ_INFO_TEXT_SIZE> text{};
    const bool usb = GetParam() != AdapterKind::kv1u;
    EXPECT_EQ(TPZ_GetInterfaceInfo(host, 1, text.data()), usb ? 5 : 4);
    EXPECT_EQ(TPZ_GetInterfaceInfo(host, 0, text.data()), usb ? 0 : 4);
    EXPECT_EQ(text.data(), usb ? bench.usb().serialNumber : "");

    EXPECT_EQ(TPZ_SetInterface(host, 0, ""), TPZ_OK);
    EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
}

// The codes pass through hertz in floating point, which must round alike on every platform.
TEST_P(OnEachInterface, EveryClockAndRateCodeReachesTheMaster) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    const auto programmed = [&](int slot, int code, std::uint8_t address) {
        TPZ_SetConfig(host, slot, code);
        EXPECT_EQ(TPZ_ReadSensCycles(host, nullptr, nullptr, nullptr, nullptr, nullptr, 0), TPZ_OK);
        return bench.master().readRegister(address);
    };
    for (int code = 0; code < 32; ++code) {
        EXPECT_EQ(programmed(TPZ_CONFIG_MASTER_CLOCK, code, 0xE6) & 0x1F, code == 16 ? 15 : code);
    }
    for (int code = 0; code < 256; ++code) {
        // On a KV1 the codes 124 and 131 both mean 8 kHz; on a KV2 the codes 125 to 127 all mean "stopped".
        const int expected = GetParam() == AdapterKind::kv1u ? (code == 131 ? 124 : code)
                                                             : (code == 126 || code == 127 ? 125 : code);
        EXPECT_EQ(programmed(TPZ_CONFIG_FRAME_RATE, code, 0xE8), expected);
    }
}

TEST_P(OnEachInterface, AFailedStartUpIsReported) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    const TpzHost host{bench};
    bench.adapter().unplug();
    EXPECT_EQ(TPZ_Initialize(host), GetParam() == AdapterKind::kv1u ? 8 : 13);
}

TEST_P(OnEachInterface, ReadingAfterADumpStillGivesThisChipsPosition) {
    const Bench bench{GetParam(), sim::TpzFormat{}, sim::TpzFormat{}};
    bench.tpz(0).moveTo(111);
    bench.tpz(1).moveTo(222);
    const TpzHost host{bench};
    const support::TempDir folder;
    const auto file = folder.path("master.txt");

    for (const int position : {0, 1}) {
        TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        EXPECT_EQ(TPZ_SaveMasterConfig(host, file.c_str()), TPZ_OK);
        EXPECT_EQ(host.position(), 111 * (position + 1));
    }
    EXPECT_THAT(support::readFile(file), testing::StartsWith("Adr.: "));
}

TEST_P(OnEachInterface, ADumpBeforeAnyDetectionAssumesOneSensor) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    bench.tpz().moveTo(111);
    const TpzHost host{bench};
    TPZ_SetRegister(host, 0, bench.tpz().registers[0], TPZ_MODE_IMAGE);
    const support::TempDir folder;
    EXPECT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
    EXPECT_EQ(host.position(), 111);
}

TEST_P(OnEachInterface, TheMasterIsPreparedAgainOnlyAfterAChange) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    bench.master().recording = true;
    using Writes = std::vector<sim::RegisterWrite>;
    Writes preparation{{0xE0, 0}, {0xE1, 0}, {0xE2, 0}, {0xE3, 0}, {0xE4, 0}, {0xE5, 0xC0}, {0xE9, 0}};
    const auto rest = GetParam() == AdapterKind::kv1u ? Writes{{0xC0, 0x80}, {0xF4, 0}, {0x00, 0}}
                                                      : Writes{{0xEF, 0}, {0xF5, 0}};
    preparation.insert(preparation.end(), rest.begin(), rest.end());
    const auto readPrepares = [&] {
        bench.master().writes.clear();
        host.position();
        return !std::ranges::search(bench.master().writes, preparation).empty();
    };

    EXPECT_TRUE(readPrepares());
    EXPECT_FALSE(readPrepares());
    TPZ_SetConfig(host, TPZ_CONFIG_MASTER_CLOCK, 5);
    EXPECT_TRUE(readPrepares());
}

}  // namespace
