#include <algorithm>

#include "device/adapter_watch.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

constexpr auto controlCommunication = biss_api::register_mode::controlCommunication;

/// Whether the count of a slave-register transfer tells how much of it was done.
bool counted(BISS_ErrorEnum result) {
    return !failed(result) || result == BISS_ErrorEnum::regError;
}

/// Whether a raw transfer of `count` registers from `address` stays within the chip's registers.
bool fitsRegisters(std::uint8_t address, int count) {
    return count > 0 && count <= reg::count - address;
}

/// The registers whose writes can change the chip's protocol.
bool isProtocolRegister(int address) {
    return address == reg::frameFormat || address == reg::protocol;
}

/// `value` with the bits of `mask` as `kept` has them.
int withBitsOf(int value, int kept, int mask) {
    return (value & ~mask) | (kept & mask);
}

bool includesProtocolRegister(int first, int count) {
    return isProtocolRegister(first) || (first < reg::protocol && first + count > reg::protocol);
}

}  // namespace

BISS_ErrorEnum TpzChip::readSlave(int address, std::uint32_t* count, int* values) {
    const auto result =
        BISS_ReadSlaveRegister(bissHandle_, controlCommunication, chainPosition(), address, count, values);
    if (counted(result)) noteChipRegisters(address, std::span{values, *count}, Transfer::read);
    return result;
}

BISS_ErrorEnum TpzChip::readSlave(int address, int* value) {
    std::uint32_t count = 1;
    return readSlave(address, &count, value);
}

BISS_ErrorEnum TpzChip::writeSlave(int address, std::span<const int> values) {
    auto count = static_cast<std::uint32_t>(values.size());
    const auto result = BISS_WriteSlaveRegister(bissHandle_, controlCommunication, chainPosition(), address,
                                                &count, values.data());
    if (counted(result)) {
        noteChipRegisters(address, values.first(count), Transfer::write);
        // The chip may have taken the register at which the write broke off, and only its answer was lost.
        if (count < values.size()) {
            noteFailedWrite(address + static_cast<int>(count), values.subspan(count, 1));
        }
    } else {
        noteFailedWrite(address, values);
    }
    return result;
}

BISS_ErrorEnum TpzChip::writeSlave(int address, int value) {
    return writeSlave(address, std::span{&value, 1});
}

BISS_ErrorEnum TpzChip::readSlaveAt(int position, int address, int* value) const {
    std::uint32_t count = 1;
    return BISS_ReadSlaveRegister(bissHandle_, controlCommunication, position, address, &count, value);
}

TpzResult TpzChip::readChipRegister(int address, int* value) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (state_[registersOverSsi]) return TPZ_SSI_REGISTER_ACCESS;
    setUp(registerAccess, true);
    return mapped(readSlave(address, value));
}

TpzResult TpzChip::writeRegisterInMode(int address, int value, OperatingMode mode) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    setUp(mode, true);
    return mapped(writeSlave(address, value));
}

TpzResult TpzChip::writeChipRegisters(std::uint8_t address, int* count, const int* values) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (!fitsRegisters(address, *count)) return TPZ_INVALID_VALUE;
    setUp(registerAccess, true);
    for (int i = 0; i < *count; ++i) {
        if (auto result = writeSlave(address + i, values[i]); failed(result)) {
            *count = i;
            return mapped(result);
        }
    }
    return TPZ_OK;
}

TpzResult TpzChip::readChipRegisters(std::uint8_t address, int* count, int* values) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (!fitsRegisters(address, *count)) return TPZ_INVALID_VALUE;
    setUp(registerAccess, true);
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
    if (failed(setUp(registerAccess, true))) return TPZ_INTERFACE_NOT_FOUND;

    // A chip outside BiSS C, or one that leaves it with this write, cannot answer the write.
    const bool wasBissC = chipRunsBissC();
    const bool changesProtocol = isProtocolRegister(address) && wasBissC != imageSaysBissC();
    const auto before = chipRecord();
    return inConfigurationBank(address, [&] {
        if (isProtocolRegister(address)) {
            setState(registersOverSsi, !chipRunsBissC() || !imageSaysBissC());
            if (failed(setUp(registerAccess, true))) return TPZ_INTERFACE_NOT_FOUND;
        }
        auto transfer = writeSlave(address, value);
        if (!failed(transfer) && changesProtocol) {
            if (auto result = confirmProtocolChange(wasBissC, before); failed(result)) return result;
        }
        int readBack = value;
        if (mode == TPZ_MODE_VERIFY) transfer = readSlave(address, &readBack);
        if (failed(transfer)) {
            setUp(sensorData, true);
            return TPZ_COMM_FAILED;
        }
        return readBack == value ? TPZ_OK : TPZ_VERIFY_FAILED;
    });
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
    const bool wasBissC = chipRunsBissC();
    const bool changesProtocol = wasBissC != imageSaysBissC() && includesProtocolRegister(first, count);
    const auto before = chipRecord();
    bool reached = false;
    auto result = inConfigurationBank(first, [&] {
        const auto writeMode = prepareParamWrite(id, oldValue, first);
        auto sent = sendImageRegisters(first, count, writeMode, verify, &reached);
        if ((!failed(sent) || sent == TPZ_SSI_REGISTER_ACCESS) && changesProtocol) {
            if (auto confirmed = confirmProtocolChange(wasBissC, before); failed(confirmed)) {
                reached = false;
                sent = confirmed;
            }
        }
        return sent;
    });
    // A value that the chip has taken stays in the image, also where the chip cannot show it, as outside
    // BiSS C, or where only reading it back failed.
    if (failed(result) && !reached) {
        std::uint8_t unused = 0;
        setParamBits(id, oldValue, &unused, &unused);
    }
    return result;
}

TpzChip::OperatingMode TpzChip::prepareParamWrite(std::uint32_t id, std::uint32_t oldValue,
                                                  int firstRegister) {
    // The chip changes its protocol within such a write and cannot acknowledge it.
    if (id == TPZ_PARAM_SSI || id == TPZ_PARAM_BISS_C) setState(registersOverSsi, true);

    const bool chipRunsSsi = id == TPZ_PARAM_SSI ? oldValue != 0 : isSet(TPZ_PARAM_SSI);
    const bool maySendCopies = isSet(TPZ_PARAM_STATUS_FORM) || id == TPZ_PARAM_STATUS_FORM;
    if (!chipRunsSsi || !maySendCopies) return registerAccess;
    writeRegisterInMode(firstRegister, image_[firstRegister], ssiRegisterWrite);
    return ssiRegisterWrite;
}

TpzResult TpzChip::sendImageRegisters(int first, int count, OperatingMode mode, bool verify, bool* reached) {
    TpzResult result = TPZ_OK;
    int taken = 0;
    for (int address = first; address < first + count; ++address) {
        bool registerReached = false;
        result = sendImageRegister(address, mode, verify, &registerReached);
        taken += registerReached ? 1 : 0;
        // That SSI allows no read-back is no reason to leave the chip with half a parameter.
        if (failed(result) && result != TPZ_SSI_REGISTER_ACCESS) break;
    }
    *reached = taken == count;
    return result;
}

TpzResult TpzChip::sendImageRegister(int address, OperatingMode mode, bool verify, bool* reached) {
    const auto written = writeRegisterInMode(address, image_[address], mode);
    *reached = !failed(written);
    if (!verify) return written;
    int readBack = 0;
    const auto read = readChipRegister(address, &readBack);
    // Where nothing can be read back, only the write tells whether the chip has the value.
    if (read == TPZ_SSI_REGISTER_ACCESS && failed(written)) return written;
    if (failed(read)) return read;
    *reached = readBack == image_[address];
    return *reached ? TPZ_OK : TPZ_VERIFY_FAILED;
}

TpzResult TpzChip::inConfigurationBank(int address, const std::function<TpzResult()>& transfer) {
    const auto hostBank = selectedBank_;
    if (address >= reg::bankSelect || hostBank == configurationBank) return transfer();
    if (auto result = selectBank(configurationBank); failed(result)) return result;

    const auto result = transfer();
    // After a selection that failed no bank is the host's: the configuration's at least is known.
    if (!hostBank) return result;
    const auto reselected = selectBank(*hostBank);
    return failed(result) ? result : reselected;
}

TpzResult TpzChip::selectBank(int bank) {
    return writeRegisterInMode(reg::bankSelect, bank, registerAccess);
}

/// How far the parameters have been read, and what came of writing corrected values back.
struct TpzChip::ParamReading {
    int nextAddress = 0;
    bool corrected = false;
    TpzResult writeBack = TPZ_OK;
};

TpzResult TpzChip::readParams() {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    if (state_[registersOverSsi]) return TPZ_SSI_REGISTER_ACCESS;
    if (auto result = detectChain(); failed(result)) return result;

    // A chip may refuse the selection, but one that never got it may show another bank for its configuration.
    const auto bankBefore = selectedBank_;
    const AdapterWatch adapter{bissHandle_};
    auto result = writeRegisterInMode(reg::bankSelect, configurationBank, registerAccess);
    if (failed(result) && !adapter.sawFailure()) {
        // A chip that refuses the selection keeps its bank: the configuration's, unless it is known to have
        // another. An answer that went wrong leaves it in the bank that it had or in the configuration's.
        const bool refused = result == TPZ_REGISTER_COMM_FAILED;
        if (refused) selectedBank_ = bankBefore;
        const bool configurationInView = refused ? bankBefore.value_or(configurationBank) == configurationBank
                                                 : bankBefore == configurationBank;
        if (!configurationInView) return result;
        selectedBank_ = configurationBank;
        result = TPZ_OK;
    }
    if (!failed(result)) imagePosition_ = chainPosition();

    const int blockSize = masterVersion().version == MasterVersion::banked ? reg::configurationCount : 1;
    ParamReading reading;
    if (!failed(result)) result = readParamRange(0, reg::storedCopyEnd, blockSize, reading);
    // A frame that is cut by half a format passes its short CRC every so often.
    if (failed(result) && reading.nextAddress < reg::configurationCount) chainCount_ = 0;
    if (failed(result)) return result;
    result = readParamRange(reg::identification, reg::count, reg::count - reg::identification, reading);
    if (failed(result)) return result;

    if (failed(reading.writeBack)) return reading.writeBack;
    return reading.corrected ? TPZ_VALUE_CORRECTED : TPZ_OK;
}

TpzResult TpzChip::readParamRange(int first, int end, int blockSize, ParamReading& reading) {
    for (int address = first; address < end;) {
        std::array<int, reg::configurationCount> block{};
        std::uint32_t count = blockSize - (address - first) % blockSize;
        const auto result = readSlave(address, &count, block.data());
        const bool refused = result == BISS_ErrorEnum::regError;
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
    // Register access goes by the image's edits, as before the write; a chip outside BiSS C takes writes but
    // shows nothing.
    const int registerProtocol = state_[registersOverSsi];
    setState(registersOverSsi, !chipRunsBissC());
    setUp(registerAccess, true);
    const auto result =
        inConfigurationBank(reg::frameFormat, [&] { return writeConfiguration(verify, results); });
    setState(registersOverSsi, registerProtocol);
    return result;
}

TpzResult TpzChip::writeConfiguration(bool verify, int* results) {
    // Register 0's BiSS C bit and register 2's SSI bit first go as the chip has them: a chip that changes its
    // protocol cannot answer, and could not take what comes after.
    std::array<int, reg::configurationCount> values{};
    std::copy_n(image_.begin(), values.size(), values.begin());
    values[reg::frameOptions] &= ~frame_options::writtenLast;
    values[reg::frameFormat] = withBitsOf(
        values[reg::frameFormat], chipHas(TPZ_PARAM_BISS_C) ? frame_format::bissC : 0, frame_format::bissC);
    values[reg::protocol] =
        withBitsOf(values[reg::protocol], chipHas(TPZ_PARAM_SSI) ? protocol::ssi : 0, protocol::ssi);

    const bool answers = chipRunsBissC();
    setState(registersOverSsi, !answers);
    setUp(registerAccess, true);

    // Register 0 goes after the others, and the register that changes the protocol after both.
    bool mismatch = false;
    for (const auto& [first, count] : {std::pair{1, reg::configurationCount - 1}, std::pair{0, 1}}) {
        const auto result = writeAndCompare(first, std::span{values}.subspan(first, count),
                                            verify && answers ? results : nullptr);
        if (failed(result) && result != TPZ_VERIFY_FAILED) return result;
        mismatch |= failed(result);
    }
    if (mismatch) return TPZ_VERIFY_FAILED;
    if (verify && !answers) std::fill_n(results, values.size(), 0);

    auto result = writeProtocolRegisters(values, verify ? results : nullptr);
    if (failed(result) && result != TPZ_SSI_REGISTER_ACCESS) return result;
    if (values[reg::frameOptions] != image_[reg::frameOptions]) {
        if (auto written = mapped(writeSlave(reg::frameOptions, image_[reg::frameOptions]));
            failed(written)) {
            return written;
        }
    }
    return verify && !answers ? TPZ_SSI_REGISTER_ACCESS : result;
}

// The chip cannot answer the write that changes how it speaks.
TpzResult TpzChip::writeProtocolRegisters(const std::array<int, reg::configurationCount>& sent,
                                          int* results) {
    const bool wasBissC = chipRunsBissC();
    const bool changesProtocol = wasBissC != imageSaysBissC();
    const auto before = chipRecord();
    bool written = false;
    for (const int address : {reg::frameFormat, reg::protocol}) {
        if (sent[address] == image_[address]) continue;
        setState(registersOverSsi, true);
        setUp(registerAccess, true);
        written = true;
        if (results != nullptr) results[address] = 0;
        if (auto result = writeSlave(address, image_[address]); failed(result)) return mapped(result);
    }
    if (!written) return TPZ_OK;
    if (changesProtocol) {
        if (auto result = confirmProtocolChange(wasBissC, before); failed(result)) return result;
    }
    setState(registersOverSsi, !chipRunsBissC());
    setUp(registerAccess, true);
    return results != nullptr ? TPZ_SSI_REGISTER_ACCESS : TPZ_OK;
}

TpzResult TpzChip::writeAndCompare(int address, std::span<const int> values, int* results) {
    const auto written = writeSlave(address, values);
    if (failed(written) || results == nullptr) return mapped(written);

    std::array<int, reg::configurationCount> readBack{};
    auto count = static_cast<std::uint32_t>(values.size());
    const auto result = readSlave(address, &count, readBack.data());
    for (std::uint32_t i = 0; i < count; ++i) results[address + i] = readBack[i] == values[i];
    if (failed(result)) return mapped(result);
    return std::equal(values.begin(), values.end(), readBack.begin()) ? TPZ_OK : TPZ_VERIFY_FAILED;
}
