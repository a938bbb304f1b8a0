#include <algorithm>

#include "device/tpz_chip.h"

using namespace tpz;

namespace {

using Taken = LineRecord::Outcome;

/// Whether a raw transfer of `count` registers from `address` stays within the chip's registers.
bool fitsRegisters(std::uint8_t address, int count) {
    return count > 0 && count <= reg::count - address;
}

/// The registers whose writes can change the chip's protocol.
bool isProtocolRegister(int address) {
    return address == reg::frameFormat || address == reg::protocol;
}

}  // namespace

TpzResult TpzChip::readChipRegister(int address, int* value) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (!chipRunsBissC()) return TPZ_SSI_REGISTER_ACCESS;
    return mapped(readSlave(address, value));
}

// Over SSI frames with the CDM held, nothing answers: the chip may hold the value or not.
TpzResult TpzChip::writeRegisterInMode(int address, int value, OperatingMode mode) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    const std::span values{&value, 1};
    if (mode == ssiRegisterWrite) {
        return mapped(writeSlave(address, values, Road::ssiFramesHoldingCdm, Taken::sentUnanswered));
    }
    reach(Road::bissC, mode);
    return mapped(writeToChip(address, values));
}

TpzResult TpzChip::writeChipRegisters(std::uint8_t address, int* count, const int* values) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (!fitsRegisters(address, *count)) return TPZ_INVALID_VALUE;
    return asOneCall([&] {
        for (int i = 0; i < *count; ++i) {
            if (auto result = writeToChip(address + i, values[i]); failed(result)) {
                *count = i;
                return mapped(result);
            }
        }
        return TPZ_OK;
    });
}

TpzResult TpzChip::readChipRegisters(std::uint8_t address, int* count, int* values) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (!fitsRegisters(address, *count)) return TPZ_INVALID_VALUE;
    // Nothing answers a read over SSI frames.
    if (!chipRunsBissC()) return TPZ_SSI_REGISTER_ACCESS;
    return mapped(readSlave(address, reinterpret_cast<std::uint32_t*>(count), values));
}

TpzResult TpzChip::setRegister(int address, int value, std::uint32_t mode) {
    const auto stored = writeImageRegister(address, value);
    const auto result =
        failed(stored) || mode == TPZ_MODE_IMAGE ? stored : sendRegister(address, value, mode);
    if (isProtocolRegister(address)) followImageProtocol();
    return result;
}

TpzResult TpzChip::sendRegister(int address, int value, std::uint32_t mode) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    return asOneCall([&] {
        if (failed(reachInBissC())) return TPZ_INTERFACE_NOT_FOUND;
        return inConfigurationBank(address, [&] {
            Transfer transfer;
            const auto before = line_.protocol(chainPosition());
            const auto sent = sendToChip(address, value, &transfer);
            if (!failed(transfer) && failed(sent)) return sent;
            int readBack = value;
            if (!failed(transfer) && mode == TPZ_MODE_VERIFY) {
                transfer = readBackFromChip(address, &readBack);
                if (!chipRunsBissC()) takeUnverified(address, before);
            }
            if (failed(transfer)) {
                setUp(sensorData, true);
                return TPZ_COMM_FAILED;
            }
            return readBack == value ? TPZ_OK : TPZ_VERIFY_FAILED;
        });
    });
}

// A chip outside BiSS C cannot show what it holds.
Transfer TpzChip::readBackFromChip(int address, int* value) {
    if (!chipRunsBissC()) return {.result = BISS_ErrorEnum::commFailed, .outcome = tpz::Outcome::silent};
    return readSlave(address, value);
}

TpzResult TpzChip::setParam(std::uint32_t id, std::uint32_t value, std::uint32_t mode) {
    std::uint32_t oldValue = 0;
    std::uint8_t first = 0;
    std::uint8_t count = 0;
    if (auto result = getParam(id, &oldValue); failed(result)) return result;
    if (auto result = setParamBits(id, value, &first, &count); failed(result)) return result;

    const auto result =
        mode == TPZ_MODE_IMAGE ? TPZ_OK : sendParam(id, oldValue, first, count, mode == TPZ_MODE_VERIFY);
    followImageProtocol();
    return result;
}

TpzResult TpzChip::sendParam(std::uint32_t id, std::uint32_t oldValue, int first, int count, bool verify) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    bool reached = false;
    const auto result = asOneCall([&] {
        reachInBissC();
        return inConfigurationBank(first, [&] {
            prepareParamWrite(id, first);
            return sendImageRegisters(first, count, verify, &reached);
        });
    });
    // A value that the chip has acknowledged stays in the image, also where the chip cannot show it, as
    // outside BiSS C, or where only reading it back failed.
    if (failed(result) && !(reached && chipHoldsImage(first, count))) {
        std::uint8_t unused = 0;
        setParamBits(id, oldValue, &unused, &unused);
    }
    return result;
}

// A chip that runs SSI and may send three copies, or is to, takes register writes only with the CDM held.
void TpzChip::prepareParamWrite(std::uint32_t id, int firstRegister) {
    const bool ssi = chipProtocol() == ChipProtocol::ssi;
    if (line_.maySendCopies(chainPosition()) || (ssi && id == TPZ_PARAM_STATUS_FORM)) {
        writeRegisterInMode(firstRegister, image_[firstRegister], ssiRegisterWrite);
    }
}

TpzResult TpzChip::sendImageRegisters(int first, int count, bool verify, bool* reached) {
    TpzResult result = TPZ_OK;
    int taken = 0;
    for (int address = first; address < first + count; ++address) {
        bool registerReached = false;
        result = sendImageRegister(address, verify, &registerReached);
        taken += registerReached ? 1 : 0;
        // That SSI allows no read-back is no reason to leave the chip with half a parameter.
        if (failed(result) && result != TPZ_SSI_REGISTER_ACCESS) break;
    }
    *reached = taken == count;
    return result;
}

TpzResult TpzChip::sendImageRegister(int address, bool verify, bool* reached) {
    Transfer transfer;
    const auto before = line_.protocol(chainPosition());
    const auto written = sendToChip(address, image_[address], &transfer);
    *reached = !failed(transfer);
    // A write that failed, or a chip that has shown, or may have, that it did not change its protocol, has
    // nothing to read back.
    if (!verify || failed(written)) return written;
    int readBack = 0;
    const auto read = readChipRegister(address, &readBack);
    if (read == TPZ_SSI_REGISTER_ACCESS) takeUnverified(address, before);
    if (read == TPZ_SSI_REGISTER_ACCESS && failed(written)) return written;
    if (failed(read)) return read;
    *reached = readBack == image_[address];
    return *reached ? TPZ_OK : TPZ_VERIFY_FAILED;
}

// A chip that acknowledges a write need not hold it, which only a read-back shows: without one, a verified
// write leaves the register in doubt, unless it changed the protocol and the chip has shown the change.
void TpzChip::takeUnverified(int address, std::optional<ChipProtocol> before) {
    const int position = chainPosition();
    const auto now = line_.protocol(position);
    if (now && now != before) return;
    line_.doubt(position, address, 1);
}

bool TpzChip::chipHoldsImage(int first, int count) const {
    for (int address = first; address < first + count && address < reg::configurationCount; ++address) {
        if (line_.configuration(chainPosition(), address) != static_cast<std::uint8_t>(image_[address])) {
            return false;
        }
    }
    return true;
}

TpzResult TpzChip::inConfigurationBank(int address, const std::function<TpzResult()>& transfer) {
    const auto hostBank = line_.bank(chainPosition());
    if (address >= reg::bankSelect || hostBank == configurationBank) return transfer();
    if (auto result = selectConfigurationBank(); failed(result)) return result;

    const auto result = transfer();
    // After a selection that failed no bank is the host's: the configuration's at least is known.
    if (!hostBank) return result;
    const auto reselected = mapped(writeToChip(reg::bankSelect, *hostBank));
    return failed(result) ? result : reselected;
}

/// How far the parameters have been read, and what came of writing corrected values back.
struct TpzChip::ParamReading {
    int nextAddress = 0;
    bool corrected = false;
    TpzResult writeBack = TPZ_OK;
};

TpzResult TpzChip::readParams() {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (state_[imageOutsideBissC]) return TPZ_SSI_REGISTER_ACCESS;
    // A call that fails sets no chain and no bank that the handle did not have, nor takes a selection of bank
    // 0 that went over SSI frames for done.
    const auto chain = line_.chain();
    const auto bank = line_.bank(chainPosition());
    const auto outcome = asOneCall([this] {
        if (auto result = detectChain(); failed(result)) return result;
        reach(Road::bissC);
        if (auto result = selectConfigurationBank(); failed(result)) return result;
        line_.noteImageRead();
        return readConfiguration();
    });
    if (failed(outcome) && outcome != TPZ_VALUE_CORRECTED) {
        line_.restoreChain(chain);
        if (line_.bank(chainPosition()) != bank) line_.doubt(chainPosition(), reg::bankSelect, 1);
    }
    return outcome;
}

TpzResult TpzChip::readConfiguration() {
    const int blockSize = masterVersion().version == MasterVersion::banked ? reg::configurationCount : 1;
    ParamReading reading;
    auto result = readParamRange(0, reg::storedCopyEnd, blockSize, reading);
    if (failed(result)) return result;
    result = readParamRange(reg::identification, reg::count, reg::count - reg::identification, reading);
    if (failed(result)) return result;

    if (failed(reading.writeBack)) return reading.writeBack;
    return reading.corrected ? TPZ_VALUE_CORRECTED : TPZ_OK;
}

// A chip without banks refuses the selection. One that acknowledges it may still show the bank that it had:
// where it can answer, it is asked.
TpzResult TpzChip::selectConfigurationBank() {
    const int position = chainPosition();
    const auto bankBefore = line_.bank(position);
    auto road = Road::bissC;
    const auto selection = writeToChip(reg::bankSelect, configurationBank, &road);
    const auto result = mapped(selection);
    if (!failed(result)) {
        // Over SSI frames nothing can show the bank.
        if (bankBefore == configurationBank || road != Road::bissC) return TPZ_OK;
        int shown = 0;
        if (auto read = mapped(readSlave(reg::bankSelect, &shown)); failed(read)) return read;
        return shown == configurationBank ? TPZ_OK : TPZ_VERIFY_FAILED;
    }
    if (selection.outcome == tpz::Outcome::adapterFailed) return result;
    // A refusal is a chip without banks. Where the outcome shows no answer, only a chip that answers a read
    // of another register has refused.
    if (selection.outcome == tpz::Outcome::refused) {
        int shown = 0;
        if (!link_.shows(selection).answered && failed(readSlave(reg::frameFormat, &shown))) return result;
        return line_.takeRefusedSelection(position) ? TPZ_OK : result;
    }
    // An answer that went wrong leaves the chip in the bank that it had or in the configuration's.
    if (bankBefore != configurationBank) return result;
    const int bank = configurationBank;
    line_.take(position, Taken::written, reg::bankSelect, std::span{&bank, 1});
    return TPZ_OK;
}

TpzResult TpzChip::readParamRange(int first, int end, int blockSize, ParamReading& reading) {
    for (int address = first; address < end;) {
        std::array<int, reg::configurationCount> block{};
        std::uint32_t count = blockSize - (address - first) % blockSize;
        const auto result = readSlave(address, &count, block.data());
        const bool refused = result.outcome == tpz::Outcome::refused;
        if (failed(result) && (!refused || address == 0)) return mapped(result);

        for (const int value : std::span{block}.first(count)) storeReadRegister(address++, value, reading);
        if (!refused) continue;
        // A chip without an EEPROM refuses the whole of either area, so its first register tells.
        if (address == reg::storedCopy || address == reg::identification) break;
        ++address;
    }
    return TPZ_OK;
}

void TpzChip::storeReadRegister(int address, int value, ParamReading& reading) {
    reading.nextAddress = address + 1;
    if (address == reg::checkByte || writeImageRegister(address, value) != TPZ_VALUE_CORRECTED) return;
    reading.corrected = true;
    const auto result = writeRegisterInMode(address, image_[address], registerAccess);
    if (!failed(reading.writeBack)) reading.writeBack = result;
}

TpzResult TpzChip::writeParams(bool verify, int* results) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    return asOneCall([&] {
        reachInBissC();
        return inConfigurationBank(reg::frameFormat, [&] { return writeConfiguration(verify, results); });
    });
}

/// Registers 0 to 15 of the image as they go first: in BiSS C, and over SSI frames, and what went out.
struct TpzChip::ConfigurationBlocks {
    std::array<int, reg::configurationCount> values{};
    std::array<int, reg::configurationCount> blind{};
    std::array<int, reg::configurationCount> sent{};
};

// Register 0's BiSS C bit and register 2's SSI bit first go as the chip has them, or as one that is reached
// in BiSS C has them: a chip that changes its protocol cannot answer, and could not take what comes after.
// Over SSI frames they go as the chip last had them outside BiSS C.
TpzChip::ConfigurationBlocks TpzChip::configurationBlocks() const {
    const int position = chainPosition();
    ConfigurationBlocks blocks;
    std::copy_n(image_.begin(), blocks.values.size(), blocks.values.begin());
    blocks.values[reg::frameOptions] &= ~frame_options::writtenLast;
    blocks.blind = blocks.values;
    for (const int address : {reg::frameFormat, reg::protocol}) {
        blocks.values[address] = line_.withProtocolKept(position, address, blocks.values[address]);
        blocks.blind[address] = line_.withLastProtocolKept(position, address, blocks.blind[address]);
    }
    blocks.sent = blocks.values;
    return blocks;
}

// Register 0 goes after the others. A chip written over SSI frames does not answer, so `*answers` turns
// false.
TpzResult TpzChip::writeConfigurationBlocks(ConfigurationBlocks& blocks, bool verify, bool* answers,
                                            int* results) {
    bool mismatch = false;
    for (const auto& [first, count] : {std::pair{1, reg::configurationCount - 1}, std::pair{0, 1}}) {
        auto road = Road::bissC;
        const auto result = writeAndCompare(first, std::span{blocks.values}.subspan(first, count),
                                            std::span{blocks.blind}.subspan(first, count),
                                            verify && *answers ? results : nullptr, road);
        if (road != Road::bissC) {
            std::copy_n(blocks.blind.begin() + first, count, blocks.sent.begin() + first);
            *answers = false;
        }
        if (failed(result) && result != TPZ_VERIFY_FAILED) {
            // A verified write that broke off has shown nothing of what the chip acknowledged before.
            if (verify) line_.doubt(chainPosition(), first, count);
            return result;
        }
        mismatch |= failed(result);
    }
    return mismatch ? TPZ_VERIFY_FAILED : TPZ_OK;
}

// The register that changes the protocol goes after both blocks, and register 3's last bits after all.
TpzResult TpzChip::writeConfiguration(bool verify, int* results) {
    auto blocks = configurationBlocks();
    bool answers = chipRunsBissC();
    if (auto written = writeConfigurationBlocks(blocks, verify, &answers, results); failed(written)) {
        return written;
    }
    // Nothing verifies what a chip outside BiSS C took.
    if (verify && !answers) {
        std::fill_n(results, blocks.values.size(), 0);
        line_.doubt(chainPosition(), 0, reg::configurationCount);
    }

    auto result = writeProtocolRegisters(blocks.sent, verify ? results : nullptr);
    if (failed(result) && result != TPZ_SSI_REGISTER_ACCESS) return result;
    const int options = image_[reg::frameOptions];
    if (blocks.values[reg::frameOptions] != options) {
        if (auto written = mapped(writeToChip(reg::frameOptions, options)); failed(written)) return written;
    }
    return verify && !answers ? TPZ_SSI_REGISTER_ACCESS : result;
}

// Where the image has another protocol than the chip, the bits that change it go last; the chip cannot
// show them while it changes.
TpzResult TpzChip::writeProtocolRegisters(const std::array<int, reg::configurationCount>& sent,
                                          int* results) {
    bool written = false;
    for (const int address : protocolRegisterOrder()) {
        if (sent[address] == image_[address]) continue;
        written = true;
        if (results != nullptr) results[address] = 0;
        if (auto result = sendToChip(address, image_[address]); failed(result)) return result;
    }
    return written && results != nullptr ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK;
}

// The chip answers a write in the protocol that it runs: a register whose write alone keeps that protocol
// goes first, and otherwise the one whose write alone takes the chip to the image's protocol, after which the
// other changes it no more.
std::array<int, 2> TpzChip::protocolRegisterOrder() const {
    const int position = chainPosition();
    const auto imageProtocol = LineRecord::saysSsi(image_[reg::protocol])        ? ChipProtocol::ssi
                               : LineRecord::saysBissC(image_[reg::frameFormat]) ? ChipProtocol::bissC
                                                                                 : ChipProtocol::bissB;
    const auto after = [&](int address) {
        return line_.protocolAfter(position, address, std::span{&image_[address], 1});
    };
    const auto now = line_.protocol(position);
    constexpr std::array formatFirst{reg::frameFormat, reg::protocol};
    constexpr std::array protocolFirst{reg::protocol, reg::frameFormat};
    if (after(reg::frameFormat) == now) return formatFirst;
    if (after(reg::protocol) == now || after(reg::protocol) == imageProtocol) return protocolFirst;
    return formatFirst;
}

TpzResult TpzChip::writeAndCompare(int address, std::span<const int> values,
                                   std::span<const int> overSsiFrames, int* results, Road& road) {
    const auto written = writeToChip(address, values, &road, overSsiFrames);
    if (failed(written) || results == nullptr) return mapped(written);
    // Nothing answers over SSI frames, a read-back neither.
    if (road != Road::bissC) {
        std::fill_n(results + address, values.size(), 0);
        return mapped(written);
    }

    std::array<int, reg::configurationCount> readBack{};
    auto count = static_cast<std::uint32_t>(values.size());
    const auto result = readSlave(address, &count, readBack.data());
    for (std::uint32_t i = 0; i < count; ++i) results[address + i] = readBack[i] == values[i];
    if (failed(result)) return mapped(result);
    return std::equal(values.begin(), values.end(), readBack.begin()) ? TPZ_OK : TPZ_VERIFY_FAILED;
}
