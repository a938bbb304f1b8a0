#include "protocol/master.h"

#include <gtest/gtest.h>

#include "protocol/exceptions.h"
#include "tests/protocol/failure.h"

namespace biss {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

/// A master that keeps every default of the interface.
class BareMaster : public Master {
public:
    using Master::masterRegisterAddresses;

    std::vector<DataChannel>& dataChannels() override { return channels_; }

    MOCK_METHOD(void, initBissCommunication, (), (override));
    MOCK_METHOD(void, configureDataChannels, (), (override));
    MOCK_METHOD(void, setMasterClock, (double), (override));
    MOCK_METHOD(double, masterClock, (), (const, override));
    MOCK_METHOD(double, nearestMasterClock, (double), (const, override));
    MOCK_METHOD(bool, checkMasterClock, (double), (const, override));
    MOCK_METHOD(void, setFrameRate, (double), (override));
    MOCK_METHOD(double, frameRate, (), (const, override));
    MOCK_METHOD(double, nearestFrameRate, (double), (const, override));
    MOCK_METHOD(bool, checkFrameRateStop, (), (const, override));
    MOCK_METHOD(bool, checkFrameRate, (double), (const, override));
    MOCK_METHOD(void, setBissBRegisterCommunicationClockDivisor, (double), (override));
    MOCK_METHOD(double, bissBRegisterCommunicationClockDivisor, (), (const, override));
    MOCK_METHOD(double, nearestBissBRegisterCommunicationClockDivisor, (double), (const, override));
    MOCK_METHOD(bool, checkBissBRegisterCommunicationClockDivisor, (double), (const, override));
    MOCK_METHOD(void, setProtocol, (Protocol), (override));
    MOCK_METHOD(Protocol, protocol, (), (const, override));
    MOCK_METHOD(void, setRegisterCommunicationProtocol, (RegisterCommunicationProtocol), (override));
    MOCK_METHOD(RegisterCommunicationProtocol, registerCommunicationProtocol, (), (const, override));
    MOCK_METHOD(void, setPhysicalInterface, (PhysicalInterface), (override));
    MOCK_METHOD(PhysicalInterface, physicalInterface, (), (const, override));
    MOCK_METHOD(std::set<PhysicalInterface>, supportedPhysicalInterfaces, (), (const, override));
    MOCK_METHOD(void, enableHoldCdm, (), (override));
    MOCK_METHOD(void, disableHoldCdm, (), (override));
    MOCK_METHOD(bool, isHoldCdmEnabled, (), (const, override));
    MOCK_METHOD(SingleCycleDataFrame, readSingleCycleData, (), (override));
    MOCK_METHOD(std::vector<SingleCycleDataFrame>, readSingleCycleDataFrames, (std::uint32_t), (override));
    MOCK_METHOD(void, sendCommand, (std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(void, sendCommandUnchecked, (std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(std::uint32_t, writeSlaveRegisters, (std::uint8_t, std::uint8_t, const Bytes&), (override));
    MOCK_METHOD(std::uint32_t, writeSlaveRegistersUnchecked, (std::uint8_t, std::uint8_t, const Bytes&),
                (override));
    MOCK_METHOD(Bytes, readSlaveRegisters, (std::uint8_t, std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(void, startAsynchronousWriteSlaveRegisters,
                (std::uint8_t, std::uint8_t, const Bytes&, WriteDone), (override));
    MOCK_METHOD(void, startAsynchronousReadSlaveRegisters,
                (std::uint8_t, std::uint8_t, std::uint8_t, ReadDone), (override));
    MOCK_METHOD(void, writeMasterRegister, (std::uint8_t, std::uint8_t), (override));
    MOCK_METHOD(void, writeMasterRegisters, (const chip::RegisterValues&), (override));
    MOCK_METHOD(std::uint8_t, readMasterRegister, (std::uint8_t), (override));
    MOCK_METHOD(chip::RegisterValues, readMasterRegisters, (std::uint8_t, std::uint32_t), (override));

private:
    std::vector<DataChannel> channels_;
};

TEST(Master, KeepsItsChannelsInOrderAndRefusesAnIndexBeyondThem) {
    BareMaster master;
    master.addDataChannel().setLength(1);
    master.addDataChannel().setLength(12).setCrcPolynomial(0x43).setCrcStartValue(5).setCrcXorMask(0);
    master.addDataChannel(master.dataChannel(0)).setLength(0);
    master.removeDataChannel(0);

    EXPECT_THROW(master.dataChannel(2), std::out_of_range);
    EXPECT_THROW(master.removeDataChannel(2), std::out_of_range);
    const DataChannel withCrc{.length = 12, .crcPolynomial = 0x43, .crcStartValue = 5, .crcXorMask = 0};
    const DataChannel unused{.crcXorMask = 0xFFFF, .auxFlag = true};
    EXPECT_THAT(master.dataChannels(), ElementsAre(withCrc, unused));
}

TEST(Master, SendsTheNumberedCommandsToAllSlaves) {
    BareMaster master;
    const testing::InSequence inOrder;
    for (const std::uint8_t command : {0, 1, 2}) EXPECT_CALL(master, sendCommand(0, command));
    master.sendCommand0();
    master.sendCommand1();
    master.sendCommand2();
}

TEST(Master, OffersNoSlaveTimeoutByDefault) {
    BareMaster master;
    EXPECT_FALSE(master.supportsSlaveTimeout());
    EXPECT_THAT([&] { master.setSlaveTimeout(0.001); }, failsWith<exception::NotSupported>(""));
}

TEST(Master, CoversUpTo128RegistersWithAddressesThatWrapAround) {
    EXPECT_THAT(BareMaster::masterRegisterAddresses(0xFE, 3), ElementsAre(0xFE, 0xFF, 0x00));
    EXPECT_EQ(BareMaster::masterRegisterAddresses(0, 128).size(), 128U);
    EXPECT_THAT([] { BareMaster::masterRegisterAddresses(0, 129); },
                failsWith<std::out_of_range>("register count to height (is 129)"));
}

}  // namespace
}  // namespace biss
