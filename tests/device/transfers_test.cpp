/*
 * Checks the driver's register and parameter calls against a simulated chip, comparing the result
 * code, the host's image of the registers and the writes that reached the chip. The image has just
 * been read when a test begins; the test then lets the chip refuse, reject or ignore certain
 * registers. The write log is compared in order, so the tests also fix the sequence of writes.
 */
#include <gmock/gmock.h>

#include <vector>

#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using support::TpzHost;
using testing::ElementsAre;
using Writes = std::vector<sim::RegisterWrite>;

// Parameters of the chip that the header does not name, after the registers that hold them.
constexpr unsigned writtenLastBit = 13;   // register 3, bit 3
constexpr unsigned registers5And4 = 17;   // 15 bits
constexpr unsigned registers11And8 = 24;  // the composite parameter
constexpr unsigned register9 = 26;

/// A BiSS C chip whose parameters have been read.
class Transfers : public testing::TestWithParam<AdapterKind> {
protected:
    void SetUp() override {
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        // Reading the parameters writes register 64 itself, which would otherwise head the log
        // that the tests compare.
        chip.writes.clear();
    }

    std::vector<int> writtenAddresses() const {
        std::vector<int> addresses;
        for (const auto& write : chip.writes) addresses.push_back(write.address);
        return addresses;
    }

    support::Bench bench{GetParam(), sim::TpzFormat{}};
    sim::SlaveRegisters& chip = bench.tpz().registers;
    TpzHost host{bench};
};
INSTANTIATE_TEST_SUITE_P(, Transfers, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(Transfers, ReadParamsTakesAllButTheCheckByteAndCorrectsTheChip) {
    for (const int address : {7, 9, 15, 31, 32, 120, 127}) chip[address] = 0xFF;
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_VALUE_CORRECTED);
    for (const int address : {9, 31, 120, 127}) EXPECT_EQ(host.imageRegister(address), 0xFF);
    // The check byte stays out of the image. Register 7 is corrected from 0xFF to 0x08, and the
    // correction goes to the chip as well.
    EXPECT_NE(host.imageRegister(15), 0xFF);
    EXPECT_EQ(host.imageRegister(32), 0);
    EXPECT_EQ(host.imageRegister(7), 0x08);
    EXPECT_EQ(chip.writes, (Writes{{64, 0}, {7, 0x08}}));

    chip[7] = chip[12] = 0xFF;
    chip.readOnly = {7};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_REGISTER_COMM_FAILED);
}

TEST_P(Transfers, ReadParamsPassesOverRefusedRegisters) {
    for (const int address : {17, 20, 21, 121, 127}) chip[address] = 1;
    const auto image = [&] {
        return std::vector{host.imageRegister(17), host.imageRegister(20), host.imageRegister(21),
                           host.imageRegister(121), host.imageRegister(127)};
    };
    // With 16 or 120 refused, the later registers of that block stay 0 too. Refusing 20 or 126
    // costs that register alone: 21 and 127 still arrive as 1.
    chip.refused = {16, 120};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_THAT(image(), ElementsAre(0, 0, 0, 0, 0));

    chip.refused = {20, 126};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_OK);
    EXPECT_THAT(image(), ElementsAre(1, 0, 1, 1, 1));

    chip.refused = {0};
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_REGISTER_COMM_FAILED);
}

TEST_P(Transfers, SetParamWritesItsRegistersUpward) {
    // 0x7F01 splits into 0x01 for register 4 and 0x7F for register 5. Of 0x12, the low nibble goes
    // to register 8 and the high one to 11; registers 9 and 10 are sent along.
    EXPECT_EQ(TPZ_SetParam(host, registers5And4, 0x7F01, TPZ_MODE_VERIFY), TPZ_OK);
    EXPECT_EQ(TPZ_SetParam(host, registers11And8, 0x12, TPZ_MODE_WRITE), TPZ_OK);
    EXPECT_EQ(chip.writes, (Writes{{4, 0x01}, {5, 0x7F}, {8, 2}, {9, 0}, {10, 0}, {11, 1}}));
}

TEST_P(Transfers, SetParamFailsWithItsFirstRegisterAndRestoresTheImage) {
    // A read-only register rejects the write, while a stuck one accepts it but keeps its old
    // value, which shows only when TPZ_MODE_VERIFY reads it back.
    chip.readOnly = {4};
    EXPECT_EQ(TPZ_SetParam(host, registers5And4, 0x1234, TPZ_MODE_WRITE), TPZ_REGISTER_COMM_FAILED);
    chip.readOnly = {};
    chip.stuck = {4};
    EXPECT_EQ(TPZ_SetParam(host, registers5And4, 0x1234, TPZ_MODE_VERIFY), TPZ_VERIFY_FAILED);
    EXPECT_EQ(host.param(registers5And4), 0U);
}

TEST_P(Transfers, SetRegisterKeepsTheImageWhateverTheChipSays) {
    EXPECT_EQ(TPZ_SetRegister(host, 9, 0x155, TPZ_MODE_VERIFY), TPZ_OK);
    EXPECT_EQ(TPZ_SetRegister(host, 3, 0x04, TPZ_MODE_WRITE), TPZ_VALUE_CORRECTED);
    EXPECT_EQ(chip.writes, (Writes{{9, 0x55}}));

    // Unlike TPZ_SetParam, a failed call leaves its value in the image, so the last one, 3,
    // remains.
    chip.stuck = {9};
    EXPECT_EQ(TPZ_SetRegister(host, 9, 1, TPZ_MODE_VERIFY), TPZ_VERIFY_FAILED);
    chip.refused = {9};
    EXPECT_EQ(TPZ_SetRegister(host, 9, 2, TPZ_MODE_VERIFY), TPZ_COMM_FAILED);
    EXPECT_EQ(TPZ_SetRegister(host, 9, 3, TPZ_MODE_WRITE), TPZ_COMM_FAILED);
    EXPECT_EQ(host.imageRegister(9), 3);
}

TEST_P(Transfers, WriteParamsSendsRegisterZeroAndTheDeferredBitLast) {
    TPZ_SetParam(host, writtenLastBit, 1, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, TPZ_PARAM_RESOLUTION, 8, TPZ_MODE_IMAGE);
    std::array<int, 16> results{};
    EXPECT_EQ(TPZ_WriteParams(host, 1, results.data()), TPZ_OK);
    EXPECT_THAT(results, testing::Each(1));
    // Register 3 goes out twice: first with bit 3 held back, so the third write carries 0, and
    // again at the very end.
    ASSERT_THAT(writtenAddresses(), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 3));
    EXPECT_EQ(chip.writes[2].value, 0);
    for (int address = 0; address < 16; ++address) EXPECT_EQ(chip[address], host.imageRegister(address));

    bench.tpz().moveTo(0x1FE);
    EXPECT_EQ(host.position(), 0xFE);
}

TEST_P(Transfers, WriteParamsReportsEveryWayOfFailing) {
    TPZ_SetParam(host, writtenLastBit, 1, TPZ_MODE_IMAGE);
    TPZ_SetParam(host, register9, 0x5A, TPZ_MODE_IMAGE);
    std::array<int, 16> results{};
    chip.stuck = {9};
    EXPECT_EQ(TPZ_WriteParams(host, 1, results.data()), TPZ_VERIFY_FAILED);
    // The results are indexed by register address, so the lone 0 is register 9. After this failure
    // the deferred bit is not sent.
    EXPECT_THAT(results, ElementsAre(1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(chip[3], 0);
    chip.stuck = {};

    // The chip starts to refuse register 3 after so many writes:
    // before the read-back, before the deferred write.
    for (const auto& [writes, verify] : {std::pair{15U, 1}, {16U, 0}}) {
        chip.refused = {};
        chip.writes.clear();
        // The first 15 writes are registers 1 to 15 and the 16th is register 0. Refusing from 15
        // on lets register 0 through, so the read-back fails.
        bench.tpz().beforeFrame = [this, writes = writes](sim::Sensor&) {
            if (chip.writes.size() == writes) chip.refused = {3};
        };
        EXPECT_EQ(TPZ_WriteParams(host, verify, results.data()), TPZ_REGISTER_COMM_FAILED);
    }
}

TEST_P(Transfers, RawAccessPassesTheImageAndCountsWhatWasDone) {
    // Address and values are cut to their low byte: 0x128 means register 40, and 0x111 is stored
    // as 0x11.
    std::array values{0x111, 0x22, 0x33};
    int count = 3;
    EXPECT_EQ(TPZ_WriteRegister(host, 0x100 + 40, &count, values.data()), TPZ_OK);
    values = {};
    EXPECT_EQ(TPZ_ReadRegister(host, 40, &count, values.data()), TPZ_OK);
    EXPECT_THAT(values, ElementsAre(0x11, 0x22, 0x33));
    EXPECT_EQ(host.imageRegister(40), 0);

    // `count` goes in as the number wanted and comes out as the number done: 40 succeeds, 41 is
    // refused, which leaves 1.
    chip.refused = {41};
    EXPECT_EQ(TPZ_WriteRegister(host, 40, &count, values.data()), TPZ_REGISTER_COMM_FAILED);
    EXPECT_EQ(count, 1);
    count = 3;
    EXPECT_EQ(TPZ_ReadRegister(host, 40, &count, values.data()), TPZ_REGISTER_COMM_FAILED);
    EXPECT_EQ(count, 1);
    count = 0;
    EXPECT_EQ(TPZ_ReadRegister(host, 40, &count, values.data()), TPZ_INVALID_VALUE);
}

}  // namespace
