#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "protocol/control_flow.h"
#include "protocol/exceptions.h"
#include "protocol/master.h"
#include "protocol/parameter.h"
#include "protocol/parameter_value_map.h"

namespace biss::master {

class FrameDecoder;

/// Drives the KV2 master chip of the KV2U and KV3U adapters.
class Kv2 : public Master {
public:
    class ControllerInterface;

    /// A polled parameter did not reach its value. The private base keeps it from the general handlers.
    class WaitForParameterTimeout : private exception::Timeout {
    public:
        using Timeout::what;
    };

    /// CRC widths by polynomial.
    using CrcPolynomials = std::map<std::uint32_t, std::uint32_t>;

    static const chip::ParameterValueMap<std::uint8_t> masterClockTable;
    static const chip::ParameterValueMap<std::uint8_t> frameRateTable;
    static const chip::ParameterValueMap<std::uint8_t> divisorTable;

    /// Runs `setDefaults` and `initialize`. The controller must outlive the driver.
    explicit Kv2(ControllerInterface* controller);
    Kv2(const Kv2&) = delete;
    Kv2& operator=(const Kv2&) = delete;

    // Start-up and protocols: kv2_setup.cpp

    void setDefaults();
    void initialize();
    /// Runs the oldest queued access to its end first, as the operations on slave registers do.
    void initBissCommunication() override;
    void repeatInitialization();
    /// The line delay in seconds, as the master measures it in an initialisation frame.
    double initMeasurement();

    void setProtocol(Protocol protocol) override;
    Protocol protocol() const override { return protocol_; }
    void setRegisterCommunicationProtocol(RegisterCommunicationProtocol protocol) override;
    RegisterCommunicationProtocol registerCommunicationProtocol() const override {
        return registerCommunicationProtocol_;
    }
    void setPhysicalInterface(PhysicalInterface physicalInterface) override;
    PhysicalInterface physicalInterface() const override { return physicalInterface_; }
    std::set<PhysicalInterface> supportedPhysicalInterfaces() const override;
    void enableHoldCdm() override { holdCdm_ = true; }
    void disableHoldCdm() override { holdCdm_ = false; }
    bool isHoldCdmEnabled() const override { return holdCdm_; }

    // Clocks and rates: kv2_timing.cpp

    void setMasterClock(double hertz) override;
    double masterClock() const override;
    double nearestMasterClock(double hertz) const override;
    bool checkMasterClock(double hertz) const override;
    void setFrameRate(double hertz) override;
    double frameRate() const override;
    double nearestFrameRate(double hertz) const override;
    bool checkFrameRateStop() const override;
    bool checkFrameRate(double hertz) const override;
    void setBissBRegisterCommunicationClockDivisor(double divisor) override;
    double bissBRegisterCommunicationClockDivisor() const override;
    double nearestBissBRegisterCommunicationClockDivisor(double divisor) const override;
    bool checkBissBRegisterCommunicationClockDivisor(double divisor) const override;

    // Estimates in seconds.
    double frameDuration() const;
    double frameSequenceTime(std::uint32_t frames) const;

    // Data channels: kv2_channels.cpp

    std::vector<DataChannel>& dataChannels() override { return dataChannels_; }
    void configureDataChannels() override;
    /// The polynomials that this master checks beside the odd ones of up to seven bits.
    virtual const CrcPolynomials& supportedCrcPolynomials() const;
    bool masterCrcUnsupported(const DataChannel& channel) const;
    bool softwareCrc(const DataChannel& channel) const;
    std::uint32_t channelSlotCount(const DataChannel& channel) const;
    /// The registers that hold a frame of the channels last configured.
    std::vector<std::uint8_t> singleCycleDataRegisters() const;

    // Frames: kv2_frames.cpp

    SingleCycleDataFrame readSingleCycleData() override;
    std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(std::uint32_t count) override;
    void visitSingleCycleDataFrames(std::uint32_t count, const FrameSink& sink) override;
    SingleCycleDataFrame decodeFrame(const chip::RegisterMap& image) const;

    // Slave registers and commands: kv2_slave_access.cpp

    void sendCommand(std::uint8_t selection, std::uint8_t command) override;
    void sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) override;
    std::uint32_t writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                      const std::vector<std::uint8_t>& bytes) override;
    std::uint32_t writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                               const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                 std::uint8_t count) override;

    // Queued register access: kv2_pending_flows.cpp

    void startAsynchronousWriteSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                              const std::vector<std::uint8_t>& bytes,
                                              WriteDone done) override;
    void startAsynchronousReadSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                             ReadDone done) override;
    /// Runs the oldest queued access to its end; one that fails is dropped without a word.
    void finishPendingFlow();
    // These two call no callback.
    void dropPendingFlows();
    void popPendingFlow();
    /// Runs one frame of control communication and returns its CDS.
    bool sendCdmFrame(bool onCds0, bool onCds1);

    // The master's own registers: kv2_access.cpp

    void writeMasterRegister(std::uint8_t address, std::uint8_t value) override;
    void writeMasterRegisters(const chip::RegisterValues& values) override;
    std::uint8_t readMasterRegister(std::uint8_t address) override;
    chip::RegisterValues readMasterRegisters(std::uint8_t address, std::uint32_t count) override;

    /// Writes whole registers: their bits outside the parameter become 0.
    void writeParameter(const chip::Parameter& parameter, std::uint64_t value);
    std::uint64_t readParameter(const chip::Parameter& parameter);

    // The waits read at least once, and fail with WaitForParameterTimeout.
    void waitForInstrCleared(std::uint32_t limitMs);
    void waitForInitCleared(std::uint32_t limitMs);
    void waitForEot();
    void waitForParameter(const chip::Parameter& parameter, std::uint64_t expected, std::uint32_t limitMs,
                          std::uint32_t pauseMs);

private:
    /// The settings of one of the master's 64-bit slots for single-cycle data.
    struct ChannelSlot {
        bool grayOrLstop = false;
        bool enable = false;
        std::uint8_t lengthMinusOne = 0;
        bool selectPolynomial = false;  ///< `crcSetting` is a polynomial, not a width.
        std::uint8_t crcSetting = 0;    ///< 0 when the master checks no CRC.
        std::uint16_t crcStart = 0;
        bool actuator = false;
    };
    using ChannelSlots = std::array<ChannelSlot, 8>;

    /// A queued asynchronous register access.
    struct PendingFlow {
        std::function<void(const ControlCommunicationFlow*)> done;
        std::shared_ptr<ControlCommunicationFlow> flow;
    };

    /// What is written after an instruction of a register exchange has not ended in time.
    enum class Recovery { stop, stopAndInit };

    void writeClockCodes();
    void stopMaster();
    [[noreturn]] void stopAndTimeOut();
    void runInitFrame();
    void requireEot();
    void tolerateFailureInFirstPass(std::uint32_t pass, const std::function<void()>& step);
    void sendLeadInWithSsi();
    void sendLeadInWithInitFrames();
    bool lacksHoldCdm();

    std::uint32_t waitLimitFor(std::uint32_t frames) const;

    bool hasListedCrc(const DataChannel& channel) const;
    ChannelSlots placeChannels() const;
    void placeChannel(const DataChannel& channel, ChannelSlots& slots, std::size_t index) const;

    FrameDecoder frameDecoder() const;
    chip::RegisterMap readFinishedFrame(const std::vector<std::uint8_t>& addresses);
    void startFrameSequence();
    void stopFrameSequence();
    void abortFrameSequence(Recovery recovery);
    double framePeriod() const;

    CdmChoice cdmOf(const ControlCommunicationFlow& flow) const;
    CdmChoice cdmOfNextSensorFrame() const;
    void stepPendingFlowOrDropIt(bool cds);
    void takeCds(bool cds);
    void countFrame();
    void restartLeadInIfIdle();

    chip::RegisterMap registerRequest(bool write, std::uint8_t slaveId, std::uint8_t address,
                                      std::uint32_t count) const;
    void startExchange(chip::RegisterMap& request, bool withFrameSequence);
    std::uint8_t awaitExchange(std::uint32_t limitMs, Recovery recovery);
    std::uint8_t endExchange();
    std::uint8_t runBissBExchange(chip::RegisterMap& request, std::uint32_t count);
    std::uint8_t writeBitSerially(const chip::RegisterMap& request, ControlCommunicationFlow& flow);
    std::uint32_t writeBlock(std::uint8_t slaveId, std::uint8_t address,
                             const std::vector<std::uint8_t>& bytes);
    std::uint32_t writeInBlocks(std::uint8_t slaveId, std::uint8_t address,
                                const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> readBlock(std::uint8_t slaveId, std::uint8_t address, std::uint32_t count);
    std::vector<std::uint8_t> readInBlocks(std::uint8_t slaveId, std::uint8_t address, std::uint32_t count);
    std::vector<std::uint8_t> fetchRegisterData(std::uint32_t count);
    bool isRefusal(std::uint8_t status) const;

    ControllerInterface* controller_;
    std::uint8_t masterClockCode_ = 0;
    std::uint8_t frameRateCode_ = 0;
    std::uint8_t divisorCode_ = 0;
    Protocol protocol_ = Protocol::bissC;
    RegisterCommunicationProtocol registerCommunicationProtocol_ = RegisterCommunicationProtocol::bissC;
    PhysicalInterface physicalInterface_ = PhysicalInterface::rs422;  ///< A new controller's line mode.
    ChannelSlots channelSlots_{};
    std::vector<DataChannel> dataChannels_;
    std::deque<PendingFlow> pendingFlows_;
    std::uint32_t idleFrames_ = 0;  ///< Frames of lead-in sent for the queue.
    std::uint32_t flowFrames_ = 0;  ///< Frames of the oldest access, from its start bit on.
    bool holdCdm_ = false;
};

/// A KV2 driver for a master that checks seven more CRC polynomials itself.
class Kv2_Kv3u : public Kv2 {
public:
    using Kv2::Kv2;

    const CrcPolynomials& supportedCrcPolynomials() const override;
};

}  // namespace biss::master
