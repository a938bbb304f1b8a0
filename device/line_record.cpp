#include "device/line_record.h"

#include <iterator>
#include <utility>

namespace tpz {
namespace {

bool isConfiguration(int address) {
    return address >= 0 && address < reg::configurationCount;
}

bool has(int value, int bits) {
    return (value & bits) != 0;
}

/// `value` with the bits of `address` that choose the protocol taken from `kept`, or as BiSS C has them.
int keepProtocol(int address, int value, std::optional<int> kept) {
    const auto keep = [&](int mask, int bissC) { return (value & ~mask) | (kept.value_or(bissC) & mask); };
    if (address == reg::frameFormat) return keep(frame_format::bissC, frame_format::bissC);
    if (address == reg::protocol) return keep(protocol::ssi, 0);
    return value;
}

}  // namespace

void LineRecord::forgetLine() {
    chips_ = {};
    chainCount_ = 0;
    chainInDoubt_ = false;
    assumedChain_ = false;
    imageOfAnotherLine_ = imageRead_;
}

void LineRecord::take(int position, Outcome outcome, int address, std::span<const int> values) {
    auto& chip = chips_.at(position);
    const bool confirmed = outcome != Outcome::unconfirmed && outcome != Outcome::sentUnanswered;
    if (confirmed && !values.empty()) chip.known = true;
    // The bank cannot change during a read, so the selection that it shows holds for all of it.
    const int bankOffset = reg::bankSelect - address;
    if (outcome == Outcome::read && bankOffset >= 0 && bankOffset < std::ssize(values)) {
        setBank(chip, static_cast<std::uint8_t>(values[bankOffset]));
    }
    for (const int value : values) takeRegister(chip, outcome, address++, value);
    noteProtocol(position);
}

void LineRecord::noteProtocol(int position) {
    if (const auto running = protocol(position)) {
        chips_.at(position).lastKnownOutsideBissC = *running != ChipProtocol::bissC;
    }
}

bool LineRecord::knowsChipFrom(int position) const {
    for (; position < positionCount; ++position) {
        if (chips_.at(position).known) return true;
    }
    return false;
}

bool LineRecord::mayRunOutsideBissC(int position) const {
    const auto running = protocol(position);
    return running ? *running != ChipProtocol::bissC : chips_.at(position).lastKnownOutsideBissC;
}

bool LineRecord::mayRunBissCWith(int position, int address, std::span<const int> values) const {
    const auto& chip = chips_.at(position);
    const auto valueOf = [&](int register_) -> std::optional<int> {
        const int offset = register_ - address;
        if (offset >= 0 && offset < std::ssize(values)) return values[offset];
        return chip.registers.at(static_cast<std::size_t>(register_));
    };
    const auto format = valueOf(reg::frameFormat);
    const auto protocolBits = valueOf(reg::protocol);
    if (protocolBits && saysSsi(*protocolBits)) return false;
    return !format || !protocolBits || saysBissC(*format);
}

void LineRecord::takeRegister(Chip& chip, Outcome outcome, int address, int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    if (address == reg::bankSelect) {
        // A failed selection leaves the chip in the bank it had or in the new one.
        const bool holds =
            (outcome != Outcome::unconfirmed && outcome != Outcome::sentUnanswered) || chip.bank == byte;
        setBank(chip, holds ? std::optional<int>{byte} : std::nullopt);
        return;
    }
    if (!isConfiguration(address)) return;
    // Another bank shows nothing of the configuration; where the bank is not known, a read tells nothing and
    // a write may have reached the configuration or not.
    if (chip.bank && *chip.bank != configurationBank) return;
    const bool surelyConfiguration = chip.bank.has_value();
    if (outcome == Outcome::read && !surelyConfiguration) return;

    // A chip that lost step with a write that failed, as one that answered too late, may take anything for
    // the value, also where the value sent was what it held.
    if (outcome == Outcome::unconfirmed) {
        chip.doubtful.set(address);
        return;
    }
    // A write that went out where nothing answers has reached the chip or not, so a value that the register
    // was known to hold stays known.
    if (outcome == Outcome::sentUnanswered) {
        if (chip.registers[address] != byte || !surelyConfiguration) chip.doubtful.set(address);
        return;
    }
    // Where the bank is not known, writing what the register holds changes nothing, whether it arrives or
    // not.
    const bool sameAsKnown = chip.registers[address] == byte && !chip.doubtful[address];
    if (!surelyConfiguration) {
        if (!sameAsKnown) chip.doubtful.set(address);
        return;
    }
    chip.registers[address] = byte;
    chip.doubtful.reset(address);
}

void LineRecord::takeDetection(int position, const Detected& detected) {
    auto& chip = chips_.at(position);
    chip.known = true;
    // A chip that refuses the bank register is one without banks, which shows the configuration's, unless it
    // had another when its bank was last known; one that does not answer shows a bank that nothing tells.
    if (detected.bank) {
        setBank(chip, static_cast<std::uint8_t>(*detected.bank));
    } else if (!detected.bankRefused) {
        chip.bank.reset();
    } else {
        takeRefusedSelection(position);
    }
    if (chip.bank != configurationBank) return;
    const std::pair<int, const std::optional<int>&> shown[] = {{reg::frameFormat, detected.format},
                                                               {reg::frameOptions, detected.options},
                                                               {reg::protocol, detected.protocolBits}};
    for (const auto& [address, value] : shown) {
        if (!value) continue;
        takeRegister(chip, Outcome::read, address, *value);
    }
    noteProtocol(position);
}

void LineRecord::setBank(Chip& chip, std::optional<int> bank) {
    chip.bank = bank;
    if (bank) chip.lastKnownOther = *bank != configurationBank;
}

bool LineRecord::takeRefusedSelection(int position) {
    auto& chip = chips_.at(position);
    if (!mayShowAnotherBank(position)) setBank(chip, configurationBank);
    return chip.bank == configurationBank;
}

void LineRecord::takeConfirmation(int position, bool formatAnswered, bool protocolAnswered) {
    // Where neither answered, nothing tells which of the two took the write.
    const bool either = formatAnswered || protocolAnswered;
    if (!formatAnswered || !either) doubt(position, reg::frameFormat, 1);
    if (!protocolAnswered || !either) doubt(position, reg::protocol, 1);
}

bool LineRecord::mayShowAnotherBank(int position) const {
    const auto& chip = chips_.at(position);
    return chip.bank ? *chip.bank != configurationBank : chip.lastKnownOther;
}

void LineRecord::doubt(int position, int address, int count) {
    auto& chip = chips_.at(position);
    for (int end = address + count; address < end; ++address) {
        if (address == reg::bankSelect) chip.bank.reset();
        if (isConfiguration(address)) chip.doubtful.set(address);
    }
}

void LineRecord::takeImage(int position, std::span<const int> image) {
    auto& chip = chips_.at(position);
    for (int address = 0; address < reg::configurationCount; ++address) {
        if (chip.registers[address] || chip.doubtful[address]) continue;
        chip.registers[address] = static_cast<std::uint8_t>(image[address]);
    }
    noteProtocol(position);
}

void LineRecord::assumeOneChip() {
    if (chainCount_ != 0 || chainInDoubt_) return;
    chainCount_ = 1;
    assumedChain_ = true;
}

void LineRecord::setChain(int count) {
    chainCount_ = count;
    chainInDoubt_ = false;
    assumedChain_ = false;
}

void LineRecord::restoreChain(const Chain& before) {
    const bool another = before.count != chainCount_;
    chainCount_ = before.count;
    chainInDoubt_ = chainInDoubt_ || before.inDoubt || another;
    assumedChain_ = before.assumed;
}

bool LineRecord::imageMayStandIn() const {
    return assumedChain_ && !imageOfAnotherLine_;
}

std::optional<int> LineRecord::configuration(int position, int address) const {
    const auto& chip = chips_.at(position);
    if (chip.doubtful[address] || !chip.registers[address]) return std::nullopt;
    return *chip.registers[address];
}

bool LineRecord::saysBissC(int format) {
    return has(format, frame_format::bissC);
}

bool LineRecord::saysSsi(int protocolBits) {
    return has(protocolBits, protocol::ssi);
}

std::optional<ChipProtocol> LineRecord::protocol(int position) const {
    const auto protocolBits = configuration(position, reg::protocol);
    if (protocolBits && saysSsi(*protocolBits)) return ChipProtocol::ssi;
    const auto format = configuration(position, reg::frameFormat);
    if (!protocolBits || !format) return std::nullopt;
    return saysBissC(*format) ? ChipProtocol::bissC : ChipProtocol::bissB;
}

int LineRecord::withProtocolKept(int position, int address, int value) const {
    return keepProtocol(address, value, configuration(position, address));
}

int LineRecord::withLastProtocolKept(int position, int address, int value) const {
    if (!isConfiguration(address)) return value;
    return keepProtocol(address, value, chips_.at(position).registers.at(static_cast<std::size_t>(address)));
}

std::optional<ChipProtocol> LineRecord::protocolAfter(int position, int address,
                                                      std::span<const int> values) const {
    LineRecord after = *this;
    after.take(position, Outcome::written, address, values);
    return after.protocol(position);
}

std::optional<ChipFrame> LineRecord::knownBissCFrame(int position) const {
    if (!configuration(position, reg::frameFormat) || !configuration(position, reg::frameOptions)) {
        return std::nullopt;
    }
    return bissCFrameOf(position);
}

std::optional<ChipFrame> LineRecord::lastBissCFrame(int position) const {
    const auto& chip = chips_.at(position);
    const auto& format = chip.registers[reg::frameFormat];
    const auto& options = chip.registers[reg::frameOptions];
    if (!format || !options) return std::nullopt;
    LineRecord known;
    const int values[] = {*format, 0, 0, *options};
    known.chips_.at(position).bank = configurationBank;
    known.take(position, Outcome::written, reg::frameFormat, values);
    return known.knownBissCFrame(position);
}

bool LineRecord::maySendCopies(int position) const {
    const auto options = configuration(position, reg::frameOptions);
    return protocol(position) == ChipProtocol::ssi && (!options || has(*options, frame_options::statusForm));
}

std::optional<ChipFrame> LineRecord::frame(int position) const {
    const auto format = configuration(position, reg::frameFormat);
    const auto options = configuration(position, reg::frameOptions);
    const auto running = protocol(position);
    if (!format || !options || !running) return std::nullopt;
    // Gray code shapes only an SSI frame.
    const auto grayBits = configuration(position, reg::ssiCoding);
    if (*running == ChipProtocol::ssi && !grayBits) return std::nullopt;
    return ChipFrame{
        .lengthCode = static_cast<std::uint32_t>(*format & frame_format::resolution),
        .extensionCode =
            static_cast<std::uint32_t>((*format & frame_format::extension) >> frame_format::extensionShift),
        .protocol = *running,
        .compact = has(*options, frame_options::noStatus),
        .statusForm = has(*options, frame_options::statusForm),
        .gray = *running == ChipProtocol::ssi && has(*grayBits, ssi_coding::gray),
    };
}

ChipFrame LineRecord::bissCFrameOf(int position) const {
    const int format = configuration(position, reg::frameFormat).value_or(0);
    const int options = configuration(position, reg::frameOptions).value_or(0);
    return ChipFrame{
        .lengthCode = static_cast<std::uint32_t>(format & frame_format::resolution),
        .extensionCode =
            static_cast<std::uint32_t>((format & frame_format::extension) >> frame_format::extensionShift),
        .protocol = ChipProtocol::bissC,
        .compact = has(options, frame_options::noStatus),
        .statusForm = has(options, frame_options::statusForm),
    };
}

bool LineRecord::sendsZeroBitAfter(int position) const {
    if (position >= positionCount) return true;
    return !has(configuration(position, reg::frameOptions).value_or(0), frame_options::noStatus);
}

bool LineRecord::framesUpToKnown(int position) const {
    if (chainInDoubt_ || position >= chainCount_) return false;
    // The master cuts the frames one after the other, as BiSS C frames where there are several.
    for (int sender = position; sender < chainCount_; ++sender) {
        const auto sent = frame(sender);
        if (!sent || (chainCount_ > 1 && sent->protocol != ChipProtocol::bissC)) return false;
    }
    return true;
}

}  // namespace tpz
