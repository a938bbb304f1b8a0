#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

/// The entries of the store's channel table that are read back from the master.
namespace entry {

constexpr std::uint32_t dataBits = 2;
constexpr std::uint32_t ssi = 4;
constexpr std::uint32_t bissC = 5;
constexpr std::uint32_t lengthOption = 6;
constexpr std::uint32_t conversionOption = 7;

}  // namespace entry

/// The registers that configure the frame on this master, in the order in which they are written.
std::vector<std::uint8_t> configurationRegisters(InterfaceType type, const MasterInfo& master) {
    std::vector<std::uint8_t> addresses;
    const auto add = [&](std::initializer_list<std::uint8_t> more) {
        for (const auto address : more) addresses.push_back(address);
    };
    if (master.masterVersion == master_version::threeChannel ||
        master.masterVersion == master_version::eightChannel) {
        add({reg::lineControl});
    }
    if (hasMoLine(type, master)) add({reg::controlCommunication, reg::moControl});
    add({reg::frequency, reg::frequencyAgs});
    for (std::uint32_t channel = 0; channel < master.maxDataChannels; ++channel) {
        add({reg::channelLength(channel), reg::channelCrc(channel), reg::channelConversion(channel),
             reg::channelReserved(channel)});
    }
    if (!master.firstGeneration()) add({reg::slaveLocation, reg::protocolLow, reg::protocolHigh});
    return addresses;
}

std::uint32_t flag(std::uint32_t value, std::uint32_t bit) {
    return isSet(value, bit) ? 1 : 0;
}

}  // namespace

Result LegacyBissHandle::ComputeMasterImage() {
    const auto result =
        computeMasterImage(parameters_, interfaceType_, GetMasterInfo(), masterRegisterImage_, longChannel_);
    ftdiLink_.setRegister0xF5Base(static_cast<std::uint8_t>(masterRegisterImage_[reg::lineControl]));
    return result;
}

Result LegacyBissHandle::WriteMasterParams(bool onlyIfChanged) {
    const auto computed = ComputeMasterImage();
    const auto master = GetMasterInfo();
    if (dataChannelCount_ > master.maxDataChannels) return Result::TooManyDataChannels;

    // A master that was just opened may hold anything, and the shadow does not show a write that failed.
    const bool skipUnchanged = onlyIfChanged && masterProgrammed_;
    masterProgrammed_ = false;
    for (const auto address : configurationRegisters(interfaceType_, master)) {
        if (auto result = CommitMasterRegister(address, skipUnchanged); failed(result)) return result;
    }
    masterProgrammed_ = true;

    if (isKv1u(interfaceType_)) ftdiLink_.invalidateStreams();
    return computed;
}

Result LegacyBissHandle::ReadMasterParams() {
    const auto master = GetMasterInfo();
    std::uint32_t value = 0;

    if (auto result = ReadMasterRegister(reg::lineControl, value); failed(result)) return result;
    parameters_.SetSetting(ComParam::Clkeni, flag(value, line_control_bit::CLKENI));

    if (auto result = ReadMasterRegister(reg::frequency, value); failed(result)) return result;
    parameters_.SetSetting(ComParam::FreqScd, value & field::freqScdMask);
    parameters_.SetSetting(ComParam::FreqReg, value >> field::freqRegShift);

    for (std::uint32_t channel = 0; channel < master.maxDataChannels; ++channel) {
        auto result = readChannelParams(channel, master);
        if (!failed(result) && !master.firstGeneration()) result = readLineParams();
        if (failed(result)) return result;
    }
    return Result::Ok;
}

Result LegacyBissHandle::readChannelParams(std::uint32_t channel, const MasterInfo& master) {
    const bool firstGeneration = master.firstGeneration();
    std::uint32_t value = 0;

    if (auto result = ReadMasterRegister(reg::channelLength(channel), value); failed(result)) return result;
    const bool enabled = (value & field::channelEnabled) != 0;
    parameters_.SetChannelValue(channel, entry::dataBits, enabled ? (value & field::lengthMask) + 1 : 0);
    parameters_.SetChannelValue(channel, firstGeneration ? entry::ssi : entry::lengthOption,
                                flag(value, field::channelOption));

    if (auto result = ReadMasterRegister(reg::channelCrc(channel), value); failed(result)) return result;
    ChannelFormat crc{parameters_, channel};
    const bool wasInverted = crc.inverted;
    readCrcRegister(interfaceType_, master, value, crc);
    parameters_.SetFrameValue(channel, FrameParam::ScdCrcPoly, crc.polynomial);
    if (crc.inverted != wasInverted) {
        parameters_.SetFrameValue(channel, FrameParam::ScdCrcInvert, crc.inverted ? 1 : 0);
    }

    if (auto result = ReadMasterRegister(reg::channelConversion(channel), value); failed(result)) {
        return result;
    }
    parameters_.SetChannelValue(channel, firstGeneration ? entry::bissC : entry::conversionOption,
                                flag(value, field::channelOption));
    return Result::Ok;
}

Result LegacyBissHandle::readLineParams() {
    std::uint32_t value = 0;
    if (auto result = ReadMasterRegister(reg::slaveLocation, value); failed(result)) return result;
    parameters_.SetSetting(ComParam::SlaveLoc, value);

    std::uint32_t channel = 0;
    for (const auto address : {reg::protocolLow, reg::protocolHigh}) {
        if (auto result = ReadMasterRegister(address, value); failed(result)) return result;
        for (std::uint32_t i = 0; i < field::channelsPerProtocolRegister; ++i, ++channel) {
            parameters_.SetChannelValue(channel, entry::bissC, flag(value, field::protocolBissC));
            parameters_.SetChannelValue(channel, entry::ssi, flag(value, field::protocolSsi));
            value >>= field::protocolBits;
        }
    }
    return Result::Ok;
}

}  // namespace legacy
