/*
 * Starts up communication with the slaves and carries out commands and register accesses while the
 * caller waits. Register reads and checked writes go to the chip's BiSS-B engine when that
 * protocol is set; commands, unchecked writes and the rest are emulated by control bits, one per
 * frame. Queued work goes first, so that two accesses never mix their bits. Around an emulated
 * access `controlFrameOpen_` is raised before the first bit and lowered after the last, so an
 * exception in between leaves it raised for `closeControlFrame`.
 */
#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string>

#include "master/kv1/kv1.h"
#include "master/kv1/parameter_map.h"
#include "master/kv1/registers.h"
#include "protocol/control_emulation.h"

namespace biss::master {
namespace {

using Map = Kv1ParameterMap;

/// The bytes that the master's BiSS-B engine moves in one request.
constexpr std::size_t bissBBufferSize = 32;

// Running out of this time is not yet an error in `initBissC`, which then tries to free the slave.
constexpr std::uint32_t firstFrameTimeoutMilliseconds = 50;

/// The bytes that the BiSS-B engine has moved, by its counter and its status; 0 when the slave refused.
std::uint32_t bytesMoved(std::uint64_t counter, const chip::RegisterMap& status, std::size_t requested) {
    // A counter above 0 is taken as it stands, so 5 of 8 bytes count as 5. With a counter of 0 the
    // status decides: nREGERR at 1 means that all were moved, nREGERR at 0 with nWDERR at 1 means
    // a refusal, and both at 0 mean that no slave answered.
    if (counter != 0) return static_cast<std::uint32_t>(counter);
    if (Map::nREGERR.readFrom(status) != 0) return static_cast<std::uint32_t>(requested);
    if (Map::nWDERR.readFrom(status) != 0) return 0;
    throw exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
}

}  // namespace

void Kv1::initBissCommunication() {
    runFrontFlow();
    writeBreak();
    if (readEot() == 0) writeBreak();

    switch (protocol_) {
        case Protocol::bissC: initBissC(); break;
        case Protocol::bissB: initBissB(); break;
        case Protocol::ssi: initSsi(); break;
    }
}

// Makes up the whole lead-in: one frame that is watched, then the others with CDM 0. If the first
// one hangs, it gets a second try, but only when the slave's line was low and has gone high after
// the pulses. The pulses need the FTDI MPSSE register communication; with another one
// `sendMaLineFrame` throws.
void Kv1::initBissC() {
    try {
        runFirstFrame();
    } catch (const WaitForParameterTimeout&) {
        // A slave that holds its line low may be stuck within a frame; clock pulses by hand can free it.
        writeBreak();
        if (slaveLineHigh()) throw;
        sendMaLineFrame(false);
        const bool freed = slaveLineHigh();
        // Comes before the rethrow, because the MA line would otherwise stay forced after a failed
        // attempt as well.
        releaseMaLine();
        if (!freed) throw;
        runFirstFrame();
    }
    const std::array<CdmChoice, leadInFrameCount - 1> restOfLeadIn{};
    sendCdmSequence(restOfLeadIn.data(), restOfLeadIn.size());
}

void Kv1::runFirstFrame() {
    try {
        writeParameter(Map::GETSENS0, 1);
    } catch (const communication_interface::Exception&) {
        // The failed write is not reported; the master is stopped, and the wait below decides
        // whether the start has failed.
        writeBreak();
    }
    waitForParameter(Map::GETSENS0, 0, firstFrameTimeoutMilliseconds);
}

void Kv1::initBissB() {
    writeParameter(Map::INIT, 1);
    breakOnTimeout([this] { waitForFrame(Map::INIT); }, exception::Timeout());
}

void Kv1::initSsi() {
    // A high line means that no slave is stuck, so no clock pulse is sent.
    if (slaveLineHigh()) return;
    sendMaLineFrame(false);
    if (!slaveLineHigh()) throw exception::CommunicationFailed();
    releaseMaLine();
}

bool Kv1::slaveLineHigh() {
    return readParameter(Map::SL1) != 0;
}

void Kv1::releaseMaLineInSsi() {
    // Checked accesses hand the line back only under SSI; the unchecked ones call `releaseMaLine`
    // under any protocol.
    if (protocol_ == Protocol::ssi) releaseMaLine();
}

// Each emulated access leaves the control frame open until it has ended in full.
void Kv1::sendCommand(std::uint8_t selection, std::uint8_t command) {
    runFrontFlow();
    controlFrameOpen_ = true;
    ControlCommunicationEmulation(*this).sendCommand(selection, command);
    releaseMaLineInSsi();
    // This also settles a control frame left open by an earlier access, since the lead-in of this
    // one has ended it.
    controlFrameOpen_ = false;
}

void Kv1::sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) {
    runFrontFlow();
    controlFrameOpen_ = true;
    ControlCommunicationEmulation(*this, true).sendCommandUnchecked(selection, command);
    releaseMaLine();
    controlFrameOpen_ = false;
}

// The setter lets no third value in.
bool Kv1::usesBissBEngine() const {
    return registerCommunicationProtocol_ == RegisterCommunicationProtocol::bissB;
}

std::uint32_t Kv1::writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes) {
    if (usesBissBEngine()) return writeBissB(slaveId, address, bytes);

    // An SSI slave has no CDS to check. Nothing at all sends no frame.
    const bool sends = !bytes.empty();
    if (sends) runFrontFlow();
    // An empty write sends nothing, so it must neither open a control frame nor close one that is
    // still open from before.
    controlFrameOpen_ = controlFrameOpen_ || sends;
    ControlCommunicationEmulation emulation(*this, protocol_ == Protocol::ssi);
    const std::uint32_t written = emulation.writeSlaveRegisters(slaveId, address, bytes);
    releaseMaLineInSsi();
    // A write that stops early, say after 3 of 8 bytes, keeps the mark, and idle frames go out
    // before the next sensor data.
    if (sends) controlFrameOpen_ = written < bytes.size();
    return written;
}

std::uint32_t Kv1::writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                                const Bytes& bytes) {
    const bool sends = !bytes.empty();
    if (sends) runFrontFlow();
    controlFrameOpen_ = controlFrameOpen_ || sends;
    ControlCommunicationEmulation(*this, true).writeSlaveRegistersUnchecked(slaveId, address, bytes);
    releaseMaLine();
    if (sends) controlFrameOpen_ = false;
    // The number of bytes asked for, not a confirmation: no slave's answer stands behind it.
    return static_cast<std::uint32_t>(bytes.size());
}

Kv1::Bytes Kv1::readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count) {
    requireSlaveRegister(slaveId, address);
    if (usesBissBEngine()) {
        // The engine moves at most 32 bytes per request, so a read of 33 or more is split. The
        // emulated path takes any count in one access.
        return count > bissBBufferSize ? readBissBInPieces(slaveId, address, count)
                                       : readBissB(slaveId, address, count);
    }
    runFrontFlow();
    controlFrameOpen_ = true;
    Bytes bytes = ControlCommunicationEmulation(*this).readSlaveRegisters(slaveId, address, count);
    releaseMaLineInSsi();
    controlFrameOpen_ = bytes.size() < count;
    return bytes;
}

/// Writes the request, and then once more with the instruction that starts the engine.
void Kv1::startBissBRequest(bool write, std::uint8_t slaveId, std::uint8_t address, std::size_t count) {
    // REGNUM holds one less than the count: 31 asks for 32 bytes. A count of 0 would wrap round,
    // so both callers return before that. FREQAGS is repeated because a field left out of a
    // written register becomes 0.
    chip::RegisterMap request = kv1::imageOf({{Map::WNR, write},
                                              {Map::REGADR, address},
                                              {Map::REGNUM, count - 1},
                                              {Map::REGVERS, 0},
                                              {Map::SLAVEID, slaveId},
                                              {Map::FREQAGS, frameRateCode_}});
    registerCommunication_->writeRegisters(request);
    // AGS is switched on for writes only, and `awaitBissBRequest` switches it off again whether
    // the request ends or times out.
    kv1::setFields(request, {{Map::REGCMD, 1}, {Map::AGS, write}});
    registerCommunication_->writeRegisters(request);
}

/// Returns the status with which the request ended.
chip::RegisterMap Kv1::awaitBissBRequest(bool write) {
    try {
        waitForParameter(Map::REGCMD, 0, instructionTimeoutMilliseconds);
    } catch (const WaitForParameterTimeout&) {
        if (write) writeParameter(Map::AGS, 0);
        writeBreak();
        throw instructionTimeout();
    }
    // Read before AGS is switched off, so that the status is the one the request ended with.
    chip::RegisterMap status = registerCommunication_->readRegisters(Map::nERR.registerAddresses());
    if (write) writeParameter(Map::AGS, 0);
    return status;
}

std::uint32_t Kv1::writeBissB(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes) {
    // Unlike reads, longer writes are not split but refused, before the queue is run or anything
    // is sent.
    if (bytes.size() > bissBBufferSize) {
        throw std::invalid_argument("Invalid number of register: " + std::to_string(bytes.size()) +
                                    ", max is " + std::to_string(bissBBufferSize));
    }
    // The engine would take a count of 0 for 32.
    if (bytes.empty()) return 0;
    runFrontFlow();

    readParameter(Map::REVISION);
    chip::RegisterMap data;
    std::uint8_t dataRegister = kv1::slaveDataRegister;
    for (const std::uint8_t byte : bytes) data.writeRegister(dataRegister++, byte);
    registerCommunication_->writeRegisters(data);

    startBissBRequest(true, slaveId, address, bytes.size());
    const chip::RegisterMap status = awaitBissBRequest(true);
    const std::uint32_t written = bytesMoved(readParameter(Map::REGBYTES), status, bytes.size());
    if (written == 0) throw exception::RegisterCommunicationFailed();
    return written;
}

Kv1::Bytes Kv1::readBissB(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count) {
    if (count == 0) return {};
    runFrontFlow();

    startBissBRequest(false, slaveId, address, count);
    const chip::RegisterMap status = awaitBissBRequest(false);
    // Only as many data registers are read as bytes were moved: 3 bytes give `slaveDataRegister`
    // and the two after it.
    Bytes dataRegisters(bytesMoved(readParameter(Map::REGBYTES), status, count));
    std::iota(dataRegisters.begin(), dataRegisters.end(), kv1::slaveDataRegister);

    Bytes bytes;
    for (const auto& entry : registerCommunication_->readRegisters(dataRegisters)) {
        bytes.push_back(entry.value);
    }
    return bytes;
}

// Reading 50 bytes from address 60 ends at 109 and takes two requests, 32 bytes from 60 and 18
// from 92.
Kv1::Bytes Kv1::readBissBInPieces(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count) {
    // No register lies above 127. Such a read is refused before anything is sent: a later piece that failed
    // would drop the bytes of the earlier ones.
    requireAtMost(address + count - 1U, lastSlaveAddress, "register address");
    Bytes bytes;
    try {
        while (bytes.size() < count) {
            const auto wanted = static_cast<std::uint8_t>(std::min(count - bytes.size(), bissBBufferSize));
            // At most 32 bytes are wanted here, so the call ends in `readBissB` and does not come
            // back to this method.
            const Bytes piece =
                readSlaveRegisters(slaveId, static_cast<std::uint8_t>(address + bytes.size()), wanted);
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            // A short piece ends the read, as going on would leave a gap; the caller sees it by
            // the size of the result.
            if (piece.size() < wanted) break;
        }
    } catch (const exception::RegisterAccessFailed&) {
        // Once a piece has arrived, a failed access returns the bytes so far instead of throwing.
        // Exceptions of other types still pass through and drop them.
        if (bytes.empty()) throw;
    }
    return bytes;
}

}  // namespace biss::master
