/*
 * Runs slave register accesses in the background, one control bit per frame. Starting an access
 * only queues it; `readSingleCycleData` takes the bit from `cdmOfPendingFlows` before its frame
 * and hands the CDS to `advancePendingFlows` after it. `runFrontFlow` instead drives the oldest
 * access with frames of its own, going on from the same two counters, `leadInFrames_` and
 * `flowFrames_`.
 */
#include <stdexcept>
#include <utility>

#include "master/kv1/kv1.h"
#include "protocol/register_flows.h"

namespace biss::master {
namespace {

template <typename Flow>
const Flow& flowAs(const ControlCommunicationFlow* flow) {
    const auto* result = dynamic_cast<const Flow*>(flow);
    if (result == nullptr) throw std::invalid_argument("Wrong ControlCommunicationFlow type");
    return *result;
}

}  // namespace

void Kv1::startAsynchronousWriteSlaveRegisters(std::uint8_t slaveId, std::uint8_t address,
                                               const std::vector<std::uint8_t>& bytes, WriteDone done) {
    using Flow = WriteSlaveRegisterCommunicationFlow;
    auto completion = [done = std::move(done)](ControlCommunicationFlow* flow) {
        done(flowAs<Flow>(flow).bytesDone());
    };
    pendingFlows_.push_back({std::move(completion), std::make_shared<Flow>(slaveId, address, bytes)});
}

void Kv1::startAsynchronousReadSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                              ReadDone done) {
    using Flow = ReadSlaveRegisterCommunicationFlow;
    constexpr bool acknowledgeOptional = true;
    auto completion = [done = std::move(done)](ControlCommunicationFlow* flow) {
        done(flowAs<Flow>(flow).received());
    };
    pendingFlows_.push_back(
        {std::move(completion), std::make_shared<Flow>(slaveId, address, count, acknowledgeOptional)});
}

// Once the front access has no more CDM to send, the choice comes from the one behind it, or is 0
// if none is queued.
CdmChoice Kv1::cdmOfPendingFlows() const {
    auto sender = pendingFlows_.begin();
    if (sender != pendingFlows_.end() && sender->flow->isCdmComplete()) ++sender;
    return sender != pendingFlows_.end() ? cdmOf(*sender->flow) : CdmChoice::fixed(false);
}

CdmChoice Kv1::cdmOf(const ControlCommunicationFlow& flow) const {
    // The lead-in sends 0s; the first frame after it carries the start bit, which stays 0 for an
    // invalid flow.
    if (flowFrames_ == 0) return CdmChoice::fixed(leadInFrames_ >= leadInFrameCount && flow.isValid());
    const CdmChoice cdm = flow.peekCdm();
    // With both instruction bits set the master can only answer with the inverse of the CDS, so a
    // choice that follows the CDS cannot be sent.
    if (cdm.onCds1 != 0 && cdm.onCds0 == 0) {
        throw exception::CommunicationFailed("Control communication: CDS dependent CDM mode not supported");
    }
    return cdm;
}

void Kv1::stepFrontFlow(bool cds) {
    // The CDS of the lead-in and of the start bit's frame is not passed on.
    if (flowFrames_ != 0) pendingFlows_.front().flow->lastReceivedCds(cds);
    ++(leadInFrames_ < leadInFrameCount ? leadInFrames_ : flowFrames_);
}

void Kv1::advancePendingFlows(bool cds) {
    try {
        stepFrontFlow(cds);
    } catch (const std::exception&) {
        // The frame's sensor data are good all the same.
        abandonPendingFlows();
        return;
    }
    if (pendingFlows_.front().flow->isComplete()) completeFrontFlow();
}

void Kv1::completeFrontFlow() {
    // A copy, because the callable may change the queue.
    const PendingFlow front = pendingFlows_.front();
    front.completion(front.flow.get());
    // The callable may have emptied the queue, so only the very flow that completed is taken off.
    if (!pendingFlows_.empty() && pendingFlows_.front().flow == front.flow) dropFrontFlow();
}

void Kv1::abandonPendingFlows() {
    if (pendingFlows_.empty()) return;
    while (!pendingFlows_.empty()) dropFrontFlow();
    controlFrameOpen_ = true;
}

void Kv1::dropFrontFlow() {
    pendingFlows_.pop_front();
    flowFrames_ = 0;
    // With more accesses queued the lead-in still counts as done, and the next start bit can go
    // out at once.
    if (pendingFlows_.empty()) leadInFrames_ = 0;
}

void Kv1::runFrontFlow() {
    if (pendingFlows_.empty()) return;
    try {
        closeControlFrame();
        const ControlCommunicationFlow& flow = *pendingFlows_.front().flow;
        while (!flow.isComplete()) {
            const CdmChoice cdm = cdmOf(flow);
            stepFrontFlow(transferCdm(cdm.onCds0, cdm.onCds1) != 0);
        }
    } catch (const std::exception&) {
        dropFrontFlow();
        controlFrameOpen_ = true;
        return;
    }
    completeFrontFlow();
}

}  // namespace biss::master
