#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "protocol/data_channel.h"
#include "protocol/exceptions.h"
#include "protocol/parameter_value_map.h"
#include "protocol/register_map.h"

namespace biss {

/// A BiSS master, whatever chip and adapter lie behind it.
///
/// Every operation runs on the caller's thread until the adapter has answered or a time-out has passed.
/// Failures of the master are `biss::exception` classes, those of its transport `usb::exception` classes.
class Master {
public:
    enum class Protocol { bissC = 0, bissB = 1, ssi = 2 };
    enum class RegisterCommunicationProtocol { bissC = 0, bissB = 1 };
    enum class PhysicalInterface { ttl = 0, cmos = 1, rs422 = 2, lvds = 3 };

    using FrameSink = std::function<void(const SingleCycleDataFrame& frame)>;
    using WriteDone = std::function<void(std::uint32_t bytesWritten)>;
    using ReadDone = std::function<void(std::vector<std::uint8_t> bytes)>;

    virtual ~Master() = default;

    // The list of data channels. Changes reach the master with `configureDataChannels`; an index beyond the
    // list fails with `std::out_of_range`.
    virtual DataChannel& addDataChannel();
    virtual DataChannel& addDataChannel(const DataChannel& channel);
    virtual DataChannel& dataChannel(std::uint32_t index);
    virtual void removeDataChannel(std::uint32_t index);
    virtual std::vector<DataChannel>& dataChannels() = 0;

    /// Prepares the master for BiSS C commands and register access.
    virtual void initBissCommunication() = 0;
    virtual void configureDataChannels() = 0;

    // Clocks and rates. A setter fails with `std::invalid_argument`, and writes nothing, when the master has
    // no value within 1 of its argument. The `check` operations only look the value up, and return false.
    virtual void setMasterClock(double hertz) = 0;
    virtual double masterClock() const = 0;
    virtual double nearestMasterClock(double hertz) const = 0;
    virtual bool checkMasterClock(double hertz) const = 0;

    /// Infinity runs the automatic frames as fast as possible, where the master can do that.
    virtual void setFrameRate(double hertz) = 0;
    virtual double frameRate() const = 0;
    virtual double nearestFrameRate(double hertz) const = 0;
    virtual bool checkFrameRateStop() const = 0;
    virtual bool checkFrameRate(double hertz) const = 0;

    virtual void setBissBRegisterCommunicationClockDivisor(double divisor) = 0;
    virtual double bissBRegisterCommunicationClockDivisor() const = 0;
    virtual double nearestBissBRegisterCommunicationClockDivisor(double divisor) const = 0;
    virtual bool checkBissBRegisterCommunicationClockDivisor(double divisor) const = 0;

    virtual void setProtocol(Protocol protocol) = 0;
    virtual Protocol protocol() const = 0;
    virtual bool isProtocol(Protocol wanted) const { return protocol() == wanted; }

    virtual void setRegisterCommunicationProtocol(RegisterCommunicationProtocol protocol) = 0;
    virtual RegisterCommunicationProtocol registerCommunicationProtocol() const = 0;
    virtual bool isRegisterCommunicationProtocol(RegisterCommunicationProtocol wanted) const {
        return registerCommunicationProtocol() == wanted;
    }

    virtual void setPhysicalInterface(PhysicalInterface physicalInterface) = 0;
    virtual PhysicalInterface physicalInterface() const = 0;
    virtual std::set<PhysicalInterface> supportedPhysicalInterfaces() const = 0;

    virtual void enableHoldCdm() = 0;
    virtual void disableHoldCdm() = 0;
    virtual bool isHoldCdmEnabled() const = 0;

    virtual bool supportsSlaveTimeout() const { return false; }

    /// Fails with `exception::NotSupported` unless `supportsSlaveTimeout`.
    virtual void setSlaveTimeout(double seconds);

    /// Runs one frame, which also carries one bit of a queued register access.
    virtual SingleCycleDataFrame readSingleCycleData() = 0;

    /// Runs `count` frames with the master's automatic frame sequence.
    virtual std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(std::uint32_t count) = 0;

    /// The same run, handed over frame by frame, so that a fast master need not hold it all decoded. When it
    /// fails, the frames handed over so far are void.
    virtual void visitSingleCycleDataFrames(std::uint32_t count, const FrameSink& sink);

    // Commands 0 to 3. The unchecked operations need not look at the slaves' answers; they serve SSI.
    virtual void sendCommand(std::uint8_t selection, std::uint8_t command) = 0;
    virtual void sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) = 0;
    virtual void sendCommand0() { sendCommand(0, 0); }
    virtual void sendCommand1() { sendCommand(0, 1); }
    virtual void sendCommand2() { sendCommand(0, 2); }

    /// Returns the number of bytes written.
    virtual std::uint32_t writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                              const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::uint32_t writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                                       const std::vector<std::uint8_t>& bytes) = 0;

    /// Returns fewer bytes than `count` when the transfer broke off.
    virtual std::vector<std::uint8_t> readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                         std::uint8_t count) = 0;

    // These queue an access. It advances with each `readSingleCycleData`, the last of which calls `done`.
    virtual void startAsynchronousWriteSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                      const std::vector<std::uint8_t>& bytes,
                                                      WriteDone done) = 0;
    virtual void startAsynchronousReadSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                     std::uint8_t count, ReadDone done) = 0;

    /// No master offers this; it fails with `std::runtime_error`.
    virtual void startAsynchronousSendCommand(std::uint8_t selection, std::uint8_t command);

    virtual void writeMasterRegister(std::uint8_t address, std::uint8_t value) = 0;
    virtual void writeMasterRegisters(const chip::RegisterValues& values) = 0;
    virtual std::uint8_t readMasterRegister(std::uint8_t address) = 0;

    /// At most 128 registers in one transfer; the addresses wrap around.
    virtual chip::RegisterValues readMasterRegisters(std::uint8_t address, std::uint32_t count) = 0;

protected:
    static constexpr std::uint8_t lastSlaveId = 7;
    static constexpr std::uint8_t lastSlaveAddress = 127;

    /// The master measures the line delay in quarters of its clock period.
    static constexpr double clocksPerDelayCount = 0.25;

    // These two fail with `std::invalid_argument` and a text that names the argument.
    static void requireAtMost(std::uint32_t value, std::uint32_t last, const std::string& what);
    static void requireSlaveRegister(std::uint8_t slaveId, std::uint8_t address);

    /// The failure of an instruction that the master has not carried out in time.
    static exception::CommunicationFailed instructionTimeout();

    /// What the `check` operations do with their table.
    static bool lookUpOnly(const chip::ParameterValueMap<>& table, double value);

    // The codes that the clock, frame-rate and divisor setters write. A value that no code meets within 1
    // fails with `std::invalid_argument`; an infinite frame rate is taken as the fastest that the table
    // holds.
    static std::uint8_t supportedMasterClockCode(const chip::ParameterValueMap<>& table, double hertz);
    static std::uint8_t supportedFrameRateCode(const chip::ParameterValueMap<>& table, double hertz);
    static std::uint8_t supportedDivisorCode(const chip::ParameterValueMap<>& table, double divisor);

    /// Fails with `std::invalid_argument` unless the type is one of `supportedPhysicalInterfaces`.
    void requireSupported(PhysicalInterface type) const;

    /// The addresses that `readMasterRegisters` covers; `std::out_of_range` when they are too many.
    static std::vector<std::uint8_t> masterRegisterAddresses(std::uint8_t address, std::uint32_t count);
};

}  // namespace biss
