#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using support::Bench;
using support::TpzHost;

// Each bad record carries the checksum that it would have if its odd digits were read as far as they go.
TEST(HexDigits, DataBytesAndChecksumsTakeTwoHexDigitsEach) {
    const struct {
        const char* name;
        const char* record;
        int result;
    } cases[] = {
        {"letters in a data byte", ":01000000ZZFF", TPZ_INVALID_FILE},
        {"a data byte that ends early", ":010000000GFF", TPZ_INVALID_FILE},
        {"a blank in a data byte", ":01000000 0FF", TPZ_INVALID_FILE},
        {"a sign in a data byte", ":01000000+0FF", TPZ_INVALID_FILE},
        {"a checksum that ends early", ":01000000FFG ", TPZ_INVALID_FILE},
        {"letters in the checksum", ":01000000FFZZ", TPZ_INVALID_FILE},
        {"lower-case digits", ":0100000012ed", TPZ_OK},
        {"an address that ends early", ":0100G00012ED", TPZ_OK},
    };
    const TpzHost host;
    const support::TempDir folder;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto text = std::string{each.record} + "\n:00000001FF\n";
        const auto file = folder.write("image.hex", text);
        int count = 1;
        int value = support::untouched;
        EXPECT_EQ(TPZ_LoadRegister(host, file.c_str(), 0, &count, &value), each.result);
        EXPECT_EQ(value, each.result == TPZ_OK ? 0x12 : support::untouched);

        // A file that cannot be read is not merged into, so its bytes are not lost either.
        const int saved = 0x34;
        count = 1;
        EXPECT_EQ(TPZ_SaveRegister(host, file.c_str(), 1, &count, &saved),
                  each.result == TPZ_OK ? TPZ_OK : TPZ_FILE_NOT_WRITTEN);
        if (each.result != TPZ_OK) {
            EXPECT_EQ(support::readFile(file), text);
        }
    }
}

TEST(HexDigits, AParameterFileWithABadDigitChangesNothing) {
    const TpzHost host;
    const support::TempDir folder;
    const auto file = folder.path("params.hex");
    ASSERT_EQ(TPZ_SaveParams(host, file.c_str()), TPZ_OK);
    ASSERT_EQ(TPZ_SetRegister(host, 1, 0x5A, TPZ_MODE_IMAGE), TPZ_OK);

    // The first data byte, register 0, holds 00; 0Z would be read as 0 if a byte could end early.
    auto text = support::readFile(file);
    ASSERT_EQ(text.substr(9, 2), "00");
    text.replace(9, 2, "0Z");
    folder.write("params.hex", text);
    EXPECT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_INVALID_FILE);
    EXPECT_EQ(host.imageRegister(1), 0x5A);
}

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
        if (address != 64) chip[address] = address + 1;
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
