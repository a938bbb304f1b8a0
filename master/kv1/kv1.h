#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "master/kv1/channel_layout.h"
#include "master/kv1/register_communication.h"
#include "protocol/control_flow.h"
#include "protocol/exceptions.h"
#include "protocol/master.h"
#include "protocol/multi_cycle_data.h"
#include "protocol/parameter.h"
#include "protocol/parameter_value_map.h"

namespace biss::master {

/// The driver of the KV1 master chip, which leaves BiSS C control communication to software.
class Kv1 : public Master, private PackageBasedMultiCycleDataI {
public:
    /// A polled field did not take its value in time. Only a handler for this very class catches it.
    struct WaitForParameterTimeout : private exception::Timeout {
        using Timeout::what;
    };

    // Codes of FREQS and FREQAGS in hertz, and of FREQR as a divisor of the master clock.
    static const chip::ParameterValueMap<> masterClockTable;
    static const chip::ParameterValueMap<> frameRateTable;
    static const chip::ParameterValueMap<> divisorTable;

    static const std::set<PhysicalInterface> supportedPhysicalInterfaceSet;

    /// CRC widths by polynomial; the KV1 names none.
    static const std::map<std::uint32_t, std::uint8_t> supportedCrcPolynomialMap;

    /// Sends nothing: `setDefaults` and `initialize` follow. The argument must outlive the driver.
    explicit Kv1(RegisterCommunication<chip::RegisterMap>* registerCommunication)
        : registerCommunication_(registerCommunication) {}

    // Set-up and master registers: kv1_setup.cpp. The getters answer from what was last written.

    void setDefaults();
    void initialize();
    void breakAndReinitialize();
    double measureInitDelay();

    std::vector<DataChannel>& dataChannels() override { return dataChannels_; }
    void configureDataChannels() override;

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

    void setProtocol(Protocol protocol) override;
    Protocol protocol() const override { return protocol_; }
    void setRegisterCommunicationProtocol(RegisterCommunicationProtocol protocol) override;
    RegisterCommunicationProtocol registerCommunicationProtocol() const override {
        return registerCommunicationProtocol_;
    }

    void setPhysicalInterface(PhysicalInterface physicalInterface) override;
    PhysicalInterface physicalInterface() const override { return physicalInterface_; }
    std::set<PhysicalInterface> supportedPhysicalInterfaces() const override {
        return supportedPhysicalInterfaceSet;
    }
    virtual const std::map<std::uint32_t, std::uint8_t>& supportedCrcPolynomials() const {
        return supportedCrcPolynomialMap;
    }

    void enableHoldCdm() override { holdCdm_ = true; }
    void disableHoldCdm() override { holdCdm_ = false; }
    bool isHoldCdmEnabled() const override { return holdCdm_; }
    bool supportsSlaveTimeout() const override { return true; }
    void setSlaveTimeout(double seconds) override { slaveTimeout_ = seconds; }

    void writeMasterRegister(std::uint8_t address, std::uint8_t value) override;
    void writeMasterRegisters(const chip::RegisterValues& values) override;
    std::uint8_t readMasterRegister(std::uint8_t address) override;
    chip::RegisterValues readMasterRegisters(std::uint8_t address, std::uint32_t count) override;

    /// The other bits of the parameter's registers are written as 0.
    void writeParameter(const chip::Parameter& parameter, std::uint64_t value);
    std::uint64_t readParameter(const chip::Parameter& parameter);
    void waitForParameter(const chip::Parameter& parameter, std::uint64_t value,
                          std::uint32_t timeoutMilliseconds, std::uint32_t pollMilliseconds = 0);
    std::uint64_t readEot();
    void waitForEot();

    // Frames: kv1_frames.cpp

    SingleCycleDataFrame readSingleCycleData() override;
    std::vector<SingleCycleDataFrame> readSingleCycleDataFrames(std::uint32_t count) override;

    void sendCdm(std::uint8_t onCds0, std::uint8_t onCds1) override;
    std::uint8_t lastCds() override { return lastCdsBit_; }
    std::uint8_t transferCdm(std::uint8_t onCds0, std::uint8_t onCds1);

    /// Leaves the MA line forced high, until `releaseMaLine`.
    void sendCdmDirect(bool cdm) override;
    void sendCdmSequence(const CdmChoice* cdm, std::uint32_t count) override;
    std::uint32_t transferCdmSequence(const std::uint8_t* cdm, std::uint8_t* cds,
                                      std::uint32_t count) override;

    /// Hands the MA line back to the master.
    void releaseMaLine();
    static void clearMaForce(chip::RegisterMap& image);
    static void setMaForce(chip::RegisterMap& image, bool level);

    /// The seconds from the start of a frame until the slaves are ready for the next.
    double frameDuration() const;

    // Slave registers and commands: kv1_slave_access.cpp. These, a run of frames and a change of the register
    // communication first run the oldest queued access to its end, as `runFrontFlow` does.

    void initBissCommunication() override;
    void sendCommand(std::uint8_t selection, std::uint8_t command) override;
    void sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) override;
    std::uint32_t writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                      const std::vector<std::uint8_t>& bytes) override;
    std::uint32_t writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                               const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                 std::uint8_t count) override;

    // Queued register access: kv1_pending_flows.cpp

    void startAsynchronousWriteSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                              const std::vector<std::uint8_t>& bytes,
                                              WriteDone done) override;
    void startAsynchronousReadSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                             ReadDone done) override;

    /// Runs the oldest queued access to its end. One that fails is dropped without a word.
    void runFrontFlow();

private:
    using Bytes = std::vector<std::uint8_t>;

    struct PendingFlow {
        std::function<void(ControlCommunicationFlow*)> completion;
        std::shared_ptr<ControlCommunicationFlow> flow;
    };

    static constexpr std::uint32_t instructionTimeoutMilliseconds = 1000;

    void writeClockCodes();
    void writeProtocolBits(bool bissC, bool ssi);
    void writeBreak();

    /// Waits until the master has cleared the instruction bit and ended its frame.
    void waitForFrame(const chip::Parameter& instruction);

    /// When a wait within `steps` times out, stops the master and throws `failure`.
    template <typename Steps, typename Failure>
    void breakOnTimeout(Steps steps, const Failure& failure) {
        try {
            steps();
        } catch (const WaitForParameterTimeout&) {
            writeBreak();
            throw failure;
        }
    }

    /// Ends what an emulated access that broke off left open, before frames whose data count.
    void closeControlFrame();

    void startAutomaticFrames();
    /// Ends the automatic frames after a run has failed; with `timedOut`, stops the master too.
    void stopFailedRun(bool timedOut);
    void sendMaLineFrame(bool cdm);

    void initBissC();
    void runFirstFrame();
    void initBissB();
    void initSsi();
    bool slaveLineHigh();
    void releaseMaLineInSsi();
    bool usesBissBEngine() const;
    void startBissBRequest(bool write, std::uint8_t slaveId, std::uint8_t address, std::size_t count);
    chip::RegisterMap awaitBissBRequest(bool write);
    std::uint32_t writeBissB(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes);
    Bytes readBissB(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count);
    Bytes readBissBInPieces(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count);

    CdmChoice cdmOfPendingFlows() const;
    CdmChoice cdmOf(const ControlCommunicationFlow& flow) const;
    void stepFrontFlow(bool cds);
    void advancePendingFlows(bool cds);
    void completeFrontFlow();
    void dropFrontFlow();
    /// Drops every queued access without a word, and leaves the control frame to be ended.
    void abandonPendingFlows();

    RegisterCommunication<chip::RegisterMap>* registerCommunication_;
    std::uint8_t masterClockCode_ = 0;
    std::uint8_t frameRateCode_ = 0;
    std::uint8_t divisorCode_ = 0;
    Protocol protocol_ = Protocol::bissC;
    RegisterCommunicationProtocol registerCommunicationProtocol_ = RegisterCommunicationProtocol::bissC;
    PhysicalInterface physicalInterface_ = PhysicalInterface::ttl;
    kv1::ChannelSettings channelSettings_{};
    std::vector<DataChannel> dataChannels_;

    std::deque<PendingFlow> pendingFlows_;
    std::uint32_t leadInFrames_ = 0;  ///< Frames of CDM 0 sent ahead of the front flow.
    std::uint32_t flowFrames_ = 0;    ///< Frames sent for it since, its start bit first.

    /// An emulated access broke off: a slave may still be within its control frame, and one that answers
    /// control communication under any frames then sends BiSS C frames whatever the master clocks.
    bool controlFrameOpen_ = false;
    bool holdCdm_ = false;
    double slaveTimeout_ = 0;
    std::uint8_t lastCdsBit_ = 0;
};

}  // namespace biss::master
