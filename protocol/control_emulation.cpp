#include "protocol/control_emulation.h"

#include <algorithm>
#include <array>

#include "protocol/command_flow.h"
#include "protocol/register_flows.h"

namespace biss {
namespace {

enum class Answers { checked, ignored };

/// Runs one flow on a master, with as few exchanges as the flow's predictions allow.
class FlowRunner {
public:
    /// Sends the lead-in.
    FlowRunner(PackageBasedMultiCycleDataI& master, Answers answers)
        : master_(master), checked_(answers == Answers::checked), pending_(leadInFrameCount) {
        sendPending();
    }

    void run(ControlCommunicationFlow& flow) {
        pending_.push_back(CdmChoice::fixed(true));  // The start bit leaves with the first package.
        while (!flow.isComplete()) {
            if (predict(flow, nullptr, 0) > 0) runPackage(flow);
            if (!flow.isComplete()) runSingleFrame(flow);
        }
        sendPending();
    }

private:
    static constexpr std::uint32_t packageFrames = 64;

    std::uint32_t predict(const ControlCommunicationFlow& flow, std::uint8_t* cdm,
                          std::uint32_t count) const {
        return checked_ ? flow.predictCdmSkipping(cdm, count) : flow.predictCdmIgnoring(cdm, count);
    }

    void runPackage(ControlCommunicationFlow& flow) {
        std::array<std::uint8_t, packageFrames> cdm{};
        std::array<std::uint8_t, packageFrames> cds{};
        std::uint32_t prefix = 0;
        for (const CdmChoice choice : pending_) cdm.at(prefix++) = choice.onCds0;
        pending_.clear();

        const std::uint32_t asked = prefix + predict(flow, &cdm.at(prefix), packageFrames - prefix);
        const std::uint32_t done =
            std::min(asked, master_.transferCdmSequence(cdm.data(), cds.data(), asked));
        for (std::uint32_t frame = prefix; frame < done; ++frame) {
            if (checked_) {
                flow.lastReceivedCds(cds[frame] != 0);
            } else {
                flow.ignoreLastCds();
            }
        }
    }

    // A frame whose answer does not matter waits for the next exchange.
    void runSingleFrame(ControlCommunicationFlow& flow) {
        const CdmChoice choice = checked_ ? flow.peekCdm() : CdmChoice::fixed(flow.nextCdm());
        if (checked_ && flow.expectsCds()) {
            sendPending();
            master_.sendCdm(choice.onCds0, choice.onCds1);
            flow.lastReceivedCds(master_.lastCds() != 0);
        } else {
            pending_.push_back(choice);
            flow.ignoreLastCds();
        }
    }

    void sendPending() {
        if (pending_.empty()) return;
        master_.sendCdmSequence(pending_.data(), static_cast<std::uint32_t>(pending_.size()));
        pending_.clear();
    }

    PackageBasedMultiCycleDataI& master_;
    bool checked_;
    std::vector<CdmChoice> pending_;
};

void runDirect(PackageBasedMultiCycleDataI& master, ControlCommunicationFlow& flow) {
    for (std::uint32_t frame = 0; frame < leadInFrameCount; ++frame) master.sendCdmDirect(false);
    master.sendCdmDirect(true);
    while (!flow.isComplete()) {
        master.sendCdmDirect(flow.nextCdm());
        flow.ignoreLastCds();
    }
}

}  // namespace

std::uint32_t ControlCommunicationEmulation::writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                                                 const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return 0;
    FlowRunner runner{*master_, unchecked_ ? Answers::ignored : Answers::checked};
    WriteSlaveRegisterCommunicationFlow flow{slaveId, address, bytes};
    try {
        runner.run(flow);
    } catch (const exception::RegisterCommunicationFailed& failure) {
        if (flow.bytesDone() == 0) throw exception::RegisterAccessFailed(failure.what());
    }
    acknowledges_ = flow.acknowledges();
    return flow.bytesDone();
}

std::vector<std::uint8_t> ControlCommunicationEmulation::readSlaveRegisters(std::uint8_t slaveId,
                                                                            std::uint8_t address,
                                                                            std::uint8_t count) {
    FlowRunner runner{*master_, Answers::checked};
    ReadSlaveRegisterCommunicationFlow flow{slaveId, address, count, true};
    try {
        runner.run(flow);
    } catch (const exception::RegisterAccessFailed&) {
        if (flow.received().empty()) throw;
    } catch (const exception::RegisterCommunicationFailed&) {
        // The caller sees from the length of the result that the transfer broke off.
    }
    acknowledges_ = flow.acknowledges();
    return flow.received();
}

std::uint8_t ControlCommunicationEmulation::sendCommand(std::uint8_t selection, std::uint8_t command) {
    CommandCommunicationFlow flow{selection, command};
    FlowRunner{*master_, Answers::checked}.run(flow);
    acknowledges_ = flow.acknowledges();
    return flow.answer();
}

void ControlCommunicationEmulation::writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                                                 const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return;
    WriteSlaveRegisterCommunicationFlow flow{slaveId, address, bytes};
    runDirect(*master_, flow);
    acknowledges_ = 0;
}

void ControlCommunicationEmulation::sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) {
    CommandCommunicationFlow flow{selection, command};
    runDirect(*master_, flow);
}

}  // namespace biss
