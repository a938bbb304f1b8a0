/*
 * Calls the register and command functions against a mocked master and checks which master calls
 * follow, in what order, and which result comes back. The two helpers load the shared count and
 * pass the shared values, so a test can inspect both after the call. Where order matters, as in
 * holding CDM around a write, a gMock sequence fixes it.
 */
#include <limits>

#include "tests/connection/with_mock_master.h"

namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Return;
using RegisterProtocol = MockMaster::RegisterProtocol;

// An infinite rate gives no finite frame period, so the CDM test expects it to be replaced before
// the hold begins.
constexpr double asFastAsPossible = std::numeric_limits<double>::infinity();

class RegisterAccess : public WithMockMaster {
protected:
    Result write(std::uint32_t mode, std::uint32_t slave, std::uint32_t address, std::uint32_t bytes) {
        count = bytes;
        return BISS_WriteSlaveRegister(biss, mode, slave, address, &count, values.data());
    }

    Result read(std::uint32_t mode, std::uint32_t slave, std::uint32_t address, std::uint32_t bytes) {
        count = bytes;
        return BISS_ReadSlaveRegister(biss, mode, slave, address, &count, values.data());
    }

    // Goes in as the bytes asked for and comes back as the bytes transferred, so the helpers
    // reload it before the call.
    std::uint32_t count = 0;
    // 0x101 does not fit a byte and must reach the master as 1. No test here asks for more than
    // three bytes, so the last -1 has to survive.
    std::array<int, 4> values{0x101, 2, 3, -1};
};

TEST_F(RegisterAccess, ChecksItsArgumentsBeforeAnyAccess) {
    EXPECT_CALL(master, setFrameRate).Times(0);
    // Some calls break two rules at once, which pins the order of the checks: write(2, 0, 128, 1)
    // has a bad mode and a bad address and must report the mode. Below, read(0, 0, 128, 0) must
    // report the address before the missing bytes.
    EXPECT_THAT((std::array{write(2, 0, 128, 1), write(0, 8, 0, 1), read(2, 0, 0, 0), read(0, 8, 0, 1)}),
                testing::Each(Result::invalidParameter));
    EXPECT_THAT((std::array{write(0, 0, 128, 1), read(0, 0, 128, 0), BISS_WriteMasterRegister(biss, 256, 256),
                            BISS_ReadMasterRegister(biss, 256, &count)}),
                testing::Each(Result::invalidAddress));
    EXPECT_THAT((std::array{write(2, 0, 0, 0), read(0, 0, 0, 0)}),
                testing::Each(Result::invalidNumberOfBytes));
    EXPECT_THAT((std::array{BISS_WriteMasterRegister(biss, 0xE0, 256), BISS_SendCommand(biss, 256, 0),
                            BISS_SendCommand(biss, 0, 4)}),
                testing::Each(Result::invalidValue));
}

TEST_F(RegisterAccess, ReportsATransferOfAnotherLength) {
    EXPECT_CALL(master, writeSlaveRegisters(1, 0x10, Bytes{1, 2, 3})).WillOnce(Return(2));
    EXPECT_EQ(write(0, 1, 0x10, 3), Result::regError);
    EXPECT_EQ(count, 2U);

    EXPECT_CALL(master, readSlaveRegisters)
        .WillOnce(Return(Bytes{0xF0, 0xF1}))
        .WillOnce(Return(Bytes{9, 9, 9}));
    EXPECT_EQ(read(0, 0, 0, 3), Result::regError);
    EXPECT_EQ(count, 2U);
    // The master returns three bytes for the one asked: only the first 9 is stored, and 0xF1 stays
    // from the read before.
    EXPECT_EQ(read(0, 0, 0, 1), Result::regError);
    EXPECT_THAT(values, ElementsAre(9, 0xF1, 3, -1)) << "nothing is stored beyond the bytes asked for";
}

TEST_F(RegisterAccess, ReconfiguresTheChannelsOnlyWhenTheModeChanges) {
    ON_CALL(master, readSlaveRegisters).WillByDefault(Return(Bytes{0}));
    ON_CALL(master, writeSlaveRegisters).WillByDefault(Return(1));
    biss.set(Com::registerFrameRate, 159);
    // Declared before the sequence, so these four calls, as many as there are accesses, may fall
    // anywhere among the ordered ones.
    EXPECT_CALL(master, setFrameRate(1000)).Times(4);

    const testing::InSequence inOrder;
    EXPECT_CALL(master, setRegisterCommunicationProtocol(RegisterProtocol::bissC));
    for (int access = 0; access < 2; ++access) {
        EXPECT_CALL(master, setRegisterCommunicationProtocol(RegisterProtocol::bissB));
        EXPECT_CALL(master, configureDataChannels);
    }
    EXPECT_THAT((std::array{read(0, 0, 0, 1), write(0, 0, 0, 1), read(1, 0, 0, 1), write(1, 0, 0, 1)}),
                testing::Each(Result::ok));
}

TEST_F(RegisterAccess, HoldsCdmAtAFiniteRateForAnSsiSlave) {
    biss.set(Com::protocol, 2);
    biss.set(Com::holdCdmRegisterMode, 1);
    biss.set(Com::slaveTimeout, 20);
    master.addDataChannel().setLength(24).setCrcPolynomial(0x43);
    ON_CALL(master, supportsSlaveTimeout).WillByDefault(Return(true));

    // 32 bits and 25 microseconds make a period; short periods are stretched to a millisecond.
    for (const auto& [clock, wantedRate] : {std::pair{2e6, 1000.0}, std::pair{10e3, 310.08}}) {
        ON_CALL(master, masterClock).WillByDefault(Return(clock));
        EXPECT_CALL(master, frameRate).WillOnce(Return(asFastAsPossible)).WillOnce(Return(500));

        const testing::InSequence inOrder;
        EXPECT_CALL(master, setFrameRate(asFastAsPossible));
        // At 2 MHz, 32 bits take 16 µs, and with 25 µs the period is 41 µs, which is stretched to
        // 1 ms: 1000 Hz. At 10 kHz it is 3200 + 25 µs, or 310.08 Hz.
        EXPECT_CALL(master, nearestFrameRate(DoubleNear(wantedRate, 0.01))).WillOnce(Return(500));
        EXPECT_CALL(master, setFrameRate(500));
        EXPECT_CALL(master, enableHoldCdm);
        EXPECT_CALL(master, setSlaveTimeout(DoubleNear(20e-6, 1e-12)));
        EXPECT_CALL(master, writeSlaveRegistersUnchecked(0, 5, Bytes{1, 2}));
        EXPECT_CALL(master, setFrameRate(500));
        EXPECT_CALL(master, disableHoldCdm);
        EXPECT_OK(write(0, 0, 5, 2));
        // Checks this round before the next clock adds its own expectations; the ON_CALL defaults
        // stay in force.
        testing::Mock::VerifyAndClearExpectations(&master);
    }

    EXPECT_CALL(master, sendCommandUnchecked(0x81, 2));
    EXPECT_OK(BISS_SendCommand(biss, 0x81, 2));
}

TEST_F(RegisterAccess, CanHoldCdmAroundACheckedWrite) {
    biss.set(Com::holdCdmOnWrite, 1);
    const testing::InSequence inOrder;
    EXPECT_CALL(master, enableHoldCdm);
    EXPECT_CALL(master, writeSlaveRegisters).WillOnce(Return(1));
    EXPECT_CALL(master, disableHoldCdm);
    EXPECT_OK(write(0, 0, 0, 1));
}

TEST_F(RegisterAccess, CutsALongInterfaceText) {
    biss.object().adapter()->interfaceInfo[0] = std::string(120, 'a');
    std::array<char, biss_api::textBufferSize> text{};
    // The filler shows up in the comparison if no terminator follows the 99th character.
    text.fill('?');
    EXPECT_OK(BISS_GetInterfaceInfo(biss, 0, text.data()));
    EXPECT_EQ(text.data(), std::string(99, 'a'));
    EXPECT_EQ(BISS_GetInterfaceInfo(biss, 2, text.data()), Result::invalidParameter);
}

}  // namespace
