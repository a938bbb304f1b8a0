// Construction, protocols and the start-up of master and line.

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"

namespace biss::master {
namespace {

using namespace kv2;

constexpr double defaultMasterClock = 2e6;
constexpr std::uint32_t repeatedInitializations = 15;
/// Later revisions hold the CDM level by themselves.
constexpr std::uint64_t lastRevisionWithoutHoldCdm = 3;

/// The values of CFGCH1.
enum ChannelMode : std::uint8_t { bissBMode = 0, bissCMode = 1, ssiMode = 2 };

enum LineMode : std::uint8_t { rs422Levels = 0, ttlLevels = 1 };

}  // namespace

Kv2::Kv2(ControllerInterface* controller) : controller_(controller) {
    setDefaults();
    initialize();
}

void Kv2::setDefaults() {
    // NOLINTBEGIN(clang-analyzer-optin.cplusplus.VirtualCall): no variant overrides these
    setMasterClock(defaultMasterClock);
    setFrameRate(fastestFrameRate);
    setProtocol(Protocol::bissC);
    setRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC);
    // NOLINTEND(clang-analyzer-optin.cplusplus.VirtualCall)
}

void Kv2::setProtocol(Protocol protocol) {
    if (protocol != protocol_) dropPendingFlows();
    switch (protocol) {
        case Protocol::bissC: writeParameter(Field::CFGCH1, bissCMode); break;
        case Protocol::bissB: writeParameter(Field::CFGCH1, bissBMode); break;
        case Protocol::ssi: writeParameter(Field::CFGCH1, ssiMode); break;
    }
    protocol_ = protocol;
}

void Kv2::setRegisterCommunicationProtocol(RegisterCommunicationProtocol protocol) {
    if (protocol != registerCommunicationProtocol_) finishPendingFlow();
    switch (protocol) {
        case RegisterCommunicationProtocol::bissC: writeParameter(Field::REGVERS, 1); break;
        case RegisterCommunicationProtocol::bissB: writeParameter(Field::REGVERS, 0); break;
    }
    registerCommunicationProtocol_ = protocol;
}

std::set<Master::PhysicalInterface> Kv2::supportedPhysicalInterfaces() const {
    return {PhysicalInterface::ttl, PhysicalInterface::rs422};
}

void Kv2::setPhysicalInterface(PhysicalInterface physicalInterface) {
    requireSupported(physicalInterface);
    controller_->setLineMode(physicalInterface == PhysicalInterface::ttl ? ttlLevels : rs422Levels);
    physicalInterface_ = physicalInterface;
}

void Kv2::initialize() {
    stopMaster();
    controller_->flushAdapterInput();
    runInitFrame();
    controller_->flushAdapterInput();
}

void Kv2::initBissCommunication() {
    // Its frames would end a queued access half done.
    finishPendingFlow();
    stopMaster();
    if (readParameter(Field::EOT) == 0) stopMaster();
    if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissB)) {
        runInitFrame();
    } else if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC)) {
        if (isProtocol(Protocol::ssi)) {
            sendLeadInWithSsi();
        } else {
            sendLeadInWithInitFrames();
        }
    }
}

void Kv2::repeatInitialization() {
    stopMaster();
    writeParameter(Field::CMD, 1);
    if (readParameter(Field::EOT) != 0) stopMaster();
    for (std::uint32_t pass = 0; pass < repeatedInitializations; ++pass) {
        tolerateFailureInFirstPass(pass, [this] { initialize(); });
        requireEot();
    }
}

double Kv2::initMeasurement() {
    finishPendingFlow();
    writeParameter(Field::INIT, 1);
    return static_cast<std::uint8_t>(readParameter(Field::SCDATA1)) * clocksPerDelayCount / masterClock();
}

void Kv2::sendLeadInWithSsi() {
    const bool softwareHoldCdm = lacksHoldCdm();
    if (softwareHoldCdm) writeParameter(Field::HOLDCDM, holdCdm_);
    try {
        for (std::uint32_t frame = 0; frame < leadInFrameCount; ++frame) {
            writeParameter(Field::INSTR, frameWithCdm0);
            waitForInstrCleared(standardWaitMs);
            if (softwareHoldCdm && holdCdm_) stopMaster();
        }
    } catch (const WaitForParameterTimeout&) {
        stopMaster();
        throw exception::CommunicationFailed("BiSS-C command communication initialisation in SSI mode fail");
    }
}

void Kv2::sendLeadInWithInitFrames() {
    for (std::uint32_t pass = 0; pass < leadInFrameCount; ++pass) {
        tolerateFailureInFirstPass(pass, [this] { writeParameter(Field::INIT, 1); });
        try {
            waitForInitCleared(waitLimitFor(leadInFrameCount));
        } catch (const WaitForParameterTimeout&) {  // NOLINT(bugprone-empty-catch): EOT decides
        }
        requireEot();
    }
}

void Kv2::runInitFrame() {
    writeParameter(Field::INIT, 1);
    try {
        waitForInitCleared(standardWaitMs);
    } catch (const WaitForParameterTimeout&) {
        stopAndTimeOut();
    }
    requireEot();
}

void Kv2::requireEot() {
    try {
        waitForEot();
    } catch (const WaitForParameterTimeout&) {
        stopAndTimeOut();
    }
}

void Kv2::tolerateFailureInFirstPass(std::uint32_t pass, const std::function<void()>& step) {
    try {
        step();
    } catch (const communication_interface::Exception&) {
        if (pass > 0) stopAndTimeOut();
        stopMaster();
    }
}

void Kv2::stopAndTimeOut() {
    stopMaster();
    throw exception::Timeout();
}

bool Kv2::lacksHoldCdm() {
    return readParameter(Field::REVISION) <= lastRevisionWithoutHoldCdm;
}

}  // namespace biss::master
