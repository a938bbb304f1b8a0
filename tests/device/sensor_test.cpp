/*
 * Reads sensor values through the exported TPZ functions from simulated chips and compares the
 * fields with what the chips were told to send. A Bench holds the simulated adapter and the chain
 * of chips, and a TpzHost built on it makes the calls. As a rule TPZ_ReadParams comes first, since
 * a read needs the chip's frame format to cut the bits into fields. Many tests then alter the
 * library's image of the registers, the chip or the transport, and check that the cut follows what
 * the chip really sends. A cycle that yields no value must leave the caller's buffers at
 * untouched.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::Bench;
using support::SensorValues;
using support::TpzHost;
using support::untouched;

struct Run {
    int result = 0;
    std::vector<SensorValues> values;
    std::vector<int> index;
};

Run readCycles(const TpzHost& host, int count) {
    // The buffers start as untouched, so an element that the library leaves alone can be told from
    // one that it fills. A count of 0 gives empty buffers and a Run without values.
    std::vector extension(count, untouched), position = extension, status = extension, warning = extension;
    Run run{.index = extension};
    run.result = TPZ_ReadSensCycles(host, extension.data(), position.data(), status.data(), warning.data(),
                                    run.index.data(), count);
    // The library fills one array per field. This turns them into one row per cycle, in the order
    // TPZ_SENS_EXTENSION to TPZ_SENS_WARNING, so that a test can index a row with those names.
    for (int i = 0; i < count; ++i) run.values.push_back({extension[i], position[i], status[i], warning[i]});
    return run;
}

// Checks host.readSens() and a run of three cycles against the same values. The comparison takes
// in all four fields, so a field that the frame does not carry must still be untouched.
void expectSinglyAndInARun(const TpzHost& host, const SensorValues& expected) {
    EXPECT_EQ(host.readSens(), expected);
    const auto run = readCycles(host, 3);
    EXPECT_EQ(run.result, TPZ_OK);
    EXPECT_THAT(run.values, testing::Each(expected));
}

/// Takes a BiSS C chip whose parameters have been read to `format`, as a host would.
void configure(const TpzHost& host, const TpzFormat& format) {
    const std::pair<unsigned, unsigned> parameters[] = {
        {TPZ_PARAM_RESOLUTION, format.lengthCode},
        {TPZ_PARAM_EXTENSION, format.extensionCode},
        {TPZ_PARAM_SSI_NO_STATUS, format.compact},
        {TPZ_PARAM_STATUS_FORM, format.safeguarded},
        {TPZ_PARAM_SSI_GRAY, format.gray},
        // The protocol last: outside BiSS C the chip cannot confirm a write.
        {TPZ_PARAM_BISS_C, format.bissC},
        {TPZ_PARAM_SSI, format.ssi},
    };
    for (const auto& [id, value] : parameters) {
        // Only a parameter that differs is written. A format with .bissC = false therefore ends
        // with the write to TPZ_PARAM_BISS_C: TPZ_PARAM_SSI already holds 0, and no write follows
        // once the chip has left BiSS C.
        if (host.param(id) != value) {
            EXPECT_EQ(TPZ_SetParam(host, id, value, TPZ_MODE_WRITE), 0) << id;
        }
    }
}

/// A chip whose parameters have been read, then taken to `format`. It sends the same values in every format,
/// each cut to its field.
struct ConfiguredChip {
    // The chip starts in the default format, BiSS C, because its registers can be read there;
    // configure() then takes it to the wanted one. The checks use EXPECT_EQ, as the ASSERT macros
    // return from the function and do not compile in a constructor.
    ConfiguredChip(AdapterKind kind, const TpzFormat& format, bool answersOutsideBissC = false)
        : bench{kind, TpzFormat{}} {
        bench.tpz().answersOutsideBissC = answersOutsideBissC;
        // The position fills 13 bits and the extension 24, with varied digits, so that a shifted
        // cut shows. An 8-bit extension field keeps 0xD9 and a 12-bit one 0x6D9.
        bench.tpz().moveTo(0x1A5B);
        bench.tpz().extension = 0xC3B6D9;
        bench.tpz().status = 0b10;
        EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
        configure(host, format);
    }

    // The host is built from the bench, so the bench must be declared first; it is then also
    // destroyed last. Tests unpack the two by position, as auto& [bench, host].
    const Bench bench;
    const TpzHost host{bench};
};

/// Each case whose chip leaves BiSS C once with each behaviour of such a chip, the others once.
template <typename Case, std::size_t count>
std::vector<std::pair<bool, Case>> withBothBehaviours(const Case (&cases)[count]) {
    std::vector<std::pair<bool, Case>> runs;
    for (const bool answers : support::chipBehaviours) {
        for (const Case& each : cases) {
            // A case that stays in BiSS C is left out when answers is true, as that setting
            // concerns only a chip outside it. Of the 14 formats in SplitsEveryFrameFormat 7 leave
            // BiSS C, so the behaviours false and true give 21 runs.
            if (!answers || each.format.ssi || !each.format.bissC) runs.emplace_back(answers, each);
        }
    }
    return runs;
}

class ReadSens : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, ReadSens, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(ReadSens, SplitsEveryFrameFormat) {
    const struct {
        const char* name;
        TpzFormat format;
        // The chip's status 0b10 comes back whole as 2, or with .safeguarded split into its upper
        // bit 1 and its lower bit 0. Where the frame carries no status, the missing bits read as
        // ones: 3, or 1 and 1.
        SensorValues expected;
        // The data length counts extension, position and status, but no CRC or zero bits: 24 + 13
        // + 2 = 39, or 12 + 13 = 25 without status.
        int dataLength, crc;
    } cases[] = {
        {"BiSS C, short CRC", {}, {untouched, 0x1A5B, 2, untouched}, 15, 37},
        {"BiSS C, long CRC", {.safeguarded = true}, {untouched, 0x1A5B, 1, 0}, 15, 67},
        {"3 bits", {.lengthCode = 13, .safeguarded = true}, {untouched, 3, 1, 0}, 5, 67},
        {"8-bit extension", {.lengthCode = 16, .extensionCode = 1}, {0xD9, 0x25B, 2, untouched}, 21, 37},
        {"12-bit extension", {.lengthCode = 31, .extensionCode = 2}, {0x6D9, 0x1B, 2, untouched}, 19, 67},
        {"24-bit extension", {.extensionCode = 3}, {0xC3B6D9, 0x1A5B, 2, untouched}, 39, 67},
        {"BiSS B", {.bissC = false}, {untouched, 0x1A5B, 2, untouched}, 15, 37},
        {"BiSS B, long CRC", {.extensionCode = 2, .bissC = false}, {0x6D9, 0x1A5B, 2, untouched}, 27, 67},
        {"BiSS ignores the SSI options",
         {.compact = true, .gray = true},
         {untouched, 0x1A5B, 2, untouched},
         15,
         37},
        {"SSI", {.ssi = true}, {untouched, 0x1A5B, 2, untouched}, 15, 0},
        {"SSI without status", {.ssi = true, .compact = true}, {untouched, 0x1A5B, 3, untouched}, 13, 0},
        {"Gray", {.extensionCode = 3, .ssi = true, .gray = true}, {0xC3B6D9, 0x1A5B, 2, untouched}, 39, 0},
        {"triple", {.ssi = true, .safeguarded = true}, {untouched, 0x1A5B, 1, 0}, 15, 0},
        {"triple Gray without status",
         {.extensionCode = 2, .ssi = true, .compact = true, .safeguarded = true, .gray = true},
         {0x6D9, 0x1A5B, 1, 1},
         25,
         0},
    };
    for (const auto& [answers, each] : withBothBehaviours(cases)) {
        SCOPED_TRACE(std::string(each.name) + ", " + support::behaviourName(answers));
        const ConfiguredChip chip{GetParam(), each.format, answers};
        const auto& [bench, host] = chip;
        expectSinglyAndInARun(host, each.expected);
        EXPECT_EQ(host.config(TPZ_CONFIG_DATA_LENGTH), each.dataLength);
        EXPECT_EQ(host.config(TPZ_CONFIG_CRC_POLYNOMIAL), each.crc);
    }
}

TEST_P(ReadSens, FindsEachChipOfAChain) {
    const Bench bench{GetParam(), TpzFormat{.extensionCode = 1},
                      TpzFormat{.lengthCode = 8, .safeguarded = true},
                      TpzFormat{.extensionCode = 2, .compact = true}};
    // Each chip holds the extension 0x881: a field of 8 bits keeps 0x81, one of 12 bits keeps it
    // whole, and the chip in the middle sends none.
    const std::array<SensorValues, 3> expected{
        {{0x81, 1000, 3, untouched}, {untouched, 200, 1, 1}, {0x881, 3000, 3, untouched}}};
    for (int position = 0; position < 3; ++position) {
        bench.tpz(position).moveTo(expected[position][TPZ_SENS_POSITION]);
        bench.tpz(position).extension = 0x881;
    }
    const TpzHost host{bench};
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        expectSinglyAndInARun(host, expected[position]);
    }
    TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 3);
    EXPECT_EQ(readCycles(host, 1).result, TPZ_COMM_FAILED);
}

TEST(ReadSensOnKv1u, AChainOfMoreThanThreeIsFoundButNeverRead) {
    const Bench bench{AdapterKind::kv1u, TpzFormat{}, TpzFormat{}, TpzFormat{}, TpzFormat{}};
    const TpzHost host{bench};
    for (int position = 0; position < 4; ++position) {
        SCOPED_TRACE(position);
        bench.tpz(position).moveTo(100 + position);
        TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        // The parameters of all four chips can be read, but not their values, and that holds at
        // position 0 too: the length of the whole chain decides, not the place of the chosen chip.
        const auto run = readCycles(host, 2);
        EXPECT_EQ(run.result, TPZ_COMM_FAILED);
        EXPECT_THAT(run.values, testing::Each(SensorValues{untouched, untouched, untouched, untouched}));
    }
}

TEST_P(ReadSens, ReadsEachChipOfAFullChainOfLongFrames) {
    // Each chip sends 24 + 13 + 2 + 6 bits and a zero bit. The KV1 has room for three such frames.
    const int chipCount = GetParam() == AdapterKind::kv1u ? 3 : 8;
    Bench bench{GetParam()};
    std::vector<SensorValues> expected;
    for (int chip = 0; chip < chipCount; ++chip) {
        auto& sensor = bench.add<sim::TpzSensor>(TpzFormat{.extensionCode = 3});
        expected.push_back({0xC00000 + 0x10101 * chip, 0x1000 + 0x123 * chip, 3, untouched});
        sensor.extension = expected.back()[TPZ_SENS_EXTENSION];
        sensor.moveTo(expected.back()[TPZ_SENS_POSITION]);
    }
    const TpzHost host{bench};
    // 4 kHz: a frame of eight such chips takes some 190 µs at the master's 2 MHz.
    ASSERT_EQ(TPZ_SetConfig(host, TPZ_CONFIG_FRAME_RATE, 135), TPZ_OK);
    for (int position = 0; position < chipCount; ++position) {
        SCOPED_TRACE(position);
        TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, position);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        expectSinglyAndInARun(host, expected[position]);
    }
}

TEST_P(ReadSens, DeliversConsecutiveCyclesOnceTheChainIsKnown) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    // Until the parameters have been read the frame format is unknown, and a read has to fail.
    EXPECT_EQ(readCycles(host, 1).result, TPZ_COMM_FAILED);
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_EQ(readCycles(host, 0).result, TPZ_OK);
    // A caller may pass null for the arrays, and the run still succeeds.
    EXPECT_EQ(TPZ_ReadSensCycles(host, nullptr, nullptr, nullptr, nullptr, nullptr, 2), TPZ_OK);

    // The position moves by 5 a frame, so a skipped or repeated frame breaks the sequence: cycle
    // 99 must show 495 more than cycle 0, and an index 99 higher.
    bench.tpz().stepPerFrame = 5;
    const auto run = readCycles(host, 100);
    ASSERT_EQ(run.result, TPZ_OK);
    for (int cycle = 1; cycle < 100; ++cycle) {
        EXPECT_EQ(run.values[cycle][TPZ_SENS_POSITION], run.values[0][TPZ_SENS_POSITION] + 5 * cycle);
        EXPECT_EQ(run.index[cycle], run.index[0] + cycle);
    }
}

// TPZ_MODE_IMAGE changes the library's copy of the registers and leaves the chip alone, which goes
// on sending its old format. The cut therefore has to follow what the chip is known to hold, not
// the image.
TEST_P(ReadSens, AnEditOfTheImageAloneDoesNotMoveTheCut) {
    const struct {
        const char* name;
        TpzFormat format;
        SensorValues expected;
    } cases[] = {
        {"BiSS C", {}, {untouched, 0x1A5B, 2, untouched}},
        {"SSI", {.extensionCode = 1, .ssi = true}, {0xD9, 0x1A5B, 2, untouched}},
        {"triple Gray without status",
         {.extensionCode = 3, .ssi = true, .compact = true, .safeguarded = true, .gray = true},
         {0xC3B6D9, 0x1A5B, 1, 1}},
    };
    for (const auto& [answers, each] : withBothBehaviours(cases)) {
        SCOPED_TRACE(std::string(each.name) + ", " + support::behaviourName(answers));
        const ConfiguredChip chip{GetParam(), each.format, answers};
        const auto& [bench, host] = chip;
        ASSERT_EQ(host.readSens(), each.expected);

        for (const unsigned id : {TPZ_PARAM_RESOLUTION, TPZ_PARAM_EXTENSION, TPZ_PARAM_BISS_C, TPZ_PARAM_SSI,
                                  TPZ_PARAM_SSI_NO_STATUS, TPZ_PARAM_STATUS_FORM, TPZ_PARAM_SSI_GRAY}) {
            SCOPED_TRACE(id);
            const unsigned old = host.param(id);
            // Each edit names a format that the chip does not send. XOR with 2 turns extension
            // code 1 into 3 and 3 into 1, which would change the field between 8 and 24 bits. The
            // remaining parameters are single bits and are flipped.
            const unsigned edited =
                id == TPZ_PARAM_RESOLUTION ? old + 5 : old ^ (id == TPZ_PARAM_EXTENSION ? 2 : 1);
            ASSERT_EQ(TPZ_SetParam(host, id, edited, TPZ_MODE_IMAGE), TPZ_OK);
            EXPECT_EQ(host.readSens(), each.expected);
            // The master is set up again for the next read.
            TPZ_SetConfig(host, TPZ_CONFIG_USER_FLAG, 0);
            expectSinglyAndInARun(host, each.expected);
            TPZ_SetParam(host, id, old, TPZ_MODE_IMAGE);
        }
    }
}

TEST_P(ReadSens, AnEditOfTheImageAloneDoesNotMoveTheCutOfANeighbour) {
    const Bench bench{GetParam(), TpzFormat{}, TpzFormat{}};
    bench.tpz(0).moveTo(100);
    bench.tpz(1).moveTo(200);
    const TpzHost host{bench};
    TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, 1);
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    ASSERT_EQ(host.position(), 200);

    // Without the zero bit after this chip's frame, the next chip's would begin a bit earlier.
    TPZ_SetParam(host, TPZ_PARAM_SSI_NO_STATUS, 1, TPZ_MODE_IMAGE);
    // The next read sets the master up again, and with it the layout of both chips' frames, so a
    // layout taken from the edited image would show here.
    TPZ_SetConfig(host, TPZ_CONFIG_USER_FLAG, 0);
    expectSinglyAndInARun(host, {untouched, 200, 3, untouched});
}

TEST_P(ReadSens, ALoadedFileOrRegisterCountsOnceItIsWritten) {
    constexpr int grayRegister = 5;
    constexpr int grayBit = 0x80;
    for (const bool answers : support::chipBehaviours) {
        SCOPED_TRACE(support::behaviourName(answers));
        const ConfiguredChip chip{GetParam(), {.ssi = true}, answers};
        const auto& [bench, host] = chip;
        const support::TempDir folder;
        const auto file = folder.path("params.hex");

        // Code 8 gives 8 bits of the position.
        TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 8, TPZ_MODE_IMAGE);
        ASSERT_EQ(TPZ_SaveParams(host, file.c_str()), TPZ_OK);
        // The image goes back to code 3 before the load, so the 8 can only come from the file.
        TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 3, TPZ_MODE_IMAGE);
        ASSERT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_OK);
        TPZ_SetRegister(host, grayRegister, host.imageRegister(grayRegister) | grayBit, TPZ_MODE_IMAGE);
        // The image now asks for 8 bits in Gray code, while the chip still sends 13 bits in
        // binary.
        TPZ_SetConfig(host, TPZ_CONFIG_USER_FLAG, 0);
        expectSinglyAndInARun(host, {untouched, 0x1A5B, 2, untouched});

        ASSERT_EQ(TPZ_WriteParams(host, 0, nullptr), TPZ_OK);
        // The chip has taken the image, and the cut must change with it: 0x1A5B cut to 8 bits is
        // 0x5B, and getting exactly that shows that the Gray code is undone.
        ASSERT_TRUE(bench.tpz().format().gray);
        expectSinglyAndInARun(host, {untouched, 0x5B, 2, untouched});
    }
}

/// Runs `call` once with each of its write transfers failing in turn, and `check` after each run.
template <typename Call, typename Check>
void failEachWriteOf(const Bench& bench, Call call, Check check) {
    auto& errors = bench.stream().writeErrors;
    // Each write uses up one entry, 0 to pass and 1 to fail. If the call makes three writes,
    // passing runs through 0, 1 and 2 with one failure each. At 3 the failing entry is left over,
    // which shows that the call ran undisturbed and ends the loop.
    for (std::size_t passing = 0;; ++passing) {
        SCOPED_TRACE(testing::Message() << "after " << passing << " writes");
        errors.assign(passing, 0);
        errors.push_back(1);
        call();
        const bool passed = !errors.empty();
        // Cleared before check(), whose own transfers must not meet a leftover failure.
        errors.clear();
        check();
        if (passed) break;
    }
}

/// Reads one cycle and a run, which must give `expected` or fail.
void expectRightOrNone(const TpzHost& host, const SensorValues& expected) {
    for (const int count : {1, 3}) {
        const auto run = readCycles(host, count);
        // When the run fails, each of its rows must be untouched; a partly filled buffer does not
        // pass.
        EXPECT_THAT(run.values, testing::Each(run.result == 0 ? expected
                                                              : SensorValues{untouched, untouched, untouched,
                                                                             untouched}));
    }
}

TEST_P(ReadSens, RegistersOfAnotherBankDoNotMoveTheCut) {
    const ConfiguredChip chip{GetParam(), {.extensionCode = 3}};
    const auto& [bench, host] = chip;
    const SensorValues expected{0xC3B6D9, 0x1A5B, 2, untouched};
    auto& registers = bench.tpz().registers;
    // In the configuration these would say that the status is an error and a warning bit.
    registers.bank(1)[0] = 0xE3;
    registers.bank(1)[3] = 0x80;
    constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
    const auto selectBank = [&](int bank) {
        int count = 1;
        return TPZ_WriteRegister(host, bankSelect, &count, &bank);
    };
    const auto readBank = [&] {
        std::array<int, 16> values{};
        int count = values.size();
        return TPZ_ReadRegister(host, 0, &count, values.data()) == 0 ? values[0] : untouched;
    };

    ASSERT_EQ(selectBank(1), 0);
    ASSERT_EQ(readBank(), 0xE3);
    expectSinglyAndInARun(host, expected);
    ASSERT_EQ(selectBank(0), 0);
    expectSinglyAndInARun(host, expected);

    // Another program selects the bank, and the host reads the selection.
    registers[bankSelect] = 1;
    int bank = 0;
    int count = 1;
    // The selection was changed in the chip directly, so this read is what tells the library about
    // it.
    ASSERT_EQ(TPZ_ReadRegister(host, bankSelect, &count, &bank), TPZ_OK);
    ASSERT_EQ(readBank(), 0xE3);
    expectSinglyAndInARun(host, expected);

    // A selection that fails may have reached the chip or not, and so may a write after it.
    const auto chipsValues = [&] {
        // The simulated chip is asked what it really holds, because after a failed write the
        // result alone cannot tell. With the status split, 0b10 reads as 1 and 0.
        const bool errorAndWarning = bench.tpz().format().safeguarded;
        return errorAndWarning ? SensorValues{0xC3B6D9, 0x1A5B, 1, 0} : expected;
    };
    ASSERT_EQ(selectBank(0), 0);
    failEachWriteOf(
        bench,
        [&] {
            selectBank(1);
            TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 1, TPZ_MODE_WRITE);
        },
        [&] {
            // The result does not matter. The read shows the library registers whose bank may be
            // in doubt, and these must not lead to a wrong cut.
            readBank();
            expectRightOrNone(host, chipsValues());
            ASSERT_EQ(selectBank(0), 0);
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 0, TPZ_MODE_WRITE), TPZ_OK);
            expectSinglyAndInARun(host, expected);
        });

    // One read shows the bank together with the registers that it selects.
    registers[bankSelect] = 1;
    std::array<int, TPZ_REGISTER_COUNT> all{};
    count = all.size();
    ASSERT_EQ(TPZ_ReadRegister(host, 0, &count, all.data()), TPZ_OK);
    ASSERT_EQ(all[bankSelect], 1);
    expectSinglyAndInARun(host, expected);
}

// A chip may refuse registers, the bank selection among them; that must not keep it from being read for good.
TEST_P(ReadSens, RefusedRegistersLeaveNoLastingDoubt) {
    const SensorValues expected{0xC3B6D9, 0x1A5B, 2, untouched};
    constexpr int grayRegister = 5;
    for (const int refused : {int{sim::SlaveRegisters::bankSelect}, grayRegister}) {
        SCOPED_TRACE(refused);
        // The KV1U's master reads registers 0 to 15 as one block, which a refused one fails.
        if (refused == grayRegister && GetParam() == AdapterKind::kv1u) continue;
        const ConfiguredChip chip{GetParam(), {.extensionCode = 3}};
        const auto& [bench, host] = chip;
        bench.tpz().registers.refused = {refused};
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        expectSinglyAndInARun(host, expected);

        int count = 1;
        int value = 1;
        // The results of both writes are left open. They may leave the library unsure of the
        // chip's format, and the TPZ_ReadParams that follows has to settle that, or the chip could
        // not be read again.
        TPZ_WriteRegister(host, refused, &count, &value);
        TPZ_WriteParams(host, 0, nullptr);
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        expectSinglyAndInARun(host, expected);
    }
}

TEST_P(ReadSens, NoWriteThatFailsYieldsAWrongValue) {
    const auto setGray = [](const TpzHost& host) {
        return TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, !host.param(TPZ_PARAM_SSI_GRAY), TPZ_MODE_WRITE);
    };
    const auto writeParams = [](const TpzHost& host) {
        // Code 8 gives 8 bits of the position, code 3 13 bits.
        const bool gray = host.param(TPZ_PARAM_SSI_GRAY) == 0;
        // The Gray bit tells which of two formats the image holds: code 8 with Gray or code 3
        // without. Both parameters change together, so a write that is cut short can leave the
        // chip with only one of them.
        TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, gray ? 8 : 3, TPZ_MODE_IMAGE);
        TPZ_SetParam(host, TPZ_PARAM_SSI_GRAY, gray, TPZ_MODE_IMAGE);
        return TPZ_WriteParams(host, 0, nullptr);
    };
    const struct {
        const char* name;
        /// Changes the chip's frame, or changes it back.
        int (*write)(const TpzHost&);
    } cases[] = {{"one parameter", setGray}, {"all registers", writeParams}};
    for (const bool answers : support::chipBehaviours) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.name) + ", " + support::behaviourName(answers));
            const ConfiguredChip chip{GetParam(), {.ssi = true}, answers};
            const auto& [bench, host] = chip;
            const auto chipsValues = [&] {
                // Asks the simulated chip for its width, as a failed write may or may not have
                // arrived: 8 position bits give 0x5B, and 13 give 0x1A5B.
                const auto positionBits = bench.tpz().format().positionBits();
                return SensorValues{untouched, 0x1A5B & ((1 << positionBits) - 1), 2, untouched};
            };

            failEachWriteOf(
                bench, [&] { each.write(host); },
                [&] {
                    expectRightOrNone(host, chipsValues());
                    // Once its registers are written again, the chip is read as it sends.
                    ASSERT_EQ(each.write(host), 0);
                    expectSinglyAndInARun(host, chipsValues());
                });
        }
    }
}

TEST_P(ReadSens, AWriteWhoseAnswerIsSpoiltGivesNoValueUntilItIsRepeated) {
    const ConfiguredChip chip{GetParam(), {.extensionCode = 3}};
    const auto& [bench, host] = chip;
    auto& registers = bench.tpz().registers;

    // The chip takes the value, but the master cannot tell.
    registers.badCrc = {3};
    EXPECT_NE(TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 1, TPZ_MODE_WRITE), TPZ_OK);
    registers.badCrc = {};
    ASSERT_TRUE(bench.tpz().format().safeguarded);
    // The call failed although the chip has changed, so the library cannot know which format is on
    // the line. A single cycle and a run both have to fail and deliver nothing.
    for (const int count : {1, 3}) {
        const auto run = readCycles(host, count);
        EXPECT_EQ(run.result, TPZ_COMM_FAILED);
        EXPECT_THAT(run.values, testing::Each(testing::Each(untouched)));
    }

    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_STATUS_FORM, 1, TPZ_MODE_WRITE), TPZ_OK);
    expectSinglyAndInARun(host, {0xC3B6D9, 0x1A5B, 1, 0});
}

TEST_P(ReadSens, AnImageTakenForAChipThatWasNeverReadIsKeptAgainstLaterEdits) {
    const Bench bench{GetParam(), TpzFormat{.ssi = true}};
    bench.tpz().moveTo(0x1A5B);
    bench.tpz().status = 0b10;
    const TpzHost host{bench};
    const support::TempDir folder;
    const SensorValues expected{untouched, 0x1A5B, 2, untouched};

    // A chip in SSI cannot show its registers, so the host tells the image what they hold.
    ASSERT_NE(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_EQ(readCycles(host, 1).result, TPZ_COMM_FAILED);
    // Only the image changes here. With the protocol set to SSI it matches the chip, and the reads
    // that follow rest on it.
    TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_IMAGE);
    ASSERT_EQ(TPZ_SaveMasterConfig(host, folder.path("master.txt").c_str()), TPZ_OK);
    expectSinglyAndInARun(host, expected);

    for (const auto& [id, value] : {std::pair{TPZ_PARAM_SSI_GRAY, 1U}, {TPZ_PARAM_RESOLUTION, 8U}}) {
        SCOPED_TRACE(id);
        const unsigned old = host.param(id);
        ASSERT_EQ(TPZ_SetParam(host, id, value, TPZ_MODE_IMAGE), TPZ_OK);
        TPZ_SetConfig(host, TPZ_CONFIG_USER_FLAG, 0);
        expectSinglyAndInARun(host, expected);
        TPZ_SetParam(host, id, old, TPZ_MODE_IMAGE);
    }
}

TEST_P(ReadSens, ABadCrcDeliversNoValue) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    // The CRC goes wrong only after the parameters are known, so the failure comes from the check
    // of the frame and not from an unknown format.
    bench.tpz().corruptCrc();
    for (const int count : {1, 3}) {
        const auto run = readCycles(host, count);
        EXPECT_EQ(run.result, TPZ_COMM_FAILED);
        EXPECT_THAT(run.values, testing::Each(testing::Each(untouched)));
    }
}

TEST_P(ReadSens, AnAdapterFailureIsNotTakenForTheEndOfTheChain) {
    const Bench bench{GetParam(), TpzFormat{}, TpzFormat{}};
    const TpzHost host{bench};
    bool failing = true;
    bench.tpz().beforeFrame = [&](sim::Sensor& first) {
        const bool firstIsKnown = first.registers.reads.size() == 2;
        // The failure is armed once, when two register reads show that the first chip is known:
        // four writes then pass and the fifth fails. Taken for the end of the chain, it would let
        // TPZ_ReadParams succeed with one chip.
        if (firstIsKnown && std::exchange(failing, false)) bench.stream().writeErrors = {0, 0, 0, 0, 1};
    };
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_USB_FAILED);
    EXPECT_EQ(readCycles(host, 1).result, TPZ_COMM_FAILED);
}

TEST_P(ReadSens, CopiesThatDifferEndTheRunAtThatCycle) {
    const struct {
        TpzFormat format;
        SensorValues expected;
        /// Counted from the first bit of a copy.
        int flippedBit;
    } cases[] = {
        {{.ssi = true, .safeguarded = true}, {untouched, 0x1A5B, 1, 0}, 4},
        // The top bit of the extension, the 39th of the data.
        {{.extensionCode = 3, .ssi = true, .safeguarded = true}, {0xC3B6D9, 0x1A5B, 1, 0}, 0},
    };
    for (const auto& [answers, each] : withBothBehaviours(cases)) {
        SCOPED_TRACE(support::behaviourName(answers));
        const ConfiguredChip chip{GetParam(), each.format, answers};
        const auto& [bench, host] = chip;
        ASSERT_EQ(host.readSens(), each.expected);

        // Each copy is followed by the status and two zero bits.
        const int copyBits = each.format.extensionBits() + each.format.positionBits() + 4;
        for (const int copy : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << "extension " << each.format.extensionBits() << ", copy " << copy);
            // Late enough to lie behind the frames that an adapter drops at the start of a run.
            const auto faultyFrame = bench.tpz().frameCount() + 60;
            bench.tpz().beforeFrame = [=](sim::Sensor& sensor) {
                // Without an extension a copy takes 13 + 4 = 17 bits, so bit 4 of copy 2 is bit 2
                // * 17 + 4 = 38 of the frame. With 24 extension bits a copy takes 41 bits. Only
                // one frame is changed.
                if (sensor.frameCount() == faultyFrame) sensor.flipBit(copyBits * copy + each.flippedBit, 1);
            };
            const auto run = readCycles(host, 100);
            // Cycles before the faulty frame keep their values and the last one stays untouched;
            // no cycle may deliver a value from copies that differ. A run of 100 is long enough to
            // reach a frame 60 ahead.
            EXPECT_EQ(run.result, TPZ_REPEATED_DATA_DIFFER);
            EXPECT_EQ(run.values.front(), each.expected);
            EXPECT_THAT(run.values.back(), testing::Each(untouched));
            EXPECT_THAT(run.values, testing::Each(testing::AnyOf(each.expected, testing::Each(untouched))));
        }
    }
}

TEST_P(ReadSens, ASetUpThatFailedIsReportedAndRepeated) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    // With this limit the set-up of the master fails. The next read must not take it for done, but
    // set the master up again and deliver the new position.
    bench.stream().writeLimit = 0;
    EXPECT_EQ(readCycles(host, 1).result, TPZ_USB_FAILED);

    bench.stream().writeLimit = sim::unlimited;
    bench.tpz().moveTo(4321);
    EXPECT_EQ(host.position(), 4321);
}

TEST(ReadSensOverUsb, NoSingleFailedTransferYieldsAWrongPosition) {
    const Bench bench{AdapterKind::kv2u, TpzFormat{}};
    bench.tpz().moveTo(4321);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

    auto& errors = bench.stream().writeErrors;
    // Ends when an entry is left over, which means that the read made too few writes to reach the
    // failing one.
    for (std::size_t passing = 0; errors.empty(); ++passing) {
        // This leaves the master programmed for register access.
        ASSERT_EQ(TPZ_SetRegister(host, 9, 0, TPZ_MODE_WRITE), TPZ_OK);
        // Armed after the register write, so that only the read's own transfers can fail.
        errors.assign(passing, 0);
        errors.push_back(1);
        const auto run = readCycles(host, 1);
        EXPECT_EQ(run.values[0][TPZ_SENS_POSITION], run.result == 0 ? 4321 : untouched) << passing;
    }
    errors.clear();
}

TEST(ReadSensRun, LostFramesAreReportedWithTheValuesDelivered) {
    const Bench bench{AdapterKind::kv2u, TpzFormat{}};
    bench.tpz().moveTo(99);
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    bench.usb().firstLostFrame = 60;
    bench.usb().lostFrames = 3;

    const auto run = readCycles(host, 100);
    EXPECT_EQ(run.result, TPZ_FRAMES_LOST);
    EXPECT_THAT(run.values, testing::Each(SensorValues{untouched, 99, 3, untouched}));
    // 100 cycles span 99 steps, and the three lost frames add 3, so the index ends 102 higher. The
    // run still fills all 100 rows.
    EXPECT_EQ(run.index.back() - run.index.front(), 102);
}

}  // namespace
