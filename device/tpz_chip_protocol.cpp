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

}  // namespace

TpzResult TpzChip::writeEeprom() {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    return asOneCall([this] {
        if (auto result = mapped(reachInBissC()); failed(result)) return result;
        return inConfigurationBank(reg::frameFormat, [this] { return storeImage(); });
    });
}

// The non-volatile copy is written in BiSS C, and the chip ends with the image's protocol.
TpzResult TpzChip::storeImage() {
    const bool switched = !imageSaysBissC();
    const bool optionsCleared = isSet(param::clearedWhileStoringA) || isSet(param::clearedWhileStoringB);
    const int options = image_[reg::storeOptions];
    const std::span image{image_};

    // A chip whose protocol the record does not tell may run any: only BiSS C answers the read-backs, and
    // only a switch makes sure that the chip ends in the image's protocol.
    const bool inBissC = line_.protocol(chainPosition()) == ChipProtocol::bissC;
    auto result = switched || !inBissC ? enterBissC() : TPZ_OK;
    if (!failed(result) && optionsCleared) {
        result = mapped(writeToChip(reg::storeOptions, options & store_options::keptWhileStoring));
    }
    if (!failed(result)) result = storeAndVerify(reg::storedCopy, image.first(reg::configurationCount));
    if (!failed(result)) result = storeAndVerify(reg::identification, image.subspan(reg::identification));
    // The options go back while the chip still answers in BiSS C.
    if (!failed(result) && optionsCleared) result = mapped(writeToChip(reg::storeOptions, options));
    if (!failed(result) && switched) result = restoreProtocol();
    return result;
}

TpzResult TpzChip::enterBissC() {
    if (auto result = sendToChip(reg::frameFormat, image_[reg::frameFormat] | frame_format::bissC);
        failed(result)) {
        return result;
    }
    if (auto result = sendToChip(reg::protocol, image_[reg::protocol] & ~protocol::ssi); failed(result)) {
        return result;
    }
    state_[setUpStale] = true;
    state_[imageOutsideBissC] = 0;
    return mapped(reach(Road::bissC));
}

TpzResult TpzChip::restoreProtocol() {
    state_[imageOutsideBissC] = 1;
    for (const int address : protocolRegisterOrder()) {
        if (auto result = sendToChip(address, image_[address]); failed(result)) return result;
    }
    return TPZ_OK;
}

TpzResult TpzChip::storeAndVerify(int address, std::span<const int> values) {
    for (const int value : values) {
        if (auto result = writeToChip(address, value); failed(result)) return mapped(result);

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

/// What the protocol switch tells the host of how the chip was configured.
struct TpzChip::Configured {
    int ssi = 0;
    int bissC = 1;
};

TpzResult TpzChip::switchToBiss(int* wasSsi, int* wasBissC) {
    if (!hasInterface()) return TPZ_NO_INTERFACE;
    Configured configured;
    const auto result = switchProtocol(configured);
    // A chip that answers after the switch has been switched too; a failure tells nothing of how it was.
    if (!failed(result) || result == TPZ_SWITCH_FAILED) {
        *wasSsi = configured.ssi;
        *wasBissC = configured.bissC;
    }
    // Writes that nothing answered may have reached the chip or not.
    if (failed(result)) {
        for (const int address : {reg::frameFormat, reg::protocol, reg::frameOptions}) {
            line_.doubt(chainPosition(), address, 1);
        }
    }
    return result;
}

TpzResult TpzChip::switchProtocol(Configured& configured) {
    BISS_InitBissComm(bissHandle_);
    setProtocol(true);
    const SsiProbe probe{bissHandle_};
    const auto backInBiss = setProtocol(false);
    if (probe.endsWithOne()) return leaveAnsweringSsi(configured);

    const int bank = configurationBank;
    const auto answer = writeSlave(reg::bankSelect, std::span{&bank, 1}, Road::bissC);
    // A master that has stayed in SSI awaits no answer, so its write succeeds with any chip.
    if (!failed(answer)) return failed(backInBiss) ? mapped(backInBiss) : switchAnsweringChip(configured);
    // A refusal, too, may be a chip without banks that answers, or SSI frames read as BiSS C: the writes that
    // follow leave either in BiSS C.
    if (!isNoAnswer(answer.result)) return mapped(answer);
    return leaveSilentProtocol(!probe.beginsLikeBiss(), configured);
}

// A chip may answer control communication in BiSS C while it sends SSI or BiSS B frames, and nothing that the
// handle knows need hold for a host that calls this: the chip's registers tell.
TpzResult TpzChip::switchAnsweringChip(Configured& configured) {
    int format = 0;
    int protocolBits = 0;
    if (auto result = mapped(readSlave(reg::frameFormat, &format)); failed(result)) return result;
    if (auto result = mapped(readSlave(reg::protocol, &protocolBits)); failed(result)) return result;
    configured.ssi = LineRecord::saysSsi(protocolBits);
    configured.bissC = LineRecord::saysBissC(format);
    if (configured.bissC && !configured.ssi) return TPZ_OK;
    if (auto result = sendToChip(reg::protocol, protocolBits & ~protocol::ssi); failed(result)) return result;
    return sendToChip(reg::frameFormat, format | frame_format::bissC);
}

TpzResult TpzChip::leaveAnsweringSsi(Configured& configured) {
    configured = {.ssi = 1, .bissC = 0};
    const auto road = beginBlindWrites(true);
    writeBlind(road, reg::protocol, 0);
    writeBlind(road, reg::frameOptions, 0);
    writeBlind(road, reg::frameFormat, fallbackFrameFormat);
    endBlindWrites();

    int bank = 0;
    const auto result = readSlave(reg::bankSelect, &bank);
    return failed(result) ? mapped(result) : TPZ_SWITCH_FAILED;
}

TpzResult TpzChip::leaveSilentProtocol(bool holdCdm, Configured& configured) {
    configured = {.ssi = 1, .bissC = 0};
    const auto adapter = link_.watch();
    const auto road = beginBlindWrites(holdCdm);
    writeBlind(road, reg::frameFormat, fallbackFrameFormat);
    writeBlind(road, reg::protocol, 0);
    endBlindWrites();
    const auto result = applyStoredFormat(configured);
    // Nothing else would show that a blind write never left the adapter.
    if (!failed(result) && adapter.sawFailure()) return TPZ_COMM_FAILED;
    if (failed(result)) return result;
    // The writes after the stored copy are not checked on their way, as a chip that refuses them shows: the
    // record takes what the chip shows of them, and the switch has failed where that is not BiSS C.
    int shown = 0;
    const auto format = readSlave(reg::frameFormat, &shown);
    const auto protocolBits = readSlave(reg::protocol, &shown);
    if (failed(format) || failed(protocolBits)) return mapped(failed(format) ? format : protocolBits);
    return chipRunsBissC() ? TPZ_OK : TPZ_SWITCH_FAILED;
}

// A chip that is outside BiSS C, or changes its frame with the write, takes a register write but cannot
// answer it, so the results say nothing.
TpzChip::Road TpzChip::beginBlindWrites(bool holdCdm) {
    BISS_InitBissComm(bissHandle_);
    setProtocol(true);
    if (holdCdm) {
        reach(Road::ssiFramesHoldingCdm);
    } else {
        setProtocol(true);
    }
    const auto road = holdCdm ? Road::ssiFramesHoldingCdm : Road::ssiFrames;
    writeBlind(road, reg::bankSelect, 0);
    return road;
}

// Over SSI frames a write succeeds whether it arrives or not, and a chip that changes its protocol may lose
// its answer: what the chip shows afterwards tells.
void TpzChip::writeBlind(Road road, int address, int value) {
    BISS_InitBissComm(bissHandle_);
    writeSlave(address, std::span{&value, 1}, road, LineRecord::Outcome::unconfirmed);
}

void TpzChip::endBlindWrites() {
    setProtocol(false);
    BISS_InitBissComm(bissHandle_);
}

// The blind writes overwrote two registers; the non-volatile copy tells what they held.
TpzResult TpzChip::applyStoredFormat(Configured& configured) {
    int stored = 0;
    auto result = readSlave(reg::storedCopy + reg::protocol, &stored);
    if (failed(result)) result = readSlave(reg::storedCopy + reg::protocol, &stored);
    // Without an EEPROM it is enough that the chip now answers at all.
    if (failed(result)) return mapped(readSlave(reg::frameFormat, &stored));
    configured.ssi = LineRecord::saysSsi(stored);
    writeBlind(Road::bissC, reg::protocol, stored & ~protocol::ssi);

    result = readSlave(reg::storedCopy + reg::frameFormat, &stored);
    if (failed(result)) return mapped(result);
    configured.bissC = LineRecord::saysBissC(stored);
    writeBlind(Road::bissC, reg::frameFormat, stored | frame_format::bissC);
    return TPZ_OK;
}
