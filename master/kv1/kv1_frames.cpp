#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "master/kv1/kv1.h"
#include "master/kv1/mpsse_register_communication.h"
#include "master/kv1/parameter_map.h"
#include "master/kv1/registers.h"
#include "platform/timing.h"
#include "protocol/crc.h"

namespace biss::master {
namespace {

using Map = Kv1ParameterMap;

/// What tells that a frame has ended, and its CDS.
constexpr std::array frameStateRegisters{kv1::cdsRegister, kv1::instructionRegister};

/// Starts one frame. With both bits set, the master answers the frame's CDS with its inverse.
chip::RegisterMap frameInstruction(CdmChoice cdm) {
    const bool sometimes0 = cdm.onCds0 == 0 || cdm.onCds1 == 0;
    const bool sometimes1 = cdm.onCds0 != 0 || cdm.onCds1 != 0;
    return kv1::imageOf({{Map::GETSENS0, sometimes0}, {Map::GETSENS1, sometimes1}});
}

bool frameRunning(const chip::RegisterMap& state) {
    return Map::GETSENS0.readFrom(state) != 0 || Map::GETSENS1.readFrom(state) != 0;
}

std::uint8_t cdsOf(const chip::RegisterMap& state) {
    return static_cast<std::uint8_t>(Map::REG.readFrom(state));
}

/// The pause in a package that lets `seconds` pass: the next SPI frame itself takes a little of that.
double packagePause(double seconds) {
    constexpr double spiFrameTime = 0.000003;
    return std::max(seconds - spiFrameTime, 0.0);
}

FtdiMpsseKv1RegisterCommunication& requirePackages(RegisterCommunication<chip::RegisterMap>* communication) {
    auto* link = dynamic_cast<FtdiMpsseKv1RegisterCommunication*>(communication);
    if (link == nullptr) throw std::runtime_error("only supported in FtdiMpsseKv1RegisterCommunication");
    return *link;
}

void forceMaLine(FtdiMpsseKv1RegisterCommunication& link, const kv1::Bytes& levels, double pause) {
    const auto count = static_cast<std::uint32_t>(levels.size());
    if (link.writeRegistersPackage(&kv1::maLineRegister, levels.data(), 1, count, pause) < count) {
        throw exception::CommunicationFailed();
    }
}

}  // namespace

double Kv1::frameDuration() const {
    constexpr double framingBits = 5;
    constexpr double slaveRecoveryTime = 0.00004;
    double bits = framingBits + static_cast<double>(dataChannels_.size());
    for (const DataChannel& channel : dataChannels_) {
        bits += static_cast<double>(channel.length) + crcWidth(channel.crcPolynomial);
    }
    return bits / masterClock() + slaveRecoveryTime;
}

// Frames without control communication end it for every slave, as the lead-in of an access does; the MA
// line may still be forced where the access broke off.
void Kv1::closeControlFrame() {
    if (!controlFrameOpen_) return;
    releaseMaLine();
    const std::array<CdmChoice, leadInFrameCount> idle{};
    sendCdmSequence(idle.data(), static_cast<std::uint32_t>(idle.size()));
    controlFrameOpen_ = false;
}

SingleCycleDataFrame Kv1::readSingleCycleData() {
    const chip::RegisterMap instruction = frameInstruction(cdmOfPendingFlows());
    closeControlFrame();
    Bytes addresses = kv1::scdRegisterAddresses(channelSettings_);
    if (!pendingFlows_.empty()) addresses.push_back(kv1::cdsRegister);
    chip::RegisterMap image;
    try {
        registerCommunication_->writeRegisters(instruction);
        waitForFrame(Map::GETSENS0);
        image = registerCommunication_->readRegisters(addresses);
    } catch (const WaitForParameterTimeout&) {
        writeBreak();
        throw instructionTimeout();
    } catch (const std::exception&) {
        // The frame may have run with a control bit of the front access, and its answer is lost.
        abandonPendingFlows();
        throw;
    }
    if (!pendingFlows_.empty()) advancePendingFlows(cdsOf(image) != 0);
    return kv1::decodeSingleCycleData(image, dataChannels_, protocol_);
}

void Kv1::startAutomaticFrames() {
    try {
        registerCommunication_->writeRegisters(kv1::imageOf({{Map::AGS, 1}, {Map::SWRAMBANK, 1}}));
    } catch (const communication_interface::Exception&) {
        writeParameter(Map::AGS, 0);
        writeBreak();
        throw exception::CommunicationFailed("starting AGS fail");
    }
}

// The register communication gives up on a frame that has not ended within a second. That stops the master,
// as every other wait that runs out does.
void Kv1::stopFailedRun(bool timedOut) {
    try {
        writeParameter(Map::AGS, 0);
        if (timedOut) writeBreak();
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
        // The first failure is the one that tells what happened.
    }
}

std::vector<SingleCycleDataFrame> Kv1::readSingleCycleDataFrames(std::uint32_t count) {
    // One reading more than `count` is taken, and that number must not wrap to 0.
    if (count == std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many frames");
    runFrontFlow();
    closeControlFrame();
    startAutomaticFrames();
    std::vector<chip::RegisterMap> images;
    try {
        // The first reading is from before the run.
        images = registerCommunication_->readRegistersRepeated(kv1::scdRegisterAddresses(channelSettings_),
                                                               count + 1);
    } catch (const exception::Timeout&) {
        stopFailedRun(true);
        throw;
    } catch (...) {
        stopFailedRun(false);
        throw;
    }
    writeParameter(Map::AGS, 0);

    std::vector<SingleCycleDataFrame> frames;
    frames.reserve(count);
    for (std::size_t i = 1; i < images.size(); ++i) {
        frames.push_back(kv1::decodeSingleCycleData(images[i], dataChannels_, protocol_));
    }
    return frames;
}

void Kv1::sendCdm(std::uint8_t onCds0, std::uint8_t onCds1) {
    const chip::RegisterMap instruction = frameInstruction({.onCds1 = onCds1, .onCds0 = onCds0});
    const Bytes addresses(frameStateRegisters.begin(), frameStateRegisters.end());
    chip::RegisterMap state;
    if (auto* link = dynamic_cast<FtdiMpsseKv1RegisterCommunication*>(registerCommunication_)) {
        state = link->writeReadRegisters(instruction, addresses, packagePause(frameDuration()));
    } else {
        // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): the cast failed for the class, not for null.
        registerCommunication_->writeRegisters(instruction);
        state = registerCommunication_->readRegisters(addresses);
    }

    const platform::Deadline deadline(std::chrono::milliseconds{instructionTimeoutMilliseconds});
    while (frameRunning(state)) {
        if (deadline.passed()) {
            writeBreak();
            throw exception::CommunicationFailed(
                "send CDM: wait for EOT (in the BiSS Master IP) has a timeout");
        }
        state = registerCommunication_->readRegisters(addresses);
    }
    lastCdsBit_ = cdsOf(state);
}

std::uint8_t Kv1::transferCdm(std::uint8_t onCds0, std::uint8_t onCds1) {
    sendCdm(onCds0, onCds1);
    return lastCds();
}

void Kv1::sendCdmSequence(const CdmChoice* cdm, std::uint32_t count) {
    std::vector<chip::RegisterMap> instructions(count);
    std::transform(cdm, cdm + count, instructions.begin(), frameInstruction);
    const std::chrono::duration<double> interval(frameDuration());
    registerCommunication_->writeRegisterSequenceTimed(instructions, interval.count());

    // Nothing is read back, so only time tells that the frames have run.
    platform::sleepFor(std::chrono::duration_cast<std::chrono::microseconds>(interval * count));
}

std::uint32_t Kv1::transferCdmSequence(const std::uint8_t* cdm, std::uint8_t* cds, std::uint32_t count) {
    auto& link = requirePackages(registerCommunication_);
    Bytes instructions(count);
    std::transform(cdm, cdm + count, instructions.begin(), [](std::uint8_t bit) {
        return frameInstruction(CdmChoice::fixed(bit != 0)).at(kv1::instructionRegister);
    });

    Bytes states(count * frameStateRegisters.size());
    const std::uint32_t done = link.writeReadRegistersPackage(
        &kv1::instructionRegister, instructions.data(), 1, frameStateRegisters.data(), states.data(),
        frameStateRegisters.size(), count, packagePause(frameDuration()));
    if (done < count) throw exception::CommunicationFailed();

    auto value = states.begin();
    for (std::uint32_t i = 0; i < count; ++i) {
        chip::RegisterMap state;
        for (const std::uint8_t address : frameStateRegisters) state.writeRegister(address, *value++);
        if (frameRunning(state)) {
            throw exception::ConfigurationFail("GETSENS (in the BiSS Master IP) is not completed");
        }
        cds[i] = cdsOf(state);
    }
    return count;
}

void Kv1::sendCdmDirect(bool cdm) {
    if (registerCommunicationProtocol_ != RegisterCommunicationProtocol::bissC) {
        throw exception::ProtocolNotSupported();
    }
    sendMaLineFrame(cdm);
}

// Two clock pulses; the slave then takes the inverse of the line's level at its time-out as the CDM.
void Kv1::sendMaLineFrame(bool cdm) {
    using kv1::maForcedHigh;
    using kv1::maForcedLow;
    auto& link = requirePackages(registerCommunication_);
    const std::uint8_t level = cdm ? maForcedLow : maForcedHigh;
    forceMaLine(link, {maForcedLow, maForcedHigh, maForcedLow, maForcedHigh, level}, 0);
    forceMaLine(link, {level, maForcedHigh}, packagePause(slaveTimeout_));
}

void Kv1::releaseMaLine() {
    static const std::vector<chip::RegisterMap> sequence{
        chip::RegisterMap{chip::RegisterMap::Entry{kv1::maLineRegister, kv1::maReleased}}};
    registerCommunication_->writeRegisterSequence(sequence);
}

void Kv1::clearMaForce(chip::RegisterMap& image) {
    kv1::setFields(image, {{Map::MAFS, 0}, {Map::MAVS, 0}});
}

void Kv1::setMaForce(chip::RegisterMap& image, bool level) {
    kv1::setFields(image, {{Map::MAFS, 1}, {Map::MAVS, level}});
}

}  // namespace biss::master
