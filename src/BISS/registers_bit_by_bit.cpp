/*
 * Transfers slave registers by control frames that advance with each sensor data frame, without
 * the master's register buffer. ControlFrameStep picks the instruction for the next frame,
 * AcquireScd runs it and returns the slave's answer, and ControlFrameEvaluate feeds that answer to
 * controlFrame_, which keeps its state between frames. readBitByBit and writeBitByBit repeat this
 * until their bytes are done, while ReadScdWithRegisterRequest does one frame per call and leaves
 * the repetition to its caller.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"

namespace legacy {
namespace {

Result runPlainFrame(LegacyBissHandle& handle) {
    ScdFrame frame;
    return handle.AcquireScd(frame, instruction::GETSENS0);
}

/// Runs a first frame unless `status` shows a good one. Only a time-out or a broken link counts as failure.
Result wakeLine(LegacyBissHandle& handle, std::uint32_t status) {
    if (isGoodStatus(status)) return Result::Ok;

    const Result result = runPlainFrame(handle);
    if (result == Result::Timeout) return breakAfterTimeout(handle);
    if (result == Result::UsbError) return result;
    handle.ReadMasterRegister(reg::registerStatus, status);
    return Result::Ok;
}

/// Lets the slaves forget a control frame that has failed, and gives `failure` unless the link breaks.
Result runOut(LegacyBissHandle& handle, Result failure) {
    for (int frame = 0; frame < controlTimeoutFrames; ++frame) {
        // Other failures, timeouts included, do not stop the loop, because the slaves need the
        // full run of frames.
        if (runPlainFrame(handle) == Result::UsbError) return Result::UsbError;
    }
    return failure;
}

/// The flags that start byte `index` of `size`.
std::uint8_t flagsFor(std::uint8_t direction, std::size_t index, std::size_t size) {
    // With three bytes, byte 0 carries moreBytes, byte 1 both nextByte and moreBytes, and byte 2
    // just nextByte; a single byte carries neither.
    return static_cast<std::uint8_t>(direction | (index > 0 ? control_flag::nextByte : 0) |
                                     (index + 1 < size ? control_flag::moreBytes : 0));
}

ControlRequest requestFor(std::uint8_t flags, std::uint32_t slave, std::uint32_t address,
                          std::uint32_t data = 0) {
    return {flags, static_cast<std::uint8_t>(slave), static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(data)};
}

Result transferByte(LegacyBissHandle& handle, ControlRequest request, ControlProgress& progress) {
    const bool moreBytes = (request.flags & control_flag::moreBytes) != 0;
    ScdFrame frame;
    Result result = Result::Ok;
    do {
        result = handle.ControlFrameCycle(request, moreBytes, progress, frame);
        // The direction and nextByte flags belong to the first frame of a byte. Later frames keep
        // at most moreBytes, so that they continue the byte and do not start it again.
        request.flags &= control_flag::moreBytes;
    } while (!failed(result) && !progress.done);
    return result;
}

}  // namespace

std::uint8_t LegacyBissHandle::ControlFrameStep(const ControlRequest& request, ControlProgress& progress) {
    return controlFrame_.step(request, progress);
}

Result LegacyBissHandle::ControlFrameEvaluate(bool answer, bool last, ControlProgress& progress) {
    // An SSI frame carries no answer.
    if (parameters_.setting(ComParam::Protocol) == line_protocol::ssi) return Result::Ok;
    // Without an answer to judge, progress stays as ControlFrameStep left it, so the step alone
    // has to report that a byte is done.
    if (parameters_.setting(ComParam::SsiWrite) != 0) return Result::Ok;
    return controlFrame_.evaluate(answer, last, parameters_.setting(ComParam::DisableTimeout) != 0, progress);
}

Result LegacyBissHandle::ControlFrameCycle(const ControlRequest& request, bool last,
                                           ControlProgress& progress, ScdFrame& frame) {
    std::uint32_t answer = 0;
    if (auto result = AcquireScd(frame, ControlFrameStep(request, progress), &answer); failed(result)) {
        // A bit is lost; the next ReadSCD must not send the rest.
        controlFrame_.abandon();
        return result;
    }
    return ControlFrameEvaluate(answer != 0, last, progress);
}

Result LegacyBissHandle::ReadScdWithRegisterRequest(bool registerRequest, bool* registerEnd,
                                                    ScdFrame& frame) {
    // Noted before the cycle, because the frame may complete or abandon the read and reading()
    // could then answer differently.
    const bool continuesRead = !registerRequest && controlFrame_.reading();
    ControlRequest request;
    if (registerRequest) {
        // A request that is still open when a new one arrives is given up by restarting the
        // communication.
        if (registerRequestActive_) InitBissComm();
        registerRequestActive_ = true;
        const bool write = parameters_.setting(ComParam::Wnr) != 0;
        request = requestFor(
            write ? control_flag::write : control_flag::read, parameters_.setting(ComParam::SlaveId),
            parameters_.setting(ComParam::RegisterAdr), parameters_.setting(ComParam::RegisterValue));
    }

    ControlProgress progress;
    const Result result = ControlFrameCycle(request, false, progress, frame);
    if (registerEnd != nullptr) *registerEnd = progress.done;
    if (progress.done || failed(result)) registerRequestActive_ = false;

    // Handled ahead of the read result, so a timeout leaves RegisterValue as it was.
    if (result == Result::Timeout) return breakAfterTimeout(*this);
    if (!continuesRead) return result;
    // A continued read stores its data after each good frame, finished or not; registerEnd tells
    // the caller when the byte is complete. Failures other than a timeout store 0 and come back as
    // RegError.
    parameters_.SetSetting(ComParam::RegisterValue, failed(result) ? 0 : progress.data);
    return failed(result) ? Result::RegError : Result::Ok;
}

Result LegacyBissHandle::readBitByBit(std::uint32_t slave, std::uint32_t address,
                                      std::span<std::uint32_t> data, std::uint32_t& count) {
    std::uint32_t status = 0;
    if (auto result = ReadMasterRegister(reg::registerStatus, status); failed(result)) return result;
    if (auto result = wakeLine(*this, status); failed(result)) return result;

    std::vector<std::uint8_t> bytes;
    Result result = Result::Ok;
    while (bytes.size() < data.size() && !failed(result)) {
        const auto index = static_cast<std::uint32_t>(bytes.size());
        const std::uint8_t flags = flagsFor(control_flag::read, index, data.size());
        ControlProgress progress;
        result = transferByte(*this, requestFor(flags, slave, address + index), progress);
        if (!failed(result)) bytes.push_back(progress.data);
    }

    if (result == Result::Timeout) return breakAfterTimeout(*this);
    if (failed(result) && result != Result::UsbError) result = runOut(*this, result);
    if (result == Result::Ok || result == Result::RegError || result == Result::RegCommFailed ||
        result == Result::UsbError) {
        // Partial reads are handed over as well: if the third of four bytes ends in RegError, two
        // bytes are copied and count is 2.
        std::ranges::copy(bytes, data.begin());
        count = static_cast<std::uint32_t>(bytes.size());
    }
    return result;
}

Result LegacyBissHandle::writeBitByBit(std::uint32_t slave, std::uint32_t address,
                                       std::span<const std::uint32_t> data, std::uint32_t& count) {
    const bool ssiWrite = parameters_.setting(ComParam::SsiWrite) != 0;
    if (auto result = prepareBitWrite(ssiWrite); failed(result)) return result;

    std::uint32_t written = 0;
    Result result = Result::Ok;
    while (written < data.size() && !failed(result)) {
        const std::uint8_t flags = flagsFor(control_flag::write, written, data.size());
        ControlProgress progress;
        result = transferByte(*this, requestFor(flags, slave, address + written, data[written]), progress);
        if (!failed(result)) ++written;
    }
    // With the link broken, count stays untouched and the steps below, which need the link, are
    // skipped.
    if (result == Result::UsbError) return result;

    // Ends the SSI write even if a byte failed, and ahead of the break for a timeout, so that the
    // clock line is not left held.
    if (ssiWrite) {
        if (auto ended = endSsiWrite(); failed(ended)) return ended;
    }
    if (result == Result::Timeout) return breakAfterTimeout(*this);
    count = written;
    // If the second of three bytes fails, count is 1 and the slaves get their run of plain frames
    // before RegError is returned.
    return failed(result) ? runOut(*this, Result::RegError) : Result::Ok;
}

Result LegacyBissHandle::prepareBitWrite(bool ssiWrite) {
    // On this path the register access is opened with holdCdm set; after an SSI write, endSsiWrite
    // clears that bit by writing registerAccess alone. No status is read and no first frame is
    // run.
    if (isUsbAdapter(interfaceType_)) {
        return WriteMasterRegister(reg::controlCommunication,
                                   control_bit::registerAccess | control_bit::holdCdm);
    }

    std::uint32_t status = 0;
    if (auto result = ReadMasterRegister(reg::registerStatus, status); failed(result)) return result;
    if (!ssiWrite) return wakeLine(*this, status);

    // The first frame is an ordinary SSI frame; the line stays configured for SSI afterwards.
    const std::uint32_t protocol = parameters_.setting(ComParam::Protocol);
    parameters_.SetSetting(ComParam::SsiWrite, 0);
    parameters_.SetSetting(ComParam::Protocol, line_protocol::ssi);
    WriteMasterParams(true);
    const Result result = wakeLine(*this, status);
    // Switched back on before the result is examined, so a failed first frame does not leave the
    // SSI write disabled.
    parameters_.SetSetting(ComParam::SsiWrite, 1);
    if (result == Result::UsbError) {
        parameters_.SetSetting(ComParam::Protocol, protocol);
        WriteMasterParams(true);
    }
    return result;
}

// During an SSI write the clock line is held at the level of the control bit.
Result LegacyBissHandle::endSsiWrite() {
    if (!isUsbAdapter(interfaceType_)) return pulseClockLine(ftdiLink_, 0, instruction::none, 0);
    return writeRegisters(*this, {{reg::controlCommunication, control_bit::registerAccess},
                                  {reg::instruction, instruction::BREAK}});
}

}  // namespace legacy
