#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

constexpr std::uint32_t maxByte = 0xFF;

/// A master with this bit in its version wants the revision register cleared before it is read.
constexpr std::uint32_t selectableRevisionBit = 0x80;

/// No other revision of the six-channel master is known.
constexpr std::uint32_t sixChannelRevision = 3;

// The sizes of the masters' register buffers.
constexpr std::uint32_t smallBuffer = 32;
constexpr std::uint32_t largeBuffer = 64;

MasterInfo classify(std::uint32_t version, std::uint32_t revision) {
    const auto master = [&](std::uint32_t channels, std::uint32_t buffer, bool extended = false) {
        return MasterInfo{channels, buffer, version, revision, extended};
    };
    switch (version) {
        case master_version::sixChannel: return master(revision == sixChannelRevision ? 6 : 0, largeBuffer);
        case master_version::usb: return master(channelCount, largeBuffer);
        case master_version::threeChannel: return master(3, smallBuffer);
        case master_version::eightChannel: return master(channelCount, smallBuffer);
        case master_version::extended:
        case master_version::extendedSecond: return master(channelCount, smallBuffer, true);
        default: return master(0, largeBuffer);
    }
}

}  // namespace

MasterInfo LegacyBissHandle::GetMasterInfo() {
    if (master_.maxDataChannels == 0) IdentifyMaster();
    return master_;
}

void LegacyBissHandle::IdentifyMaster() {
    master_.maxDataChannels = 0;
    master_.maxRegisterBytes = 0;
    master_.extendedMaster = false;
    if (failed(ReadMasterRegister(reg::version, master_.masterVersion))) return;

    master_.masterRevision = 0;
    if ((master_.masterVersion & selectableRevisionBit) != 0 &&
        failed(WriteMasterRegister(reg::revision, 0))) {
        return;
    }
    if (failed(ReadMasterRegister(reg::revision, master_.masterRevision))) return;
    master_ = classify(master_.masterVersion, master_.masterRevision);
}

Result LegacyBissHandle::TestMasterRegister(std::uint8_t address) {
    std::uint32_t original = 0;
    if (auto result = ReadMasterRegister(address, original); failed(result)) return result;

    const std::uint32_t inverted = maxByte - original;
    std::uint32_t readBack = 0;
    if (auto result = WriteMasterRegister(address, inverted); failed(result)) return result;
    if (auto result = ReadMasterRegister(address, readBack); failed(result)) return result;
    if (readBack != inverted) return Result::MasterCommFailed;
    return WriteMasterRegister(address, original);
}

Result LegacyBissHandle::WriteMasterRegister(std::uint32_t address, std::uint32_t value, std::int32_t mask) {
    if (isParallelPort(interfaceType_)) {
        if (address > maxByte) return Result::InvalidAddress;
        if (value > maxByte) return Result::InvalidValue;
    }
    if (mask != noMask) {
        std::uint32_t old = 0;
        if (auto result = ReadMasterRegister(address, old); failed(result)) return result;
        const auto bits = static_cast<std::uint32_t>(mask);
        value = (value & bits) | (old & ~bits);
    }
    return writeThroughTransport({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(value)});
}

Result LegacyBissHandle::writeThroughTransport(RegisterPair pair) {
    if (isKv1u(interfaceType_)) return ftdiLink_.writeMasterRegister(pair.address, pair.value);
    if (isUsbAdapter(interfaceType_)) return WriteUsbRegisterValues({&pair, 1});
    if (!parallelPort_) return Result::InvalidInterface;

    switch (interfaceType_) {
        case InterfaceType::parallelStrobedA:
            parallelPort_->writeRegisterStrobedA(pair.address, pair.value);
            break;
        case InterfaceType::parallelStrobedB:
            parallelPort_->writeRegisterStrobedB(pair.address, pair.value);
            break;
        case InterfaceType::parallelSerial:
            parallelPort_->writeRegisterSerial(pair.address, pair.value);
            break;
        default: return Result::InvalidInterface;
    }
    return Result::Ok;
}

Result LegacyBissHandle::ReadMasterRegister(std::uint32_t address, std::uint32_t& value) {
    if (isParallelPort(interfaceType_) && address > maxByte) return Result::InvalidAddress;

    std::uint8_t byte = 0;
    const auto result = readThroughTransport(static_cast<std::uint8_t>(address), byte);
    if (result != Result::InvalidInterface) value = byte;
    return result;
}

Result LegacyBissHandle::readThroughTransport(std::uint8_t address, std::uint8_t& value) {
    if (isKv1u(interfaceType_)) return ftdiLink_.readMasterRegister(address, value);
    if (isUsbAdapter(interfaceType_)) return ReadUsbRegisterValues({&address, 1}, {&value, 1});
    if (!parallelPort_) return Result::InvalidInterface;

    switch (interfaceType_) {
        case InterfaceType::parallelStrobedA: value = parallelPort_->readRegisterStrobedA(address); break;
        case InterfaceType::parallelStrobedB: value = parallelPort_->readRegisterStrobedB(address); break;
        case InterfaceType::parallelSerial: value = parallelPort_->readRegisterSerial(address); break;
        default: return Result::InvalidInterface;
    }
    return Result::Ok;
}

Result LegacyBissHandle::CommitMasterRegister(std::uint8_t address, bool onlyIfChanged) {
    const std::uint32_t value = masterRegisterImage_[address];
    std::uint32_t& shadow = masterRegisterShadow_[address];
    if (onlyIfChanged && shadow == value) return Result::Ok;

    shadow = value;
    if (value > maxByte) return Result::InvalidValue;

    std::uint32_t readBack = 0;
    if (auto result = WriteMasterRegister(address, value); failed(result)) return result;
    if (auto result = ReadMasterRegister(address, readBack); failed(result)) return result;
    shadow = readBack;
    return readBack == value ? Result::Ok : Result::MasterCommFailed;
}

Result LegacyBissHandle::ReadEndOfTransmission(bool& ended) {
    if (isKv1u(interfaceType_)) return ftdiLink_.readEndOfTransmission(ended);
    if (isParallelPort(interfaceType_) && parallelPort_) {
        ended = parallelPort_->statusLine();
        return Result::Ok;
    }
    std::uint32_t status = 0;
    const auto result = ReadMasterRegister(reg::status, status);
    if (!failed(result)) ended = (status & status_bit::EOT) != 0;
    return result;
}

Result LegacyBissHandle::ReadMasterRegisterFrom(std::uint32_t address, std::uint8_t& value,
                                                std::span<const std::uint8_t> snapshot) {
    if (!snapshot.empty()) {
        if (address >= snapshot.size()) return Result::InvalidAddress;
        value = snapshot[address];
        return Result::Ok;
    }
    std::uint32_t word = value;
    const auto result = ReadMasterRegister(address, word);
    value = static_cast<std::uint8_t>(word);
    return result;
}

Result LegacyBissHandle::GetMasterRegister(std::uint32_t index, std::uint32_t& value) {
    if (index >= masterRegisterCount) return Result::InvalidAddress;
    ComputeMasterImage();
    value = masterRegisterImage_[index];
    return Result::Ok;
}

}  // namespace legacy
