#pragma once

#include <gmock/gmock.h>

#include "protocol/master.h"

namespace support {

/// A master that can fail in ways, and give answers, that no working driver does.
/// It keeps every default of the interface.
class MockMaster : public biss::Master {
public:
    using Bytes = std::vector<std::uint8_t>;
    using RegisterProtocol = RegisterCommunicationProtocol;
    using Master::masterRegisterAddresses;

    std::vector<biss::DataChannel> channels;
    std::vector<biss::DataChannel>& dataChannels() override { return channels; }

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
    MOCK_METHOD(void, setRegisterCommunicationProtocol, (RegisterProtocol), (override));
    MOCK_METHOD(RegisterProtocol, registerCommunicationProtocol, (), (const, override));
    MOCK_METHOD(void, setPhysicalInterface, (PhysicalInterface), (override));
    MOCK_METHOD(PhysicalInterface, physicalInterface, (), (const, override));
    MOCK_METHOD(std::set<PhysicalInterface>, supportedPhysicalInterfaces, (), (const, override));
    MOCK_METHOD(void, enableHoldCdm, (), (override));
    MOCK_METHOD(void, disableHoldCdm, (), (override));
    MOCK_METHOD(bool, isHoldCdmEnabled, (), (const, override));
    MOCK_METHOD(biss::SingleCycleDataFrame, readSingleCycleData, (), (override));
    MOCK_METHOD(std::vector<biss::SingleCycleDataFrame>, readSingleCycleDataFrames, (std::uint32_t),
                (override));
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
};

}  // namespace support
