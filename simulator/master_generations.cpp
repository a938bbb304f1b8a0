#include <algorithm>
#include <array>

#include "simulator/master.h"

namespace sim {
namespace {

/// The registers of a channel's settings.
enum ChannelRegister { dataSetting, crcSetting, thirdSetting, fourthSetting };

constexpr std::uint8_t topBit = 0x80;

constexpr bool hasTopBit(std::uint8_t value) {
    return (value & topBit) != 0;
}

/// A CRC setting holds the polynomial without its constant term, below a flag.
std::uint32_t polynomialOf(std::uint8_t setting) {
    const std::uint32_t terms = setting & ~topBit;
    return terms == 0 ? 0 : (terms << 1) | 1;
}

/// The older master: three slots, and an engine for BiSS-B register access only.
class Kv1Master final : public Master {
public:
    explicit Kv1Master(Line& line) : Master(line, kv1Version, 1) {}

private:
    static constexpr std::uint8_t kv1Version = 0x83;

    /// Revision 0 has no protocol register and takes the protocol from the first channel's settings.
    bool isFirstRevision() const { return version == kv1Version && revision == 0; }

    Protocol protocol() const override {
        if (!isFirstRevision()) return Master::protocol();
        if (hasTopBit(channelSetting(0, dataSetting))) return Protocol::ssi;
        return hasTopBit(channelSetting(0, thirdSetting)) ? Protocol::bissC : Protocol::bissB;
    }

    Slot slotSettings(int slot) const override {
        const std::uint8_t crc = channelSetting(slot, crcSetting);
        return {{.crcPolynomial = polynomialOf(crc), .crcInverted = hasTopBit(crc)},
                !isFirstRevision() && hasTopBit(channelSetting(slot, thirdSetting))};
    }

    /// The versions after 0x83 run control communication too, along with the automatic frames.
    bool usesControlCommunication(std::uint8_t instruction) const override {
        return version > kv1Version && (instruction & reg::automaticFrames) != 0 &&
               (stored(reg::accessControl) & reg::bissCAccess) != 0;
    }

    int slotCount() const override { return 3; }
    int crcPosition(int crcBits) const override { return 64 - crcBits; }
    std::uint8_t noAnswerError() const override { return reg::watchdogError; }
    int maxAccessBytes() const override { return 32; }
    bool hasAccessWatchdog() const override { return true; }
};

/// The newer master: eight slots, CRC start values, and an engine for BiSS C control communication.
class Kv2Master final : public Master {
public:
    explicit Kv2Master(Line& line) : Master(line, kv2Version, 4) {}

private:
    static constexpr std::uint8_t kv2Version = 0x52;

    /// The polynomials that a channel selects by their width.
    static constexpr std::array<std::uint32_t, 7> builtInPolynomials{0xB,  0x13,  0x25,   0x43,
                                                                     0x89, 0x12F, 0x190D9};

    Slot slotSettings(int slot) const override {
        // Without the flag the setting is a width; one that is no such width is a CRC sent uninverted.
        const std::uint8_t crc = channelSetting(slot, crcSetting);
        Channel channel{.crcPolynomial = polynomialOf(crc), .crcInverted = hasTopBit(crc)};
        const auto builtIn = std::ranges::find(builtInPolynomials, crc, [](std::uint32_t polynomial) {
            return Channel{.crcPolynomial = polynomial}.crcBits();
        });
        if (builtIn != builtInPolynomials.end()) channel = {.crcPolynomial = *builtIn};
        channel.crcStart = (channelSetting(slot, fourthSetting) << 8) | channelSetting(slot, thirdSetting);
        return {channel, hasTopBit(channelSetting(slot, dataSetting))};
    }

    /// A command is started with the automatic frames, whichever register protocol is selected.
    bool usesControlCommunication(std::uint8_t instruction) const override {
        const std::uint8_t request = stored(reg::accessControl);
        const bool isCommand =
            (request & reg::registerNotCommand) == 0 && (instruction & reg::automaticFrames) != 0;
        return isCommand || (request & reg::bissCAccess) != 0;
    }

    int slotCount() const override { return 8; }
    int crcPosition(int crcBits) const override { return 64 - (crcBits + 7) / 8 * 8; }
    std::uint8_t noAnswerError() const override { return reg::delayError; }
    int maxAccessBytes() const override { return 64; }
    bool hasAccessWatchdog() const override { return false; }
};

}  // namespace

std::unique_ptr<Master> Master::create(MasterGeneration generation, Line& line) {
    if (generation == MasterGeneration::kv1) return std::make_unique<Kv1Master>(line);
    return std::make_unique<Kv2Master>(line);
}

}  // namespace sim
