#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "device/adapter_watch.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

using ComParam = BISS_ComParamEnum;
using FrameParam = BISS_FrameParamEnum;
using ChannelWords = std::array<std::uint32_t, biss_api::maxDataChannels>;

/// Register access needs only frames that are long enough for whatever the slaves send.
constexpr int registerAccessChannels = 3;
constexpr std::uint32_t longestFrame = 64;

constexpr std::uint32_t ssiSlaveTimeoutMicroseconds = 30;
constexpr int ssiCopies = 3;

/// Behind the last frame of a chain the line stays low until the time-out: these bits must be zeros. They
/// take the CRC and status bits of the last frame where another chip sends before the chain.
constexpr std::uint32_t tailBits = 16;

}  // namespace

void TpzChip::setComParam(ComParam id, std::uint32_t value) const {
    BISS_SetComParam(bissHandle_, id, value);
}

void TpzChip::setFrameParam(int channel, FrameParam id, std::uint32_t value) const {
    BISS_SetFrameParam(bissHandle_, channel, id, value);
}

std::uint32_t TpzChip::frameParam(int channel, FrameParam id) const {
    std::uint32_t value = 0;
    BISS_GetFrameParam(bissHandle_, channel, id, &value);
    return value;
}

BISS_ErrorEnum TpzChip::writeMasterParams() {
    const auto result = BISS_WriteMasterParams(bissHandle_);
    if (failed(result)) state_[setUpStale] = true;
    return result;
}

BISS_ErrorEnum TpzChip::setUp(OperatingMode mode, bool writeMaster) {
    if (mode == state_[operatingMode] && !state_[setUpStale]) return BISS_ErrorEnum::ok;
    state_[operatingMode] = mode;

    setComParam(ComParam::holdCdmRegisterMode, 0);
    setComParam(ComParam::userFlag, config_[TPZ_CONFIG_USER_FLAG]);
    setComParam(ComParam::masterClock, config_[TPZ_CONFIG_MASTER_CLOCK]);
    setComParam(ComParam::frameRate, config_[TPZ_CONFIG_FRAME_RATE]);
    setComParam(ComParam::lineInterface, config_[TPZ_CONFIG_LINE_TTL]);

    const bool connected = hasInterface();
    if (connected && (mode == registerAccess || mode == lineProbing)) return setUpRegisterAccess(mode);
    if (connected && mode == ssiRegisterWrite) return setUpSsiRegisterWrite();

    state_[setUpStale] = false;
    setUpSensorChannels(writeMaster && !setUpForRuns_);
    if (!connected) return BISS_ErrorEnum::ok;
    prepareMasterRegisters(bissHandle_, masterVersion());
    return writeMaster ? writeMasterParams() : BISS_ErrorEnum::ok;
}

BISS_ErrorEnum TpzChip::setUpRegisterAccess(OperatingMode mode) {
    for (int channel = 0; channel < registerAccessChannels; ++channel) {
        const bool used = mode == lineProbing || channel == 0 || channel < line_.chainCount();
        setFrameParam(channel, FrameParam::length, used ? longestFrame : 0);
        setFrameParam(channel, FrameParam::crcPolynomial, noCrc);
    }
    setComParam(ComParam::protocol,
                road_ == Road::ssiFrames ? biss_api::protocol::ssi : biss_api::protocol::bissC);
    state_[setUpStale] = false;
    return writeMasterParams();
}

BISS_ErrorEnum TpzChip::setUpSsiRegisterWrite() {
    setComParam(ComParam::protocol, biss_api::protocol::ssi);
    setFrameParam(0, FrameParam::crcPolynomial, noCrc);
    setFrameParam(0, FrameParam::length, 1);
    writeMasterParams();
    setComParam(ComParam::holdCdmRegisterMode, 1);
    setComParam(ComParam::slaveTimeout, ssiSlaveTimeoutMicroseconds);
    return BISS_ErrorEnum::ok;
}

namespace {

// Where the record cannot tell, as for a set-up that no read follows, the image describes the chip.
ChipFrame imageFrame(std::span<const int> image) {
    LineRecord imageOnly;
    imageOnly.takeImage(0, image);
    return imageOnly.frame(0).value_or(ChipFrame{});
}

}  // namespace

void TpzChip::setUpSensorChannels(bool withTail) {
    programmedChip_ = line_.frame(chainPosition());
    setUpOwnChannel(programmedChip_.value_or(imageFrame(image_)));
    for (int position = 0; position < line_.chainCount(); ++position) {
        if (position != chainPosition()) setUpNeighbourChannel(position);
    }
    if (programmedFrame_.threeCopies) setUpRepeatedChannels();
    const int used = programmedFrame_.threeCopies ? ssiCopies : std::max(line_.chainCount(), 1);
    // Only a chain that was found has an end to check.
    const auto chain = line_.chain();
    const bool found = withTail && chain.count != 0 && !chain.assumed;
    programmedTail_.reset();
    if (found && used < masterChannels()) {
        programmedTail_ = used;
        setFrameParam(used, FrameParam::crcPolynomial, noCrc);
        setFrameParam(used, FrameParam::crcInverted, 0);
        setFrameParam(used, FrameParam::length, tailBits);
    }
    clearChannelsFrom(programmedTail_ ? *programmedTail_ + 1 : used);
}

int TpzChip::masterChannels() const {
    std::uint32_t channels = 0;
    BISS_GetComParam(bissHandle_, ComParam::maxDataChannels, &channels);
    return static_cast<int>(std::min(channels, biss_api::maxDataChannels));
}

// The chip sends as it was told or showed, whatever the image holds that has not reached it yet.
void TpzChip::setUpOwnChannel(const ChipFrame& chip) {
    const int channel = channelOf(chainPosition());
    const bool ssi = chip.protocol == ChipProtocol::ssi;
    const auto biss =
        chip.protocol == ChipProtocol::bissC ? biss_api::protocol::bissC : biss_api::protocol::bissB;
    const auto crc = ssi ? noCrc : crcPolynomial(chip.extensionCode, chip.statusForm);

    auto& frame = programmedFrame_;
    frame.extensionBits = extensionBits(chip.extensionCode);
    frame.ssi = ssi;
    frame.hasStatus = !(ssi && chip.compact);
    frame.errorAndWarning = chip.statusForm;
    frame.gray = chip.gray;
    frame.threeCopies = ssi && chip.statusForm;
    frame.leadingBits = leadingZeroBits(chainPosition());
    frame.wordBits = frame.leadingBits + frame.extensionBits + dataBits(chip.lengthCode) +
                     (frame.hasStatus ? statusBits : 0);

    setFrameParam(channel, FrameParam::crcPolynomial, crc);
    setFrameParam(channel, FrameParam::crcInverted, !ssi);
    setComParam(ComParam::protocol, ssi ? biss_api::protocol::ssi : biss);
    setFrameParam(channel, FrameParam::length, frame.wordBits + crcBits(crc));
    config_[TPZ_CONFIG_CRC_POLYNOMIAL] = static_cast<int>(crc);
    config_[TPZ_CONFIG_DATA_LENGTH] = frame.wordBits;
}

// Only the frame that comes first can be told apart: its channel is the first. The master is set up afresh
// afterwards.
std::optional<bool> TpzChip::sendsBissCFrame(std::optional<ChipFrame> frame) {
    if (!frame || channelOf(chainPosition()) != 0) return std::nullopt;
    frame->protocol = ChipProtocol::bissC;
    frame->gray = false;
    state_[operatingMode] = sensorData;
    state_[setUpStale] = true;
    programmedChip_.reset();
    setComParam(ComParam::holdCdmRegisterMode, 0);
    setUpOwnChannel(*frame);
    clearChannelsFrom(1);
    prepareMasterRegisters(bissHandle_, masterVersion());
    if (failed(writeMasterParams())) return std::nullopt;
    std::array<std::uint32_t, biss_api::maxDataChannels> high{};
    std::array<std::uint32_t, biss_api::maxDataChannels> low{};
    std::uint32_t crcStatus = 0;
    const AdapterWatch adapter{bissHandle_};
    const auto read =
        BISS_ReadSCD(bissHandle_, high.data(), low.data(), &crcStatus, biss_api::scd_mode::dataOnly, nullptr);
    state_[setUpStale] = true;
    if (adapter.sawFailure()) return std::nullopt;
    return !failed(read);
}

void TpzChip::setUpNeighbourChannel(int position) {
    const auto neighbour = line_.bissCFrameOf(position);
    const auto crc = crcPolynomial(neighbour.extensionCode, neighbour.statusForm);
    const int length = leadingZeroBits(position) + extensionBits(neighbour.extensionCode) +
                       dataBits(neighbour.lengthCode) + statusBits + crcBits(crc);

    const int channel = channelOf(position);
    setFrameParam(channel, FrameParam::crcPolynomial, crc);
    setFrameParam(channel, FrameParam::crcInverted, 1);
    setFrameParam(channel, FrameParam::length, length);
}

// The last slave of the chain sends first. The zero bit that may follow a slave's CRC is counted into the
// channel of the slave that sends next.
int TpzChip::leadingZeroBits(int position) const {
    if (channelOf(position) == 0) return 0;
    return line_.sendsZeroBitAfter(position + 1) ? 1 : 0;
}

void TpzChip::setUpRepeatedChannels() {
    const std::uint32_t gapBits = programmedFrame_.hasStatus ? 2 : 1;
    for (int channel = 1; channel < ssiCopies; ++channel) {
        setFrameParam(channel, FrameParam::length, frameParam(0, FrameParam::length) + gapBits);
        setFrameParam(channel, FrameParam::crcPolynomial, frameParam(0, FrameParam::crcPolynomial));
        setFrameParam(channel, FrameParam::crcInverted, frameParam(0, FrameParam::crcInverted));
    }
}

void TpzChip::clearChannelsFrom(int first) {
    for (int channel = first; channel < static_cast<int>(biss_api::maxDataChannels); ++channel) {
        for (const auto id : {FrameParam::length, FrameParam::crcPolynomial, FrameParam::crcInverted}) {
            setFrameParam(channel, id, 0);
        }
    }
}

namespace {

/// Whether a slave answered a read that failed: it refused the register. An answer with a bad CRC gives
/// what no answer gives.
bool isAnswer(BISS_ErrorEnum result) {
    return result == BISS_ErrorEnum::regError;
}

constexpr std::array frameRegisters{reg::frameFormat, reg::frameOptions};
constexpr std::array probedRegisters{reg::frameFormat, reg::frameOptions, reg::protocol, reg::bankSelect};

}  // namespace

/// What chain detection found at one chain position.
struct TpzChip::Probe {
    BISS_ErrorEnum result = BISS_ErrorEnum::ok;
    /// Whether a chip answered there.
    bool found = false;
    bool adapterFailed = false;
};

TpzResult TpzChip::detectChain() {
    const int ownPosition = chainPosition();
    int count = 0;
    bool endOpen = false;
    Probe probe;
    while (count < LineRecord::positionCount && !failed(probe.result)) {
        config_[TPZ_CONFIG_CHAIN_POSITION] = count;
        reach(Road::bissC, lineProbing);
        probe = probeChainPosition(count);
        const bool kept = !probe.found && keepsKnownChip(count, probe);
        if (kept) probe = {.found = true};
        if (probe.found) endOpen = kept;
        count += probe.found ? 1 : 0;
    }
    config_[TPZ_CONFIG_CHAIN_POSITION] = ownPosition;

    // Taken for the end of the chain, a failure of the adapter or a slave that refuses a register would have
    // reads deliver the position of another slave. A slave that is not there does not answer at all.
    if (failed(probe.result) && (probe.adapterFailed || isAnswer(probe.result))) {
        line_.doubtChain();
        return mapped(probe.result);
    }
    // Where detection stopped, a chip that does not answer register 0 may answer another, or one behind it
    // may: either would send its frame before those found.
    if (failed(probe.result)) {
        if (auto behind = checkNothingBehind(count, !probe.found); failed(behind)) {
            line_.doubtChain();
            return behind;
        }
    }
    if (auto confirmed = confirmChainEnd(count, endOpen); failed(confirmed)) {
        line_.doubtChain();
        return confirmed;
    }
    line_.setChain(count);
    return TPZ_OK;
}

// The chips found are read as reads cut them, from the one that sends first to position 0. Only the last one
// found can hide others. Where the record does not give every frame, reads of the chips whose frames it
// does not give fail anyway.
TpzResult TpzChip::confirmChainEnd(int count, bool endOpen) {
    if (count == 0) return TPZ_OK;
    const auto chain = line_.chain();
    const int ownPosition = chainPosition();
    const auto shown = std::pair{config_[TPZ_CONFIG_DATA_LENGTH], config_[TPZ_CONFIG_CRC_POLYNOMIAL]};
    line_.setChain(count);
    config_[TPZ_CONFIG_CHAIN_POSITION] = 0;
    setUpForRuns_ = false;
    const bool readable = line_.framesUpToKnown(0) && count <= masterChannels();
    state_[setUpStale] = true;
    const AdapterWatch adapter{bissHandle_};
    auto result = TPZ_OK;
    std::optional<int> tail;
    if (readable) {
        ChannelWords high{};
        ChannelWords low{};
        result = mapped(setUp(sensorData, true));
        tail = programmedTail_;
        std::uint32_t crcStatus = 0;
        if (!failed(result)) {
            result = mapped(BISS_ReadSCD(bissHandle_, high.data(), low.data(), &crcStatus,
                                         biss_api::scd_mode::dataOnly, nullptr));
        }
        if (!failed(result) && tail && (high[*tail] != 0 || low[*tail] != 0)) result = TPZ_COMM_FAILED;
        if (failed(result) && !adapter.sawFailure()) result = TPZ_COMM_FAILED;
    }
    state_[setUpStale] = true;
    config_[TPZ_CONFIG_CHAIN_POSITION] = ownPosition;
    std::tie(config_[TPZ_CONFIG_DATA_LENGTH], config_[TPZ_CONFIG_CRC_POLYNOMIAL]) = shown;
    line_.restoreChain(chain);
    if (!failed(result) && endOpen && !tail) return TPZ_COMM_FAILED;
    return result;
}

// A chip that this handle has read or written since the line was selected stays in the chain when it falls
// silent, as when it was taken out of BiSS C: with what the record knows of it where it was, otherwise in
// doubt, so that nothing is read whose frame comes after its own until it answers again.
bool TpzChip::keepsKnownChip(int position, const Probe& probe) {
    if (probe.adapterFailed || isAnswer(probe.result)) return false;
    // A chip known further on needs one here too.
    if (!line_.knowsChip(position) && !line_.knowsChipFrom(position + 1)) return false;
    const auto running = line_.protocol(position);
    if (!running || *running == ChipProtocol::bissC) line_.doubt(position, 0, reg::configurationCount);
    return true;
}

// A chip that does not answer one of the two registers may answer the other. An adapter that fails meanwhile
// leaves open whether one does.
TpzResult TpzChip::checkNothingBehind(int next, bool nextSilent) const {
    const AdapterWatch adapter{bissHandle_};
    for (int position = next; position < LineRecord::positionCount; ++position) {
        // Only the chip at `next` can hide one behind it; it is asked for every register that detection
        // reads.
        const std::span<const int> asked =
            position == next ? std::span<const int>{probedRegisters} : std::span<const int>{frameRegisters};
        for (const int address : asked) {
            if (position == next && nextSilent && address == reg::frameFormat) continue;
            int value = 0;
            const auto result = readSlaveAt(position, address, &value);
            if (!failed(result) || isAnswer(result)) return TPZ_COMM_FAILED;
            if (adapter.sawFailure()) return mapped(result);
        }
    }
    return TPZ_OK;
}

// Registers 0 and 3 give the length of a chip's frame and must answer; register 2 tells whether it runs SSI,
// which a chip that answers in BiSS C may still do. They count as the configuration's only where the bank
// register shows its bank. A chip that refuses registers 2 or 64 is no failure, nor is one that does not
// answer them, unless the adapter failed.
TpzChip::Probe TpzChip::probeChainPosition(int position) {
    const AdapterWatch adapter{bissHandle_};
    Probe probe;
    LineRecord::Detected detected;
    int value = 0;
    probe.result = readSlaveAt(position, reg::frameFormat, &value);
    probe.found = !failed(probe.result);
    if (failed(probe.result)) {
        probe.adapterFailed = adapter.sawFailure();
        return probe;
    }
    detected.format = value;
    probe.result = readSlaveAt(position, reg::frameOptions, &value);
    probe.adapterFailed = adapter.sawFailure();
    if (failed(probe.result)) return probe;
    detected.options = value;

    const auto protocolRead = readSlaveAt(position, reg::protocol, &value);
    if (!failed(protocolRead)) detected.protocolBits = value;
    const auto bankRead = failed(protocolRead) && adapter.sawFailure()
                              ? protocolRead
                              : readSlaveAt(position, reg::bankSelect, &value);
    detected.bankRefused = bankRead == BISS_ErrorEnum::regError;
    if (!failed(bankRead)) detected.bank = value;
    line_.takeDetection(position, detected);
    probe.adapterFailed = adapter.sawFailure();
    if (probe.adapterFailed) probe.result = failed(protocolRead) ? protocolRead : bankRead;
    return probe;
}
