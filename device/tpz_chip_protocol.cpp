#include "device/adapter_watch.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

/// The EEPROM is busy for a while after each byte.
constexpr int readBackAttempts = 5;

/// BiSS C with a 10-bit position and no extension: what a chip gets until its own format can be read.
constexpr int fallbackFrameFormat = frame_format::bissC | 0x06;

/// The first three bits that a BiSS slave sends when it is clocked as if it ran SSI.
constexpr std::uint32_t bissFrameStart = 0b101;

/// What the line gave in one SSI cycle of three 64-bit channels.
struct SsiProbe {
    explicit SsiProbe(int bissHandle) {
        std::uint32_t crcStatus = 0;
        BISS_ReadSCD(bissHandle, high.data(), low.data(), &crcStatus, biss_api::scd_mode::dataOnly, nullptr);
    }

    bool endsWithOne() const { return (low[2] & 1) != 0; }
    bool beginsLikeBiss() const { return Value64{high[0], low[0]}.extract(63, 3) == bissFrameStart; }

    std::array<std::uint32_t, biss_api::maxDataChannels> high{};
    std::array<std::uint32_t, biss_api::maxDataChannels> low{};
};

bool isNoAnswer(BISS_ErrorEnum result) {
    return result == BISS_ErrorEnum::timeout || result == BISS_ErrorEnum::regError ||
           result == BISS_ErrorEnum::commFailed || result == BISS_ErrorEnum::regCommFailed;
}

}  // namespace

BISS_ErrorEnum TpzChip::selectRegisterProtocol(bool ssi, OperatingMode mode) {
    state_[setUpStale] = true;
    state_[registersOverSsi] = ssi;
    return setUp(mode, true);
}

TpzResult TpzChip::writeEeprom() {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    // A chip that is known to run outside BiSS C is reached as it runs, whatever the image says.
    const bool outsideBissC = chipLeftBissC();
    if (outsideBissC) setState(registersOverSsi, true);
    if (auto result = mapped(setUp(registerAccess, true)); failed(result)) return result;
    return inConfigurationBank(reg::frameFormat, [this, outsideBissC] { return storeImage(outsideBissC); });
}

TpzResult TpzChip::storeImage(bool outsideBissC) {
    // The chip ends with the image's protocol.
    const bool switched = !imageSaysBissC();
    const bool optionsCleared = isSet(param::clearedWhileStoringA) || isSet(param::clearedWhileStoringB);
    const int options = image_[reg::storeOptions];
    const std::span image{image_};

    auto result = switched || outsideBissC ? enterBissC(!chipRunsBissC()) : TPZ_OK;
    if (!failed(result) && optionsCleared) {
        result = mapped(writeSlave(reg::storeOptions, options & store_options::keptWhileStoring));
    }
    if (!failed(result)) result = storeAndVerify(reg::storedCopy, image.first(reg::configurationCount));
    if (!failed(result)) result = storeAndVerify(reg::identification, image.subspan(reg::identification));
    if (!failed(result) && switched) result = restoreProtocol();
    if (!failed(result) && optionsCleared) result = mapped(writeSlave(reg::storeOptions, options));
    return result;
}

TpzResult TpzChip::enterBissC(bool confirm) {
    const auto before = chipRecord();
    if (sendsThreeCopies()) setUp(ssiRegisterWrite, true);
    auto result = writeSlave(reg::frameFormat, image_[reg::frameFormat] | frame_format::bissC);
    if (!failed(result)) result = writeSlave(reg::protocol, image_[reg::protocol] & ~protocol::ssi);
    if (failed(result)) return mapped(result);
    return confirm ? confirmEnteredBissC(before) : mapped(selectRegisterProtocol(false, registerAccess));
}

TpzResult TpzChip::restoreProtocol() {
    const auto before = chipRecord();
    selectRegisterProtocol(true, registerAccess);
    auto result = writeSlave(reg::frameFormat, image_[reg::frameFormat]);
    if (!failed(result)) result = writeSlave(reg::protocol, image_[reg::protocol]);
    return failed(result) ? mapped(result) : confirmLeftBissC(before);
}

TpzResult TpzChip::storeAndVerify(int address, std::span<const int> values) {
    for (const int value : values) {
        if (auto result = writeSlave(address, value); failed(result)) return mapped(result);

        int readBack = 0;
        auto result = readSlave(address, &readBack);
        for (int attempt = 1; failed(result) && attempt < readBackAttempts; ++attempt) {
            result = readSlave(address, &readBack);
        }
        if (failed(result)) return mapped(result);
        if (readBack != value) return TPZ_VERIFY_FAILED;
        ++address;
    }
    return TPZ_OK;
}

TpzResult TpzChip::switchToBiss(int* wasSsi, int* wasBissC) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    BISS_InitBissComm(bissHandle_);
    selectRegisterProtocol(true);
    const SsiProbe probe{bissHandle_};
    const auto backInBiss = selectRegisterProtocol(false);
    if (probe.endsWithOne()) return leaveAnsweringSsi(wasSsi, wasBissC);

    const auto answer = writeSlave(reg::bankSelect, 0);
    *wasSsi = false;
    *wasBissC = true;
    // A master that has stayed in SSI awaits no answer, so its write succeeds with any chip.
    if (!failed(answer)) return mapped(backInBiss);
    if (!isNoAnswer(answer)) return mapped(answer);
    return leaveSilentProtocol(!probe.beginsLikeBiss(), wasSsi, wasBissC);
}

TpzResult TpzChip::leaveAnsweringSsi(int* wasSsi, int* wasBissC) {
    *wasSsi = true;
    *wasBissC = false;
    beginBlindWrites(true);
    writeBlind(reg::protocol, 0);
    writeBlind(reg::frameOptions, 0);
    writeBlind(reg::frameFormat, fallbackFrameFormat);
    endBlindWrites();

    int bank = 0;
    const auto result = readSlave(reg::bankSelect, &bank);
    return failed(result) ? mapped(result) : TPZ_SWITCH_FAILED;
}

TpzResult TpzChip::leaveSilentProtocol(bool holdCdm, int* wasSsi, int* wasBissC) {
    *wasSsi = true;
    *wasBissC = false;
    const AdapterWatch adapter{bissHandle_};
    beginBlindWrites(holdCdm);
    writeBlind(reg::frameFormat, fallbackFrameFormat);
    writeBlind(reg::protocol, 0);
    endBlindWrites();
    const auto result = applyStoredFormat(wasSsi, wasBissC);
    // Nothing else would show that a blind write never left the adapter.
    return !failed(result) && adapter.sawFailure() ? TPZ_COMM_FAILED : result;
}

// A chip that is outside BiSS C, or changes its frame with the write, takes a register write but cannot
// answer it, so the results say nothing.
void TpzChip::beginBlindWrites(bool holdCdm) {
    BISS_InitBissComm(bissHandle_);
    selectRegisterProtocol(true);
    if (holdCdm) {
        setUp(ssiRegisterWrite, true);
    } else {
        selectRegisterProtocol(true);
    }
    writeBlind(reg::bankSelect, 0);
}

void TpzChip::writeBlind(int address, int value) {
    BISS_InitBissComm(bissHandle_);
    writeSlave(address, value);
}

void TpzChip::endBlindWrites() {
    selectRegisterProtocol(false);
    BISS_InitBissComm(bissHandle_);
}

// The blind writes overwrote two registers; the non-volatile copy tells what they held.
TpzResult TpzChip::applyStoredFormat(int* wasSsi, int* wasBissC) {
    int stored = 0;
    auto result = readSlave(reg::storedCopy + reg::protocol, &stored);
    if (failed(result)) result = readSlave(reg::storedCopy + reg::protocol, &stored);
    // Without an EEPROM it is enough that the chip now answers at all.
    if (failed(result)) return mapped(readSlave(reg::frameFormat, &stored));
    *wasSsi = (stored & protocol::ssi) != 0;
    writeBlind(reg::protocol, stored & ~protocol::ssi);

    result = readSlave(reg::storedCopy + reg::frameFormat, &stored);
    if (failed(result)) return mapped(result);
    *wasBissC = (stored & frame_format::bissC) != 0;
    writeBlind(reg::frameFormat, stored | frame_format::bissC);
    return TPZ_OK;
}

// Nothing answers a write that takes the chip out of BiSS C, so it is asked in BiSS C afterwards. Register 0
// is one that every chip that can be read answers.
TpzResult TpzChip::confirmLeftBissC(const ChipRecord& before) {
    const AdapterWatch adapter{bissHandle_};
    selectRegisterProtocol(false, registerAccess);
    int format = 0;
    const auto answer = readSlaveAt(chainPosition(), reg::frameFormat, &format);
    selectRegisterProtocol(true, registerAccess);
    if (isNoAnswer(answer) && !adapter.sawFailure()) return TPZ_OK;

    takeBackRecord(before, !failed(answer));
    return failed(answer) ? mapped(answer) : TPZ_SWITCH_FAILED;
}

// Nothing answers a write to a chip outside BiSS C, so one that should bring it back is checked there: a chip
// that has taken it answers.
TpzResult TpzChip::confirmEnteredBissC(const ChipRecord& before) {
    const AdapterWatch adapter{bissHandle_};
    selectRegisterProtocol(false, registerAccess);
    int format = 0;
    const auto answer = readSlave(reg::frameFormat, &format);
    if (!failed(answer)) return TPZ_OK;
    selectRegisterProtocol(true, registerAccess);
    takeBackRecord(before, isNoAnswer(answer) && !adapter.sawFailure());
    return mapped(answer);
}

void TpzChip::takeBackRecord(const ChipRecord& before, bool untaken) {
    if (untaken) {
        chipRegisters_ = before.registers;
        doubtfulRegisters_ = before.doubtful;
        return;
    }
    // Without an answer that tells, the chip may run either way.
    for (int address = 0; address < std::ssize(chipRegisters_); ++address) {
        if (chipRegisters_[address] != before.registers[address]) doubtfulRegisters_.set(address);
    }
}
