#include "src/BISS/master_image.h"

#include <algorithm>

namespace legacy {
namespace {

constexpr std::uint32_t firstRevisionWithMoLine = 4;

constexpr std::uint32_t optionIf(bool on) {
    return on ? field::channelOption : 0;
}

/// The extended master checks every CRC; of a polynomial too wide for its register it is given the width.
bool checksEveryCrc(const MasterInfo& master) {
    return master.masterVersion == master_version::extended;
}

/// On the newer masters the top bit of reg::channelCrc says that there is a CRC; on the older ones it
/// inverts the CRC.
bool flagsCrc(InterfaceType type, const MasterInfo& master) {
    return type == InterfaceType::kv3u || master.masterVersion == master_version::eightChannel;
}

/// A polynomial that fits into reg::channelCrc, from the register's low bits; its lowest term is always set.
std::uint32_t shortPolynomialOf(std::uint32_t value) {
    return (value & field::polynomialMask) << 1 | 1;
}

/// The first polynomial too wide for reg::channelCrc that has `width` CRC bits; 0 when there is none.
std::uint32_t widePolynomialOf(std::uint32_t width) {
    constexpr std::uint32_t firstWide = (field::polynomialMask + 1) << 1;
    constexpr std::uint32_t widest = 31;
    if (width < static_cast<std::uint32_t>(crcWidth(firstWide)) || width > widest) return 0;
    return std::max(firstWide, (std::uint32_t{1} << width) | 1);
}

/// Unlike ChannelFormat::crcBits, this lets the polynomial 1 lengthen the channel by a bit.
std::uint32_t crcPart(const ChannelFormat& channel) {
    return static_cast<std::uint32_t>(crcWidth(channel.polynomial));
}

/// Turns channel after channel into register values, and keeps what one channel means for the next.
class ChannelEncoder {
public:
    ChannelEncoder(InterfaceType type, const MasterInfo& master, std::uint32_t protocol)
        : type_(type), master_(master), protocol_(protocol), fillPending_(master.extendedMaster) {}

    std::uint32_t lengthRegister(std::uint32_t number, const ChannelFormat& channel) {
        if (master_.firstGeneration()) {
            const auto code = channel.length == 0 ? 0 : blockCode(channel.length - crcPart(channel));
            return code + optionIf(protocol_ == line_protocol::ssi);
        }
        return channel.length == 0 ? fillFirstBlock()
                                   : blockCode(channel.length - takeCrcPart(number, channel));
    }

    std::uint32_t conversionRegister(const ChannelFormat& channel) const {
        if (master_.firstGeneration()) return optionIf(protocol_ == line_protocol::bissC);
        return checksEveryCrc(master_) && !isUsbAdapter(type_) ? channel.start : 0;
    }

    bool tooLong() const { return tooLong_; }
    const LongChannel& longChannel() const { return longChannel_; }

private:
    /// The length code of a block; one that the data do not fit into is noted and filled.
    std::uint32_t blockCode(std::uint32_t dataBits) {
        if (dataBits <= bitsPerBlock) return field::lengthCode(dataBits);
        tooLong_ = true;
        longChannel_.number = LongChannel::none;
        return field::lengthCode(bitsPerBlock);
    }

    /// On an extended master the first unused channel pads the frame to 64 bits.
    std::uint32_t fillFirstBlock() {
        if (!fillPending_ || totalBits_ >= bitsPerBlock) return 0;
        fillPending_ = false;
        return field::lengthCode(bitsPerBlock - totalBits_);
    }

    /// The bits of the channel that do not go into its own block.
    std::uint32_t takeCrcPart(std::uint32_t number, const ChannelFormat& channel) {
        if (checksEveryCrc(master_)) {
            totalBits_ += channel.length;
            return crcPart(channel);
        }
        if (channel.plainCrc() && channel.polynomial != 0) return crcPart(channel);
        if (channel.length <= bitsPerBlock) return 0;
        longChannel_ = {static_cast<std::int32_t>(number + 1), crcPart(channel)};
        return crcPart(channel);
    }

    InterfaceType type_;
    MasterInfo master_;
    std::uint32_t protocol_;
    bool fillPending_;
    std::uint32_t totalBits_ = 0;
    bool tooLong_ = false;
    LongChannel longChannel_;
};

std::uint32_t protocolRegister(std::uint32_t protocol) {
    constexpr std::uint32_t everyChannel = 0x55;
    if (protocol == line_protocol::bissC) return field::protocolBissC * everyChannel;
    return protocol == line_protocol::ssi ? field::protocolSsi * everyChannel : 0;
}

void computeLineRegisters(const LegacySlaveImage& parameters, InterfaceType type, const MasterInfo& master,
                          MasterRegisterWords& image) {
    image[reg::lineControl] = parameters.setting(ComParam::Clkeni) & line_control_bit::CLKENI;
    if (hasMoLine(type, master)) {
        image[reg::controlCommunication] =
            (parameters.setting(ComParam::EnMo) & 1) << control_bit::enableMoShift | control_bit::holdCdm;
        image[reg::moControl] = 0;
    }
    image[reg::frequency] = (parameters.setting(ComParam::FreqScd) & field::freqScdMask) |
                            (parameters.setting(ComParam::FreqReg) & field::freqRegMask)
                                << field::freqRegShift;
    image[reg::frequencyAgs] = parameters.setting(ComParam::FreqAgs);
    if (!master.firstGeneration()) {
        image[reg::slaveLocation] = parameters.setting(ComParam::SlaveLoc);
        image[reg::protocolLow] = protocolRegister(parameters.setting(ComParam::Protocol));
        image[reg::protocolHigh] = image[reg::protocolLow];
    }
}

}  // namespace

std::uint32_t crcRegister(InterfaceType type, const MasterInfo& master, const ChannelFormat& channel) {
    const bool hasCrc = channel.polynomial != 0;
    if (checksEveryCrc(master)) {
        if (!channel.shortPolynomial()) return crcPart(channel);
        return (channel.polynomial >> 1) + optionIf(hasCrc);
    }
    if (!channel.plainCrc()) return 0;
    return (channel.polynomial >> 1) + optionIf(flagsCrc(type, master) ? hasCrc : channel.inverted);
}

// The register holds no start or closing value, and of a wide polynomial at most its width: a channel
// whose CRC already gives the value keeps it. Any other takes the plainest CRC that does, if there is one.
void readCrcRegister(InterfaceType type, const MasterInfo& master, std::uint32_t value,
                     ChannelFormat& channel) {
    if (crcRegister(type, master, channel) == value) return;

    const bool option = isSet(value, field::channelOption);
    if (checksEveryCrc(master)) {
        if (option) {
            channel.polynomial = shortPolynomialOf(value);
        } else if (value == 0) {
            channel.polynomial = 0;
        } else if (const auto wide = widePolynomialOf(value); wide != 0) {
            channel.polynomial = wide;
        }
        return;
    }
    if (flagsCrc(type, master)) {
        channel.polynomial = option ? shortPolynomialOf(value) : 0;
        return;
    }
    channel.polynomial = (value & field::polynomialMask) == 0 ? 0 : shortPolynomialOf(value);
    channel.inverted = option;
}

bool hasMoLine(InterfaceType type, const MasterInfo& master) {
    return isUsbAdapter(type) && master.masterVersion == master_version::usb &&
           master.masterRevision >= firstRevisionWithMoLine;
}

Result computeMasterImage(const LegacySlaveImage& parameters, InterfaceType type, const MasterInfo& master,
                          MasterRegisterWords& image, LongChannel& longChannel) {
    computeLineRegisters(parameters, type, master, image);

    ChannelEncoder encoder{type, master, parameters.setting(ComParam::Protocol)};
    for (std::uint32_t number = 0; number < master.maxDataChannels; ++number) {
        const ChannelFormat channel{parameters, number};
        image[reg::channelLength(number)] = encoder.lengthRegister(number, channel);
        image[reg::channelCrc(number)] = crcRegister(type, master, channel);
        image[reg::channelConversion(number)] = encoder.conversionRegister(channel);
        image[reg::channelReserved(number)] = 0;
    }

    longChannel = encoder.longChannel();
    if (longChannel.present()) {
        const auto crcBlock = static_cast<std::uint32_t>(longChannel.number);
        if (crcBlock >= channelCount) return Result::InvalidValue;
        image[reg::channelLength(crcBlock)] = field::lengthCode(longChannel.excess);
    }
    return encoder.tooLong() ? Result::InvalidValue : Result::Ok;
}

}  // namespace legacy
