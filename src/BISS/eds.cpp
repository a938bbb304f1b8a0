#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/slave_registers.h"

namespace legacy {
namespace {

constexpr std::uint32_t bankSize = LegacySlaveImage::bankSize;

/// Moves the banks of the data sheet between one slave and the handle's image.
class EdsTransfer {
public:
    EdsTransfer(LegacyBissHandle& handle, std::uint32_t slave) : handle_(handle), slave_(slave) {}

    Result read(std::uint32_t address, std::span<std::uint32_t> data) {
        std::uint32_t count = 0;
        return handle_.ReadSlaveRegister(RegisterMode::controlCommunication, slave_, address, data, count);
    }

    Result write(std::uint32_t address, std::uint32_t value) {
        std::uint32_t count = 0;
        return handle_.WriteSlaveRegister(RegisterMode::controlCommunication, slave_, address, {&value, 1},
                                          count);
    }

    Result readBank(std::uint32_t slaveBank, std::uint32_t imageBank, EdsParam version) {
        std::array<std::uint32_t, bankSize> bytes{};
        if (auto result = write(slave_reg::bankSelect, slaveBank); failed(result)) return result;
        if (auto result = read(0, bytes); failed(result)) return result;
        for (std::uint32_t index = 0; index < bankSize; ++index) {
            handle_.SetEdsRegister(imageBank * bankSize + index, bytes[index]);
        }

        const LegacySlaveImage& image = handle_.parameters();
        if (image.edsParameter(version) == LegacySlaveImage::erasedByte) return Result::InvalidEds;
        // The image keeps its own checksums right, so the one to test is the byte as received.
        const bool intact = image.bankChecksum(imageBank) == bytes.back();
        return intact ? Result::Ok : Result::InvalidEdsCheckSum;
    }

    Result writeBank(std::uint32_t slaveBank, std::uint32_t imageBank) {
        if (auto result = write(slave_reg::bankSelect, slaveBank); failed(result)) return result;
        for (std::uint32_t index = 0; index < LegacySlaveImage::checksumByte; ++index) {
            std::uint32_t word = 0;
            handle_.GetEdsRegister(imageBank * bankSize + index, word);
            if (auto result = writeVerified(index, static_cast<std::uint8_t>(word)); failed(result)) {
                return result;
            }
        }
        return writeVerified(LegacySlaveImage::checksumByte, handle_.parameters().bankChecksum(imageBank));
    }

private:
    Result writeVerified(std::uint32_t address, std::uint8_t value) {
        if (auto result = write(address, value); failed(result)) return result;

        // The slave may still be busy storing the byte.
        std::array<std::uint32_t, 1> stored{};
        Result result = read(address, stored);
        if (failed(result)) result = read(address, stored);
        if (failed(result)) return result;
        return stored[0] == value ? Result::Ok : Result::VerifyFailed;
    }

    LegacyBissHandle& handle_;
    std::uint32_t slave_;
};

}  // namespace

Result LegacyBissHandle::SetChannelParam(std::uint32_t row, std::uint32_t id, std::uint32_t value) {
    if (row >= channelCount || id >= LegacySlaveImage::channelValueCount) return Result::InvalidParameter;
    return parameters_.SetChannelValue(row, id, value);
}

Result LegacyBissHandle::GetChannelParam(std::uint32_t row, std::uint32_t id, std::uint32_t& value) const {
    if (row >= channelCount || id >= LegacySlaveImage::channelValueCount) return Result::InvalidParameter;
    return parameters_.GetChannelValue(row, id, value);
}

Result LegacyBissHandle::SetEdsParam(EdsParam number, std::uint32_t value) {
    return parameters_.SetEdsParameter(number, value);
}

Result LegacyBissHandle::GetEdsParam(EdsParam number, std::uint32_t& value) const {
    if (numberOf(number) >= edsParamCount) return Result::InvalidParameter;
    return parameters_.GetEdsParameter(number, value);
}

Result LegacyBissHandle::SetEdsRegister(std::uint32_t index, std::uint32_t value) {
    return parameters_.SetImageByte(index, value);
}

Result LegacyBissHandle::GetEdsRegister(std::uint32_t index, std::uint32_t& value) const {
    return parameters_.GetImageByte(index, value);
}

Result LegacyBissHandle::SaveEdsImage(const std::string& fileName) const {
    return parameters_.SaveImage(fileName);
}

Result LegacyBissHandle::LoadEdsImage(const std::string& fileName) {
    return parameters_.LoadImage(fileName);
}

Result LegacyBissHandle::ReadEds(std::uint32_t slave) {
    EdsTransfer transfer{*this, slave};
    std::uint32_t startBank = 0;
    if (auto result = transfer.read(slave_reg::edsBank, {&startBank, 1}); failed(result)) return result;
    if (!LegacySlaveImage::isBank(startBank)) return Result::EdsUndefined;
    SetComParam(ComParam::EdsStartBank, startBank);

    if (auto result = transfer.readBank(startBank, 0, EdsParam::EDS_VER); failed(result)) return result;
    if (parameters_.edsParameter(EdsParam::EDS_LEN) > LegacySlaveImage::maxEdsLength) {
        return Result::InvalidEds;
    }

    // The first profile bank says how many there are.
    const std::uint32_t firstBank = parameters_.edsParameter(EdsParam::BANK1);
    std::uint32_t banks = LegacySlaveImage::isBank(firstBank) ? 1 : 0;
    for (std::uint32_t bank = 0; bank < banks; ++bank) {
        const Result result = transfer.readBank(firstBank + bank, 1 + bank, EdsParam::BP_VER);
        if (failed(result)) return result;
        banks = parameters_.profileBankCount();
        if (banks > LegacySlaveImage::maxProfileBanks) return Result::InvalidEds;
    }
    return Result::Ok;
}

Result LegacyBissHandle::WriteEds(std::uint32_t slave) {
    if (!parameters_.holdsEds()) return Result::InvalidEds;

    const std::uint32_t startBank = parameters_.setting(ComParam::EdsStartBank);
    EdsTransfer transfer{*this, slave};
    if (auto result = transfer.write(slave_reg::edsBank, startBank); failed(result)) return result;
    if (auto result = transfer.writeBank(startBank, 0); failed(result)) return result;

    const std::uint32_t firstBank = parameters_.edsParameter(EdsParam::BANK1);
    const std::uint32_t banks = parameters_.profileBankCount();
    if (banks > LegacySlaveImage::maxProfileBanks) return Result::InvalidEds;
    for (std::uint32_t bank = 0; bank < banks; ++bank) {
        if (auto result = transfer.writeBank(firstBank + bank, 1 + bank); failed(result)) return result;
    }
    return Result::Ok;
}

}  // namespace legacy
