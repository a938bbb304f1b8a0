#include <gmock/gmock.h>

#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using support::Bench;
using support::TpzHost;

class OnEachAdapter : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, OnEachAdapter, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(OnEachAdapter, ServesOneHandleAtATime) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    bench.tpz().moveTo(111);
    const TpzHost host{bench};
    const TpzHost other;
    const auto type = support::interfaceOf(GetParam());
    EXPECT_EQ(TPZ_SetInterface(other, type, ""), TPZ_INTERFACE_NOT_FOUND);

    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_EQ(host.position(), 111);
    ASSERT_EQ(TPZ_SetInterface(host, TPZ_INTERFACE_NONE, ""), TPZ_OK);
    EXPECT_EQ(TPZ_SetInterface(other, type, ""), TPZ_OK);
}

TEST_P(OnEachAdapter, RawRegisterAccessEndsAtTheLastRegister) {
    const Bench bench{GetParam(), sim::TpzFormat{}};
    sim::SlaveRegisters& chip = bench.tpz().registers;
    // Values to tell the registers apart, beside the configuration and the bank selection.
    for (int address = 32; address < TPZ_REGISTER_COUNT; ++address) {
        if (address != sim::SlaveRegisters::bankSelect) chip[address] = address + 1;
    }
    const TpzHost host{bench};
    // The address counts by its low 8 bits.
    const struct {
        int address, count;
        bool taken;
    } cases[] = {
        {0, 128, true},  {64, 64, true},  {127, 1, true},  {0x100 + 126, 2, true},
        {0, 129, false}, {1, 128, false}, {127, 2, false}, {0x100 + 127, 2, false},
        {128, 1, false}, {255, 1, false}, {0, 256, false}, {0, 0x7FFFFFFF, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.address << ", " << each.count);
        const auto first = static_cast<std::uint8_t>(each.address);
        const auto size = static_cast<std::size_t>(each.taken ? each.count : 1);
        std::vector<int> values(size, support::untouched);
        chip.reads.clear();
        int count = each.count;
        EXPECT_EQ(TPZ_ReadRegister(host, each.address, &count, values.data()),
                  each.taken ? TPZ_OK : TPZ_INVALID_VALUE);
        EXPECT_EQ(count, each.count);
        if (!each.taken) {
            EXPECT_THAT(chip.reads, testing::IsEmpty());
            EXPECT_EQ(values.front(), support::untouched);
            values.front() = first + 1;
        }

        chip.writes.clear();
        EXPECT_EQ(TPZ_WriteRegister(host, each.address, &count, values.data()),
                  each.taken ? TPZ_OK : TPZ_INVALID_VALUE);
        EXPECT_EQ(count, each.count);
        if (!each.taken) {
            EXPECT_THAT(chip.writes, testing::IsEmpty());
        }
        for (std::size_t i = 0; each.taken && i < size; ++i) {
            EXPECT_EQ(values[i], chip[first + i]);
        }
    }
}

// Without a detected chain the handle takes it that there is one sensor: the one whose frame the master sees
// first.
TEST_P(OnEachAdapter, ADumpBeforeDetectionReadsTheLastSensorOfAChainAtPositionZero) {
    const Bench bench{GetParam(), sim::TpzFormat{}, sim::TpzFormat{}, sim::TpzFormat{}};
    for (std::size_t index = 0; index < 3; ++index) bench.tpz(index).moveTo(111 * (index + 1));
    const TpzHost host{bench};
    TPZ_SetRegister(host, 0, bench.tpz(2).registers[0], TPZ_MODE_IMAGE);
    const support::TempDir folder;
    ASSERT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
    EXPECT_EQ(host.position(), 333);
}

}  // namespace
