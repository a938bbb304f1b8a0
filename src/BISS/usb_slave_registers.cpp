/*
 * Transfers registers of a slave by control communication, driven over USB. A transfer is
 * described by a list of master registers, written in one go and then started by an instruction;
 * writes carry their data in the list, reads fetch theirs from the master afterwards. Both
 * directions share the start, the evaluation and the clean-up after failures. Each start marks the
 * frame rate as changed, so that it is restored before the next bulk stream. On failure the count
 * tells how many bytes got through.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"
#include "src/BISS/register_transfer.h"

namespace legacy {
namespace {

constexpr std::int64_t instructionWaitTicks = 5000;
constexpr std::uint8_t registerClockBits = 0x40;

/// The slower the frames follow each other, the longer a read may take.
std::int64_t readWaitTicks(std::uint32_t frameRate, std::size_t size) {
    constexpr std::uint32_t slow = 160;
    constexpr std::uint32_t verySlow = 192;
    constexpr std::int64_t slowTicksPerByte = 20;
    constexpr std::int64_t verySlowTicksPerByte = 60;
    if (frameRate < slow) return standardWaitTicks;
    const std::int64_t perByte = frameRate < verySlow ? slowTicksPerByte : verySlowTicksPerByte;
    return standardWaitTicks + perByte * static_cast<std::int64_t>(size);
}

// One request brings both the instruction register and the status, so the two belong to the same
// moment. The read leaves the instruction in pending, where the end condition finds it.
Wait awaitRead(LegacyBissHandle& handle, std::int64_t ticks) {
    const std::array<std::uint8_t, 1> address{reg::instruction};
    std::array<std::uint8_t, 1> pending{};
    const auto read = [&](std::uint32_t& value) {
        std::uint8_t status = 0;
        const Result result = handle.ReadUsbRegisterBlock(address, pending, status);
        value = status;
        return result;
    };
    const auto ended = [&](std::uint32_t status) {
        // Both are needed: the instruction must have dropped to AGS or below, and the register
        // transfer must be marked as ended.
        return pending[0] <= instruction::AGS && (status & status_bit::registerEnd) != 0;
    };
    return poll(read, ended, ticks);
}

// Lists the master registers for one transfer; the data of a write is appended by the caller.
std::vector<RegisterPair> describeTransfer(const LegacySlaveImage& parameters, std::uint32_t slave,
                                           std::uint32_t address, std::size_t size, bool write) {
    const std::uint32_t enableMo = parameters.setting(ComParam::EnMo);
    std::vector<RegisterPair> pairs{
        {reg::registerAddress, addressByte(address, write)},
        {reg::registerCount, countByte(size)},
        {reg::channelSelect, firstPhysicalChannel},
        {reg::controlCommunication, controlByte(control_bit::registerAccess, slave, enableMo)}};
    // Only a read changes the clock register, where the configured frequency is kept and the
    // register clock bits are added to it.
    if (!write) {
        const std::uint32_t clock = parameters.setting(ComParam::FreqScd) | registerClockBits;
        pairs.push_back({reg::frequency, static_cast<std::uint8_t>(clock)});
    }
    pairs.push_back({reg::frequencyAgs, static_cast<std::uint8_t>(parameters.setting(ComParam::FreqAgsReg))});
    return pairs;
}

}  // namespace

Result LegacyBissHandle::ReadUsbSlaveRegisters(std::uint32_t slave, std::uint32_t address,
                                               std::span<std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    if (!fitsOneTransfer(data.size())) return Result::InvalidNumberOfBytes;
    const auto description = describeTransfer(parameters_, slave, address, data.size(), false);
    if (auto result = startUsbTransfer(description); failed(result)) return result;

    const Wait end = awaitRead(*this, readWaitTicks(parameters_.setting(ComParam::FreqAgsReg), data.size()));
    // Whatever made the wait fail, a lost connection included, is reported as a timeout after the
    // transfer has been broken off.
    if (failed(end.result)) return abortUsbTransfer(Result::Timeout);

    std::uint32_t moved = 0;
    const Result outcome = finishUsbTransfer(end.value, data.size(), moved);
    // The data is fetched even after a failed transfer, limited to the bytes that moved, so the
    // caller gets the part that arrived. A failure to fetch outranks the result of the transfer.
    const Result fetched = fetchRegisterData(*this, data.first(moved), count);
    return failed(fetched) ? fetched : outcome;
}

Result LegacyBissHandle::WriteUsbSlaveRegisters(std::uint32_t slave, std::uint32_t address,
                                                std::span<const std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    if (!fitsOneTransfer(data.size())) return Result::InvalidNumberOfBytes;
    auto description = describeTransfer(parameters_, slave, address, data.size(), true);
    std::uint8_t target = reg::registerData;
    // The words go to consecutive registers from registerData on, three words to offsets 0, 1 and
    // 2. Only the low eight bits of each word are sent.
    for (const std::uint32_t word : data) description.push_back({target++, static_cast<std::uint8_t>(word)});

    std::uint32_t status = 0;
    if (auto result = runUsbTransfer(description, status); failed(result)) return result;
    return finishUsbTransfer(status, data.size(), count);
}

Result LegacyBissHandle::startUsbTransfer(std::span<const RegisterPair> description) {
    // Every description sets the frame rate of control communication.
    agsRewritePending_ = true;
    if (auto result = WriteUsbRegisterValues(description); failed(result)) return result;

    const Result result = writeInstruction(*this, instruction::controlTransfer);
    return failed(result) ? abortUsbTransfer(result) : Result::Ok;
}

// Waits in two steps, first for the master to take up the instruction, then for the end of the
// transfer. The status is handed out even when the second wait fails.
Result LegacyBissHandle::runUsbTransfer(std::span<const RegisterPair> description, std::uint32_t& status) {
    if (auto result = startUsbTransfer(description); failed(result)) return result;
    if (failed(awaitInstruction(*this, instructionWaitTicks, instruction::AGS).result)) {
        return abortUsbTransfer(Result::Timeout);
    }

    const Wait end = awaitBit(*this, reg::status, status_bit::registerEnd);
    status = end.value;
    if (!failed(end.result)) return Result::Ok;
    // The inner call runs first, so the running instruction is broken off before init is written.
    return resetAfterFailure(abortUsbTransfer(Result::RegError));
}

// Evaluates a transfer that has ended. Unless frames are to keep running, they are stopped first,
// whatever the status says.
Result LegacyBissHandle::finishUsbTransfer(std::uint32_t status, std::size_t size, std::uint32_t& count) {
    if (parameters_.setting(ComParam::KeepFramesRunning) == 0) WriteUsbInstruction(false, false);

    const Result result = transferResult(status);
    // After a failure the master is asked how far the transfer came, and this happens before the
    // reset below gives it a new instruction.
    count = failed(result) ? bytesTransferred(*this, size) : static_cast<std::uint32_t>(size);
    return failed(result) ? resetAfterFailure(result) : Result::Ok;
}

// Breaks off the transfer, gives up the control frame in progress and returns the failure
// unchanged; a failing BREAK does not replace it.
Result LegacyBissHandle::abortUsbTransfer(Result failure) {
    WriteUsbInstruction(false, true);
    controlFrame_.abandon();
    return failure;
}

// Puts the master back to a defined start with init. The failure passes through, so calls can be
// nested without losing the cause.
Result LegacyBissHandle::resetAfterFailure(Result failure) {
    controlFrame_.abandon();
    writeInstruction(*this, instruction::init);
    return failure;
}

}  // namespace legacy
