#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "connection/handle/biss_handle.h"
#include "connection/handle/failure_translation.h"
#include "protocol/crc.h"
#include "protocol/exceptions.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

using biss::Master;
using biss::exception::FrameRateFail;
using biss::exception::RegisterAccessFailed;
using biss::exception::RegisterCommunicationFailed;
using RegisterProtocol = Master::RegisterCommunicationProtocol;

constexpr auto adapterFailure = translate<usb::exception::CommunicationFailed, rivo::UsbError>();
constexpr auto otherLineFailure = translate<communication_interface::Exception, rivo::CommFailed>();

constexpr Translation slaveWriteFailures[] = {
    translate<RegisterAccessFailed, rivo::RegError>(),
    translate<FrameRateFail, rivo::AgsFailed>(),
    translate<RegisterCommunicationFailed, rivo::RegCommFailed>(),
    adapterFailure,
    otherLineFailure,
};

constexpr Translation slaveReadFailures[] = {
    translate<RegisterAccessFailed, rivo::RegError>(),
    translate<RegisterCommunicationFailed, rivo::RegCommFailed>(),
    adapterFailure,
    otherLineFailure,
};

constexpr Translation identificationFailures[] = {
    translate<FrameRateFail, rivo::AgsFailed>(),
    adapterFailure,
    otherLineFailure,
};

constexpr Translation commandFailures[] = {
    translate<FrameRateFail, rivo::AgsFailed>(),
    adapterFailure,
    otherLineFailure,
    translate<std::invalid_argument, rivo::InvalidParameter>(),
};

constexpr Translation masterWriteFailures[] = {
    translate<biss::exception::CommunicationFailed, rivo::MasterCommFailed>(),
    translate<communication_interface::Exception, rivo::UsbError>(),
};

constexpr Translation masterReadFailures[] = {
    translate<biss::exception::CommunicationFailed, rivo::MasterCommFailed>(),
    translate<communication_interface::Exception, rivo::UsbError>(),
    translate<std::out_of_range, rivo::MasterCommFailed>("Invalid Responsee."),
};

constexpr std::uint32_t highestByte = 0xFF;
constexpr std::uint32_t highestCommand = 3;
constexpr double secondsPerMicrosecond = 0.000001;

constexpr std::uint8_t byte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value);
}

/// The fastest rate, up to 1000 frames a second, whose period holds a whole frame and the slave's time-out.
double finiteFrameRate(Master& master) {
    constexpr double framingBits = 2;
    constexpr double slaveTimeout = 0.000024;
    constexpr double margin = 0.000001;
    constexpr double highestRate = 1000;

    double bits = framingBits;
    for (const auto& channel : master.dataChannels()) {
        bits += channel.length + biss::crcWidth(channel.crcPolynomial);
    }
    const double period = bits / master.masterClock() + slaveTimeout + margin;
    return master.nearestFrameRate(std::min(highestRate, 1 / period));
}

}  // namespace

void BissHandle::checkSlaveAccess(std::uint32_t mode, std::uint32_t slave, std::uint32_t address) const {
    requireInterface();
    if (mode > biss_api::register_mode::bissB || slave >= biss_api::maxSlaves) throw rivo::InvalidParameter();
    if (address >= biss_api::slaveRegisterCount) throw rivo::InvalidAddress();
}

/// An SSI slave listens to a held CDM line, but its frames have no room for an answer.
bool BissHandle::slavesCannotAnswer() const {
    return comParams_.protocol.get() == biss_api::protocol::ssi && comParams_.holdCdmRegisterMode.get() != 0;
}

void BissHandle::holdCdmForWrite() {
    if (comParams_.holdCdmRegisterMode.get() != 0) {
        if (std::isinf(master().frameRate())) master().setFrameRate(finiteFrameRate(master()));
        master().enableHoldCdm();
        if (master().supportsSlaveTimeout()) {
            master().setSlaveTimeout(comParams_.slaveTimeout.get() * secondsPerMicrosecond);
        }
    }
    if (comParams_.holdCdmOnWrite.get() != 0) master().enableHoldCdm();
}

void BissHandle::releaseCdmAfterWrite() {
    if (comParams_.holdCdmRegisterMode.get() != 0) {
        master().setFrameRate(master().frameRate());
        master().disableHoldCdm();
    }
    if (comParams_.holdCdmOnWrite.get() != 0) master().disableHoldCdm();
}

std::uint32_t BissHandle::WriteSlaveRegister(std::uint32_t mode, std::uint32_t slave, std::uint32_t address,
                                             const Bytes& data) {
    checkSlaveAccess(mode, slave, address);
    return translating(slaveWriteFailures, [&] {
        const auto protocol = static_cast<RegisterProtocol>(mode);
        const bool modeChanges = master().registerCommunicationProtocol() != protocol;
        master().setRegisterCommunicationProtocol(protocol);
        setFrameRate(comParams_.registerFrameRate);
        holdCdmForWrite();
        if (modeChanges) master().configureDataChannels();

        auto written = static_cast<std::uint32_t>(data.size());
        if (slavesCannotAnswer()) {
            master().writeSlaveRegistersUnchecked(byte(slave), byte(address), data);
        } else {
            written = master().writeSlaveRegisters(byte(slave), byte(address), data);
        }
        releaseCdmAfterWrite();
        return written;
    });
}

BissHandle::Bytes BissHandle::ReadSlaveRegister(std::uint32_t mode, std::uint32_t slave,
                                                std::uint32_t address, std::uint32_t count) {
    checkSlaveAccess(mode, slave, address);
    if (count == 0) throw rivo::InvalidNumberOfBytes();
    return translating(slaveReadFailures, [&] {
        const auto protocol = static_cast<RegisterProtocol>(mode);
        const bool modeChanges = master().registerCommunicationProtocol() != protocol;
        if (modeChanges) master().setRegisterCommunicationProtocol(protocol);
        setFrameRate(comParams_.registerFrameRate);
        if (modeChanges) master().configureDataChannels();

        Bytes bytes = master().readSlaveRegisters(byte(slave), byte(address), byte(count));
        if (bytes.empty()) throw RegisterCommunicationFailed();
        return bytes;
    });
}

void BissHandle::VerifyRegister(std::uint32_t mode, std::uint32_t slave, std::uint32_t address,
                                const Bytes& data) {
    for (const std::uint8_t value : data) {
        WriteSlaveRegister(mode, slave, address, {value});
        if (ReadSlaveRegister(mode, slave, address, 1).front() != value) throw rivo::VerifyFailed();
        ++address;
    }
}

void BissHandle::SelectSlaveBank(std::uint32_t slave, std::uint32_t bank) {
    WriteSlaveRegister(biss_api::register_mode::controlCommunication, slave, slave_register::bankSelect,
                       {byte(bank)});
}

std::uint64_t BissHandle::readIdentifier(std::uint32_t slave, slave_register::Identifier identifier) {
    const Bytes bytes = master().readSlaveRegisters(byte(slave), identifier.first, identifier.size);
    if (bytes.size() != identifier.size) throw RegisterCommunicationFailed();

    std::uint64_t value = 0;
    for (const std::uint8_t next : bytes) value = value << 8 | next;
    return value;
}

std::uint64_t BissHandle::identify(std::uint32_t mode, std::uint32_t slave,
                                   slave_register::Identifier identifier) {
    checkSlaveAccess(mode, slave, identifier.first);
    return translating(identificationFailures, [&] {
        master().setRegisterCommunicationProtocol(static_cast<RegisterProtocol>(mode));
        return readIdentifier(slave, identifier);
    });
}

std::uint16_t BissHandle::ReadSlaveProfileId(std::uint32_t mode, std::uint32_t slave) {
    return static_cast<std::uint16_t>(identify(mode, slave, slave_register::profileId));
}

std::uint16_t BissHandle::ReadSlaveManufacturerId(std::uint32_t mode, std::uint32_t slave) {
    return static_cast<std::uint16_t>(identify(mode, slave, slave_register::manufacturerId));
}

std::uint64_t BissHandle::ReadSlaveDeviceId(std::uint32_t mode, std::uint32_t slave) {
    return identify(mode, slave, slave_register::deviceId);
}

void BissHandle::WriteMasterRegister(std::uint32_t address, std::uint32_t value) {
    requireInterface();
    if (address >= biss_api::masterRegisterCount) throw rivo::InvalidAddress();
    if (value > highestByte) throw rivo::InvalidValue();
    translating(masterWriteFailures, [&] { master().writeMasterRegister(byte(address), byte(value)); });
}

std::uint8_t BissHandle::ReadMasterRegister(std::uint32_t address) {
    requireInterface();
    if (address >= biss_api::masterRegisterCount) throw rivo::InvalidAddress();
    return translating(masterReadFailures,
                       [&] { return master().readMasterRegisters(byte(address), 1).at(byte(address)); });
}

void BissHandle::SendCommand(std::uint32_t selection, std::uint32_t command) {
    requireInterface();
    if (selection > highestByte || command > highestCommand) throw rivo::InvalidValue();
    translating(commandFailures, [&] {
        if (slavesCannotAnswer()) {
            master().sendCommandUnchecked(byte(selection), byte(command));
        } else {
            master().sendCommand(byte(selection), byte(command));
        }
    });
}

}  // namespace biss_7lx
