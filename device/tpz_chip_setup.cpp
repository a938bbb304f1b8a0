#include <algorithm>

#include "device/adapter_watch.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

using ComParam = BISS_ComParamEnum;
using FrameParam = BISS_FrameParamEnum;

/// Register access needs only frames that are long enough for whatever the slaves send.
constexpr int registerAccessChannels = 3;
constexpr std::uint32_t longestFrame = 64;

constexpr std::uint32_t ssiSlaveTimeoutMicroseconds = 30;
constexpr int ssiCopies = 3;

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
    setUpSensorChannels();
    if (!connected) return BISS_ErrorEnum::ok;
    prepareMasterRegisters(bissHandle_, masterVersion());
    return writeMaster ? writeMasterParams() : BISS_ErrorEnum::ok;
}

BISS_ErrorEnum TpzChip::setUpRegisterAccess(OperatingMode mode) {
    for (int channel = 0; channel < registerAccessChannels; ++channel) {
        const bool used = mode == lineProbing || channel == 0 || channel < chainCount_;
        setFrameParam(channel, FrameParam::length, used ? longestFrame : 0);
        setFrameParam(channel, FrameParam::crcPolynomial, noCrc);
    }
    setComParam(ComParam::protocol,
                state_[registersOverSsi] ? biss_api::protocol::ssi : biss_api::protocol::bissC);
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

void TpzChip::setUpSensorChannels() {
    setUpOwnChannel();
    for (int position = 0; position < chainCount_; ++position) {
        if (position != chainPosition()) setUpNeighbourChannel(position);
    }
    if (programmedFrame_.threeCopies) setUpRepeatedChannels();
    clearChannelsFrom(programmedFrame_.threeCopies ? ssiCopies : std::max(chainCount_, 1));
}

// The chip sends as it was told, whatever the image holds that has not reached it yet.
void TpzChip::setUpOwnChannel() {
    const int channel = channelOf(chainPosition());
    const bool ssi = chipHas(TPZ_PARAM_SSI);
    const auto biss = chipHas(TPZ_PARAM_BISS_C) ? biss_api::protocol::bissC : biss_api::protocol::bissB;
    const bool statusForm = chipHas(TPZ_PARAM_STATUS_FORM);
    // Reads fail before this where the frame is not known.
    const auto extensionCode = chipParam(TPZ_PARAM_EXTENSION).value_or(0);
    const auto crc = ssi ? noCrc : crcPolynomial(extensionCode, statusForm);

    auto& frame = programmedFrame_;
    frame.extensionBits = extensionBits(extensionCode);
    frame.ssi = ssi;
    frame.hasStatus = !(ssi && chipHas(TPZ_PARAM_SSI_NO_STATUS));
    frame.errorAndWarning = statusForm;
    frame.gray = chipHas(TPZ_PARAM_SSI_GRAY);
    frame.threeCopies = ssi && statusForm;
    frame.leadingBits = leadingZeroBits(chainPosition());
    frame.wordBits = frame.leadingBits + frame.extensionBits +
                     dataBits(chipParam(TPZ_PARAM_RESOLUTION).value_or(0)) +
                     (frame.hasStatus ? statusBits : 0);

    setFrameParam(channel, FrameParam::crcPolynomial, crc);
    setFrameParam(channel, FrameParam::crcInverted, !ssi);
    setComParam(ComParam::protocol, ssi ? biss_api::protocol::ssi : biss);
    setFrameParam(channel, FrameParam::length, frame.wordBits + crcBits(crc));
    config_[TPZ_CONFIG_CRC_POLYNOMIAL] = static_cast<int>(crc);
    config_[TPZ_CONFIG_DATA_LENGTH] = frame.wordBits;
}

void TpzChip::setUpNeighbourChannel(int position) {
    const int format = reg0Copies_[position];
    const std::uint32_t extensionCode = (format & frame_format::extension) >> frame_format::extensionShift;
    const auto crc = crcPolynomial(extensionCode, (reg3Copies_[position] & frame_options::statusForm) != 0);
    const int length = leadingZeroBits(position) + extensionBits(extensionCode) +
                       dataBits(format & frame_format::resolution) + statusBits + crcBits(crc);

    const int channel = channelOf(position);
    setFrameParam(channel, FrameParam::crcPolynomial, crc);
    setFrameParam(channel, FrameParam::crcInverted, 1);
    setFrameParam(channel, FrameParam::length, length);
}

// The last slave of the chain sends first. The zero bit that may follow a slave's CRC is counted into the
// channel of the slave that sends next.
int TpzChip::leadingZeroBits(int position) const {
    if (channelOf(position) == 0) return 0;
    const int sentBefore = position + 1;
    const int options = sentBefore < std::ssize(reg3Copies_) ? reg3Copies_[sentBefore] : 0;
    return (options & frame_options::noStatus) != 0 ? 0 : 1;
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

TpzResult TpzChip::detectChain() {
    const int ownPosition = chainPosition();
    AdapterWatch adapter{bissHandle_};
    auto result = BISS_ErrorEnum::ok;
    detectedPositions_.reset();
    formatCopyOfOtherBank_.reset();
    optionsCopyOfOtherBank_.reset();
    for (chainCount_ = 0; chainCount_ < std::ssize(reg0Copies_) && !failed(result); ++chainCount_) {
        adapter = AdapterWatch{bissHandle_};
        config_[TPZ_CONFIG_CHAIN_POSITION] = chainCount_;
        setUp(lineProbing, true);
        int format = 0;
        result = readSlaveAt(chainCount_, reg::frameFormat, &format);
        if (failed(result)) break;
        int options = 0;
        result = readSlaveAt(chainCount_, reg::frameOptions, &options);
        reg0Copies_[chainCount_] = format;
        reg3Copies_[chainCount_] = options;
        detectedPositions_[chainCount_] = !failed(result);
        if (failed(result)) continue;
        // A bank that the adapter failed to tell ends detection as any other failure of the adapter.
        if (const auto shown = noteShownBank(chainCount_, ownPosition);
            failed(shown) && adapter.sawFailure()) {
            result = shown;
        }
        if (chainCount_ != ownPosition) noteDetectedChip(chainCount_);
    }
    config_[TPZ_CONFIG_CHAIN_POSITION] = ownPosition;

    // Taken for the end of the chain, a failure of the adapter or a slave that refuses a register would have
    // reads deliver the position of another slave. A slave that is not there does not answer at all.
    const bool refused = result == BISS_ErrorEnum::regError;
    if (!failed(result) || (!adapter.sawFailure() && !refused)) return TPZ_OK;
    chainCount_ = 0;
    detectedPositions_.reset();
    return mapped(result);
}

// The copies are of whichever bank the chip shows, and only the configuration's tells its frame. A chip that
// refuses the bank register keeps what was known of its bank, which for one without banks is the
// configuration's; one that does not answer shows a bank that nothing tells.
BISS_ErrorEnum TpzChip::noteShownBank(int position, int ownPosition) {
    int bank = 0;
    const auto shown = readSlaveAt(position, reg::bankSelect, &bank);
    auto& known = position == ownPosition ? selectedBank_ : otherChips_.at(position).bank;
    if (shown != BISS_ErrorEnum::regError) {
        known = failed(shown) ? std::nullopt : std::optional<int>{static_cast<std::uint8_t>(bank)};
    }
    formatCopyOfOtherBank_[position] = known != configurationBank;
    optionsCopyOfOtherBank_[position] = known != configurationBank;
    return shown == BISS_ErrorEnum::regError ? BISS_ErrorEnum::ok : shown;
}

// Shown in the configuration's bank, registers 0 and 3 of another chip are known again, and a chip that
// answered in BiSS C runs no SSI, whatever failed writes may have done. Its register 2 is then not what the
// record says; a register 2 that says BiSS still holds.
void TpzChip::noteDetectedChip(int position) {
    if (formatCopyOfOtherBank_[position] || optionsCopyOfOtherBank_[position]) return;
    auto& record = otherChips_.at(position);
    record.registers[reg::frameFormat] = reg0Copies_[position];
    record.registers[reg::frameOptions] = reg3Copies_[position];
    if (record.mayRunSsi()) record.registers[reg::protocol].reset();
    for (const int address : {reg::frameFormat, reg::protocol, reg::frameOptions}) {
        record.doubtful.reset(address);
    }
}
