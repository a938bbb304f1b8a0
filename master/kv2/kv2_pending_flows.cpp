// Queued register accesses, which advance by one control bit per frame.

#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "master/kv2/fields.h"
#include "master/kv2/kv2.h"
#include "protocol/register_flows.h"

namespace biss::master {
namespace {

using namespace kv2;

/// A generous estimate for the limit of a single control frame.
constexpr std::uint32_t cdmFrameAllowance = 26;

template <typename Flow>
const Flow& finishedFlow(const ControlCommunicationFlow* flow) {
    if (!flow) throw std::bad_typeid();
    if (typeid(*flow) != typeid(Flow)) throw std::invalid_argument("Wrong ControlCommunicationFlow type");
    return static_cast<const Flow&>(*flow);
}

}  // namespace

Instruction kv2::instructionFor(CdmChoice cdm) {
    if (cdm.isFixed()) return cdm.onCds0 ? frameWithCdm1 : frameWithCdm0;
    if (cdm.onCds0) return frameWithInvertedCds;
    throw exception::CommunicationFailed("Control communication: CDS dependent CDM mode not supported");
}

void Kv2::startAsynchronousReadSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                              ReadDone done) {
    using Flow = ReadSlaveRegisterCommunicationFlow;
    auto report = [done = std::move(done)](const ControlCommunicationFlow* flow) {
        done(finishedFlow<Flow>(flow).received());
    };
    pendingFlows_.push_back({std::move(report), std::make_shared<Flow>(slaveId, address, count, false)});
}

void Kv2::startAsynchronousWriteSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                               const std::vector<std::uint8_t>& bytes, WriteDone done) {
    using Flow = WriteSlaveRegisterCommunicationFlow;
    auto report = [done = std::move(done)](const ControlCommunicationFlow* flow) {
        done(finishedFlow<Flow>(flow).bytesDone());
    };
    pendingFlows_.push_back({std::move(report), std::make_shared<Flow>(slaveId, address, bytes)});
}

bool Kv2::sendCdmFrame(bool onCds0, bool onCds1) {
    writeParameter(Field::INSTR, instructionFor({.onCds1 = onCds1, .onCds0 = onCds0}));
    try {
        waitForInstrCleared(waitLimitFor(cdmFrameAllowance));
    } catch (const WaitForParameterTimeout&) {
        stopMaster();
        throw instructionTimeout();
    }
    return readParameter(Field::CDS1) != 0;
}

CdmChoice Kv2::cdmOf(const ControlCommunicationFlow& flow) const {
    if (flowFrames_ != 0) return flow.peekCdm();
    const bool startBit = idleFrames_ >= leadInFrameCount && flow.isValid();
    return CdmChoice::fixed(startBit);
}

CdmChoice Kv2::cdmOfNextSensorFrame() const {
    // While the oldest access only collects its last answers, the line belongs to the next.
    const std::size_t sender = !pendingFlows_.empty() && pendingFlows_.front().flow->isCdmComplete() ? 1 : 0;
    return sender < pendingFlows_.size() ? cdmOf(*pendingFlows_[sender].flow) : CdmChoice::fixed(false);
}

void Kv2::stepPendingFlowOrDropIt(bool cds) {
    try {
        takeCds(cds);
    } catch (...) {
        popPendingFlow();
        // The slave may be left in mid-access; only a new lead-in makes it listen for the next one.
        idleFrames_ = 0;
        throw;
    }
    countFrame();
}

void Kv2::takeCds(bool cds) {
    if (flowFrames_ != 0) pendingFlows_.front().flow->lastReceivedCds(cds);
}

void Kv2::countFrame() {
    ++(idleFrames_ < leadInFrameCount ? idleFrames_ : flowFrames_);
    if (!pendingFlows_.front().flow->isComplete()) return;

    // Taken off the queue first, because the callback may throw or use the driver.
    const PendingFlow finished = std::move(pendingFlows_.front());
    pendingFlows_.pop_front();
    flowFrames_ = 0;
    try {
        finished.done(finished.flow.get());
    } catch (...) {
        restartLeadInIfIdle();
        throw;
    }
    restartLeadInIfIdle();
}

void Kv2::finishPendingFlow() {
    if (pendingFlows_.empty()) return;
    const auto flow = pendingFlows_.front().flow;
    const auto isQueued = [&] { return !pendingFlows_.empty() && pendingFlows_.front().flow == flow; };
    try {
        while (isQueued()) {
            const CdmChoice cdm = cdmOf(*flow);
            takeCds(sendCdmFrame(cdm.onCds0 != 0, cdm.onCds1 != 0));
            countFrame();
        }
    } catch (const std::exception&) {
        if (isQueued()) popPendingFlow();
    }
}

void Kv2::dropPendingFlows() {
    pendingFlows_.clear();
    idleFrames_ = 0;
    flowFrames_ = 0;
}

void Kv2::popPendingFlow() {
    if (!pendingFlows_.empty()) pendingFlows_.pop_front();
    flowFrames_ = 0;
    restartLeadInIfIdle();
}

void Kv2::restartLeadInIfIdle() {
    if (pendingFlows_.empty()) idleFrames_ = 0;
}

}  // namespace biss::master
