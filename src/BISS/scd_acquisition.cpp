/*
 * Fetches one frame of single-cycle data from the master and cuts it into one word per block.
 * AcquireScd takes one of three paths, chosen by interface type and timeout setting: the link's
 * RAM frame calls, the USB adapter's block read, or single register accesses. Each path fills the
 * same byte buffer and validity mask, which ExtractChannelWords turns into words. The buffer's
 * layout rests on blockCount and blockLength, which depend on the channel parameters, the long
 * channel and the kind of master.
 */
#include "src/BISS/channel_format.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"

namespace legacy {
namespace {

/// Runs one frame and waits for its end; the value is the master's status.
Wait runFrame(LegacyBissHandle& handle, std::uint8_t instruction) {
    // The same setting also steers AcquireScd: a KV1U with the timeout disabled skips the link
    // path and ends up here, where the wait can be unlimited.
    const bool patient = handle.parameters().setting(ComParam::DisableTimeout) != 0;
    const std::int64_t ticks = patient ? unlimitedWait : standardWaitTicks;

    if (auto result = stopTransmission(handle); failed(result)) return {result};
    if (auto result = writeInstruction(handle, instruction); failed(result)) return {result};
    // The instruction must be taken before EOT is polled; otherwise a bit left from the frame
    // before could pass for the end of this one.
    if (auto taken = awaitInstruction(handle, ticks); failed(taken.result)) return taken;
    return awaitBit(handle, reg::status, status_bit::EOT, ticks);
}

// The error bits are active low, so a 0 reports the error. A watchdog error is judged first and
// restarts the master, leaving validMask untouched. A sensor error reads the valid bits of the
// slaves, so that the caller learns which channels failed although the result is CommFailed.
Result judgeStatus(LegacyBissHandle& handle, std::uint32_t status, std::uint32_t& validMask) {
    if ((status & status_bit::nWDERR) == 0) return restartAfterTimeout(handle);
    if ((status & status_bit::nSENSERR) == 0) {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        handle.ReadMasterRegister(reg::slavesValidLow, low);
        handle.ReadMasterRegister(reg::slavesValidHigh, high);
        validMask = validMaskOf(low, high);
        return Result::CommFailed;
    }

    validMask = allSlavesValidMask;
    // A delay error counts only once the cycle has finished: with both bits 0 the result is still
    // Ok.
    const bool delayed = (status & status_bit::noDelayError) == 0;
    return delayed && (status & status_bit::cycleFinished) != 0 ? Result::CommFailed : Result::Ok;
}

/// Reads the slave's control bit of the last frame, if the caller wants it.
Result readRegisterFlag(LegacyBissHandle& handle, bool fromLineStatus, std::uint32_t* flag) {
    if (flag == nullptr) return Result::Ok;

    std::uint32_t value = 0;
    const Result result =
        handle.ReadMasterRegister(fromLineStatus ? reg::lineStatus : reg::registerStatus, value);
    *flag = (value & (fromLineStatus ? line_status_bit::CDS : register_status_bit::REG)) != 0 ? 1 : 0;
    // The flag has been set to 0 or 1 by now, even when the read failed.
    return result;
}

}  // namespace

Result LegacyBissHandle::AcquireScd(ScdFrame& frame, std::uint8_t instruction, std::uint32_t* registerFlag) {
    frame = {};
    const std::uint32_t blocks = blockCount();
    // This must precede first() below, which has undefined behaviour for a count beyond the array.
    if (blocks > channelCount) return Result::InvalidValue;

    std::array<std::uint8_t, channelCount * bytesPerBlock> memory{};
    const auto bytes = std::span{memory}.first(blocks * bytesPerBlock);
    Result result = Result::Ok;
    if (isKv1u(interfaceType_) && parameters_.setting(ComParam::DisableTimeout) == 0) {
        result = acquireOverLink(bytes, frame.validMask, instruction, registerFlag);
        // An SSI write only pulses the clock line.
        if (!master_.extendedMaster && parameters_.setting(ComParam::SsiWrite) != 0) return result;
    } else if (isUsbAdapter(interfaceType_)) {
        std::uint8_t status = 0;
        result = ReadUsbScdBlock(blocks, bytes, status, frame.validMask, instruction);
        // The flag is read even after a failed block read, but the error of the block read takes
        // precedence.
        const Result flagResult = readRegisterFlag(*this, true, registerFlag);
        if (!failed(result)) result = flagResult;
    } else {
        result = acquireByRegisters(bytes, frame.validMask, instruction, registerFlag);
    }
    // From here the words stay 0 and delivered stays false, while validMask keeps what the path
    // stored; ReadSCD still reports that mask.
    if (failed(result)) return result;

    // channelWords_ receives the words with their CRC bits still in place where the master
    // delivers them; evaluateFrame later overwrites them with the checked and decoded ones.
    result = ExtractChannelWords(memory, frame.validMask, channelWords_);
    std::copy_n(channelWords_.begin(), blocks, frame.words.begin());
    frame.delivered = !failed(result);
    return result;
}

Result LegacyBissHandle::ExtractChannelWords(std::span<const std::uint8_t> blockBytes,
                                             std::uint32_t validMask,
                                             std::span<Value64, channelCount> words) {
    GetMasterInfo();
    const std::uint32_t blocks = blockCount();
    if (blocks > channelCount) return Result::InvalidValue;
    if (blockBytes.size() < blocks * bytesPerBlock) return Result::InvalidParameter;

    for (std::uint32_t block = 0; block < blocks; ++block) {
        // Only blocks below the channel count are tested against the mask. With 3 channels and a
        // long channel there are 4 blocks, and block 3 is taken whatever its bit says. An invalid
        // block becomes 0 instead of showing doubtful data.
        const bool invalid = block < dataChannelCount_ && (validMask >> block & 1) == 0;
        const Value64 raw = wordOf(blockBytes.subspan(block * bytesPerBlock));
        words[block] = invalid ? Value64{} : lowBits(raw, blockLength(block));
    }
    return Result::Ok;
}

// A long channel needs one more block for its CRC, which sits at index longChannel_.number. With 2
// channels and number 1 the count is 3; with number 3 it is max(2, 3) + 1 = 4, so that the CRC
// block is always included.
std::uint32_t LegacyBissHandle::blockCount() const {
    if (!longChannel_.present()) return dataChannelCount_;
    return std::max(dataChannelCount_, static_cast<std::uint32_t>(longChannel_.number)) + 1;
}

std::uint32_t LegacyBissHandle::blockLength(std::uint32_t block) const {
    // The CRC block has no format of its own; its length comes from the channel in the block
    // before it.
    if (longChannel_.holdsCrc(block)) return ChannelFormat{parameters_, block - 1}.crcBits();

    ChannelFormat format{parameters_, block};
    // An extended master takes the CRC off even when there is a closing value.
    if (master_.extendedMaster) format.closingValue = 0;
    // The long channel's data block carries data bits only, because its CRC follows in the next
    // block.
    return longChannel_.holdsData(block) ? format.dataBits() : format.deliveredBits();
}

Result LegacyBissHandle::acquireOverLink(std::span<std::uint8_t> bytes, std::uint32_t& validMask,
                                         std::uint8_t instruction, std::uint32_t* registerFlag) {
    const MasterInfo master = GetMasterInfo();
    // An extended master gets no cycle settings on this path; the instruction goes unused and
    // registerFlag keeps the caller's value.
    if (master.extendedMaster) return ftdiLink_.readRamFramesRestart(bytes, validMask, blockCount());

    const LegacyUsbLink::Cycle cycle{.clockCode = parameters_.setting(ComParam::FreqScd),
                                     .instruction = instruction,
                                     .pulseMode = parameters_.setting(ComParam::SsiWrite),
                                     .holdTime = parameters_.setting(ComParam::SsiWriteTimeout),
                                     .pulseCount = parameters_.setting(ComParam::SsiWriteDl),
                                     .masterVersion = master.masterVersion};
    const Result result = ftdiLink_.readRamFrames(bytes, validMask, blockCount(), cycle, registerFlag);
    return result == Result::Timeout ? restartAfterTimeout(*this) : result;
}

Result LegacyBissHandle::acquireByRegisters(std::span<std::uint8_t> bytes, std::uint32_t& validMask,
                                            std::uint8_t instruction, std::uint32_t* registerFlag) {
    const Wait end = runFrame(*this, instruction);
    // Expiry is tested ahead of the general failure because it requires a restart of the master.
    if (end.expired) return restartAfterTimeout(*this);
    if (failed(end.result)) return end.result;
    if (auto result = judgeStatus(*this, end.value, validMask); failed(result)) return result;

    // The frame starts at master address 0, so one index serves both the register address and the
    // buffer.
    for (std::uint32_t address = 0; address < bytes.size(); ++address) {
        if (auto result = ReadMasterRegisterFrom(address, bytes[address], {}); failed(result)) return result;
    }
    return readRegisterFlag(*this, master_.masterVersion == master_version::usb, registerFlag);
}

}  // namespace legacy
