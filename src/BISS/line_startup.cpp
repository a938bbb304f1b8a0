#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"

namespace legacy {
namespace {

constexpr int usbStartFrames = 15;
constexpr std::chrono::milliseconds settlingTime{6};
constexpr std::uint32_t freeingPulses = 2;
constexpr std::uint32_t shortHoldTime = 1;

Result startUsbLine(LegacyBissHandle& handle) {
    handle.WriteMasterRegister(reg::controlCommunication, control_bit::bissC);

    bool ended = false;
    if (auto result = handle.ReadEndOfTransmission(ended); failed(result)) return result;
    if (!ended) {
        if (auto result = writeInstruction(handle, instruction::BREAK); failed(result)) return result;
    }

    for (int frame = 0; frame < usbStartFrames; ++frame) {
        if (auto result = handle.RequestUsbFrame(); failed(result)) {
            writeInstruction(handle, instruction::BREAK);
            // The first frame may still meet a slave in the middle of an earlier one.
            if (frame > 0) return result;
        }
        const Wait end = awaitEndOfTransmission(handle);
        if (end.expired) writeInstruction(handle, instruction::BREAK);
        if (failed(end.result)) return end.result;
    }
    return Result::Ok;
}

/// A slave that holds its data line low is clocked until it lets go.
Result releaseDataLine(LegacyBissHandle& handle, LegacyUsbLink& link) {
    std::uint32_t line = 0;
    if (auto result = handle.ReadMasterRegister(reg::lineStatus, line); failed(result)) return result;
    if ((line & line_status_bit::dataLine) != 0) return Result::Ok;

    if (auto result = pulseClockLine(link, freeingPulses, instruction::GETSENS0, shortHoldTime);
        failed(result)) {
        return result;
    }
    if (auto result = handle.ReadMasterRegister(reg::lineStatus, line); failed(result)) return result;
    if ((line & line_status_bit::dataLine) == 0) return Result::CommFailed;
    return pulseClockLine(link, 0, instruction::none, shortHoldTime);
}

Result runIdleFrame(LegacyBissHandle& handle) {
    writeInstruction(handle, instruction::GETSENS0);
    const Wait end = awaitEndOfTransmission(handle);
    if (end.expired) {
        if (auto result = writeInstruction(handle, instruction::BREAK); failed(result)) return result;
        if (auto result = awaitEndOfTransmission(handle).result; failed(result)) return result;
    }
    if (failed(end.result)) return end.result;
    return awaitBit(handle, reg::lineStatus, line_status_bit::dataLine).result;
}

/// While it lives, the parameters describe one SSI bit: a frame that ends whatever the slaves answer.
class ShortestFrame {
public:
    explicit ShortestFrame(LegacySlaveImage& parameters)
        : parameters_(parameters), protocol_(parameters.setting(ComParam::Protocol)) {
        for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
            lengths_[channel] = parameters.frameValue(channel, FrameParam::ScdLength);
            polynomials_[channel] = parameters.frameValue(channel, FrameParam::ScdCrcPoly);
        }
        apply(line_protocol::ssi, {1}, {});
    }
    ShortestFrame(const ShortestFrame&) = delete;
    ShortestFrame& operator=(const ShortestFrame&) = delete;
    ~ShortestFrame() { apply(protocol_, lengths_, polynomials_); }

private:
    using Values = std::array<std::uint32_t, channelCount>;

    void apply(std::uint32_t protocol, const Values& lengths, const Values& polynomials) {
        parameters_.SetSetting(ComParam::Protocol, protocol);
        for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
            parameters_.SetFrameValue(channel, FrameParam::ScdLength, lengths[channel]);
            parameters_.SetFrameValue(channel, FrameParam::ScdCrcPoly, polynomials[channel]);
        }
    }

    LegacySlaveImage& parameters_;
    std::uint32_t protocol_;
    Values lengths_{};
    Values polynomials_{};
};

Result runIdleFrames(LegacyBissHandle& handle, LegacySlaveImage& parameters) {
    const ShortestFrame shortest{parameters};
    handle.WriteMasterParams(true);
    for (int frame = 0; frame < controlTimeoutFrames; ++frame) {
        if (auto result = runIdleFrame(handle); failed(result)) return result;
    }
    return Result::Ok;
}

}  // namespace

Result LegacyBissHandle::InitBissComm() {
    GetMasterInfo();
    writeInstruction(*this, instruction::BREAK);
    if (isUsbAdapter(interfaceType_)) return startUsbLine(*this);

    bool wasRunning = false;
    if (auto result = stopTransmission(*this, &wasRunning); failed(result)) return result;
    if (wasRunning) platform::sleepFor(settlingTime);
    if (auto result = releaseDataLine(*this, ftdiLink_); failed(result)) return result;

    const Result result = runIdleFrames(*this, parameters_);
    WriteMasterParams(true);
    return result;
}

}  // namespace legacy
