// Commands and slave registers, through the exchanges that the master runs by itself.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "master/kv2/controller_interface.h"
#include "master/kv2/fields.h"
#include "protocol/hex_text.h"
#include "protocol/register_flows.h"

namespace biss::master {
namespace {

using namespace kv2;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t lastCommand = 3;
/// The size of the master's data buffer.
constexpr std::uint32_t blockSize = 64;

constexpr std::uint32_t headerFrames = 19;
constexpr std::uint32_t framesPerByte = 14;
constexpr std::uint32_t framesPerBissCReadByte = 23;

[[noreturn]] void throwRefused(const std::string& access, std::uint8_t address) {
    throw exception::RegisterAccessFailed(access + " access fail to register address: " +
                                          rivo::byteToHexText(address, 2, rivo::upperCaseHexDigits, "0x"));
}

std::uint8_t reversedBits(std::uint8_t value) {
    unsigned reversed = 0;
    for (int bit = 0; bit < 8; ++bit) reversed = reversed << 1 | (value >> bit & 1U);
    return static_cast<std::uint8_t>(reversed);
}

}  // namespace

void Kv2::sendCommand(std::uint8_t selection, std::uint8_t command) {
    requireAtMost(command, lastCommand, "command");
    finishPendingFlow();

    const bool bissC = !isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissB);
    chip::RegisterMap request;
    Field::EN_MO.writeTo(request, bissC);
    Field::REGVERS.writeTo(request, bissC);
    Field::IDA_TEST.writeTo(request, selection != 0);
    Field::CMD.writeTo(request, command);
    Field::FREQAGS.writeTo(request, frameRateCode_);
    Field::IDS.writeTo(request, reversedBits(selection));
    startExchange(request, true);
    const std::uint8_t status = awaitExchange(standardWaitMs, Recovery::stop);

    if (!isSet(Field::nREGERR, status)) throw exception::RegisterCommunicationFailed();
    requireGoodFrames(status);
}

void Kv2::sendCommandUnchecked(std::uint8_t selection, std::uint8_t command) {
    sendCommand(selection, command);
}

std::uint32_t Kv2::writeSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes) {
    requireSlaveRegister(slaveId, address);
    if (bytes.empty()) return 0;
    finishPendingFlow();
    return bytes.size() > blockSize ? writeInBlocks(slaveId, address, bytes)
                                    : writeBlock(slaveId, address, bytes);
}

std::uint32_t Kv2::writeSlaveRegistersUnchecked(std::uint8_t slaveId, std::uint8_t address,
                                                const Bytes& bytes) {
    return writeSlaveRegisters(slaveId, address, bytes);
}

std::uint32_t Kv2::writeInBlocks(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes) {
    std::uint32_t total = 0;
    try {
        for (auto next = bytes.begin(); next != bytes.end();) {
            const Bytes block(next, next + std::min<std::ptrdiff_t>(bytes.end() - next, blockSize));
            const std::uint32_t written =
                writeSlaveRegisters(slaveId, static_cast<std::uint8_t>(address + total), block);
            total += written;
            if (written < block.size()) break;
            next += std::ssize(block);
        }
    } catch (const exception::RegisterAccessFailed&) {
        if (total == 0) throw;
    }
    return total;
}

std::uint32_t Kv2::writeBlock(std::uint8_t slaveId, std::uint8_t address, const Bytes& bytes) {
    const auto count = static_cast<std::uint32_t>(bytes.size());
    const bool bitSerial = lacksHoldCdm() && holdCdm_;
    chip::RegisterMap data;
    for (std::uint32_t i = 0; i < count; ++i) {
        data.writeRegister(static_cast<std::uint8_t>(addressOf(Field::RDATA1) + i), bytes[i]);
    }
    controller_->writeRegisters(data);

    chip::RegisterMap request = registerRequest(true, slaveId, address, count);
    std::uint8_t status = 0;
    if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissB)) {
        status = runBissBExchange(request, count);
    } else if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC)) {
        if (bitSerial) {
            WriteSlaveRegisterCommunicationFlow flow(slaveId, address, bytes);
            status = writeBitSerially(request, flow);
        } else {
            startExchange(request, true);
            status = awaitExchange(waitLimitFor(headerFrames + framesPerByte * count), Recovery::stop);
        }
    }

    // A byte count settles the result; 0 stands for no bytes, or for a whole block.
    if (const auto written = readParameter(Field::REGBYTES)) return static_cast<std::uint32_t>(written);
    if (isRefusal(status)) throwRefused("Write", address);
    if (!isSet(Field::nREGERR, status)) throw exception::RegisterCommunicationFailed();
    requireGoodFrames(status);
    return count;
}

std::uint8_t Kv2::writeBitSerially(const chip::RegisterMap& request, ControlCommunicationFlow& flow) {
    // A master that holds the CDM level keeps its frame open until it is stopped.
    const auto sendBit = [this](bool cdm) {
        writeParameter(Field::INSTR, cdm ? frameWithCdm1 : frameWithCdm0);
        waitForInstrCleared(standardWaitMs);
        stopMaster();
    };
    controller_->writeRegisters(request);
    controller_->writeRegisters(request);
    sendBit(true);
    for (; !flow.isComplete(); flow.ignoreLastCds()) sendBit(flow.nextCdm());
    return endExchange();
}

Bytes Kv2::readSlaveRegisters(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count) {
    requireSlaveRegister(slaveId, address);
    finishPendingFlow();
    const std::uint32_t wanted = count == 0 ? lastSlaveAddress + 1 : count;
    return wanted > blockSize ? readInBlocks(slaveId, address, wanted) : readBlock(slaveId, address, wanted);
}

Bytes Kv2::readInBlocks(std::uint8_t slaveId, std::uint8_t address, std::uint32_t count) {
    Bytes bytes;
    try {
        while (bytes.size() < count) {
            const auto size =
                static_cast<std::uint8_t>(std::min<std::size_t>(count - bytes.size(), blockSize));
            const Bytes block =
                readSlaveRegisters(slaveId, static_cast<std::uint8_t>(address + bytes.size()), size);
            if (block.empty()) throw exception::RegisterCommunicationFailed();
            bytes.insert(bytes.end(), block.begin(), block.end());
            if (block.size() < size) break;
        }
    } catch (const exception::RegisterAccessFailed&) {
        if (bytes.empty()) throw;
    }
    return bytes;
}

Bytes Kv2::readBlock(std::uint8_t slaveId, std::uint8_t address, std::uint32_t count) {
    chip::RegisterMap request = registerRequest(false, slaveId, address, count);
    std::uint8_t status = 0;
    if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissB)) {
        status = runBissBExchange(request, count);
    } else if (isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC)) {
        startExchange(request, true);
        status =
            awaitExchange(waitLimitFor(headerFrames + framesPerBissCReadByte * count), Recovery::stopAndInit);
    }

    if (const auto received = readParameter(Field::REGBYTES)) {
        return fetchRegisterData(static_cast<std::uint32_t>(received));
    }
    if (isRefusal(status)) throwRefused("Read", address);
    if (!isSet(Field::nREGERR, status)) return {};
    requireGoodFrames(status);
    return fetchRegisterData(count);
}

Bytes Kv2::fetchRegisterData(std::uint32_t count) {
    const Bytes addresses = masterRegisterAddresses(addressOf(Field::RDATA1), count);
    const chip::RegisterMap reply = controller_->readRegisters(addresses);
    Bytes bytes;
    for (const std::uint8_t address : addresses) {
        if (reply.contains(address)) bytes.push_back(reply.at(address));
    }
    return bytes;
}

bool Kv2::isRefusal(std::uint8_t status) const {
    return !isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissB) &&
           !isSet(Field::nREGERR, status) &&
           (!isSet(Field::nAGSERR, status) || !isSet(Field::nDELAYERR, status));
}

chip::RegisterMap Kv2::registerRequest(bool write, std::uint8_t slaveId, std::uint8_t address,
                                       std::uint32_t count) const {
    chip::RegisterMap request;
    Field::WNR.writeTo(request, write);
    Field::REGADR.writeTo(request, address);
    Field::REGNUM.writeTo(request, count - 1);
    Field::CTS.writeTo(request, 1);
    Field::REGVERS.writeTo(request, isRegisterCommunicationProtocol(RegisterCommunicationProtocol::bissC));
    Field::SLAVEID.writeTo(request, slaveId);
    Field::HOLDCDM.writeTo(request, write && holdCdm_);
    Field::FREQAGS.writeTo(request, frameRateCode_);
    return request;
}

void Kv2::startExchange(chip::RegisterMap& request, bool withFrameSequence) {
    controller_->writeRegisters(request);
    Field::INSTR.writeTo(request, wholeExchange);
    Field::AGS.writeTo(request, withFrameSequence);
    controller_->writeRegisters(request);
}

std::uint8_t Kv2::awaitExchange(std::uint32_t limitMs, Recovery recovery) {
    try {
        waitForInstrCleared(limitMs);
    } catch (const WaitForParameterTimeout&) {
        abortFrameSequence(recovery);
        throw instructionTimeout();
    }
    try {
        waitForParameter(Field::REGEND, 1, standardWaitMs, 0);
    } catch (const WaitForParameterTimeout&) {
        abortFrameSequence(Recovery::stopAndInit);
        throw exception::CommunicationFailed(
            "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout");
    }
    return endExchange();
}

std::uint8_t Kv2::endExchange() {
    const std::uint8_t status = readMasterRegister(statusRegister);
    writeParameter(Field::AGS, 0);
    return status;
}

std::uint8_t Kv2::runBissBExchange(chip::RegisterMap& request, std::uint32_t count) {
    startExchange(request, false);
    try {
        waitForInstrCleared(waitLimitFor(headerFrames + framesPerByte * count));
    } catch (const WaitForParameterTimeout&) {
        stopMaster();
        throw exception::RegisterCommunicationFailed("No reaction from BiSS-B slave (timeout)");
    }
    return readMasterRegister(statusRegister);
}

}  // namespace biss::master
