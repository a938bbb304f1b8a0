#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "src/BISS/legacy_biss_handle.h"

// What the slave register transfers that the master carries out have in common.
namespace legacy {

/// The size of the largest register buffer, which ends where the channel configuration begins.
inline constexpr std::uint32_t maxTransferBytes = reg::firstChannelConfig - reg::registerData;

constexpr bool fitsOneTransfer(std::size_t count) {
    return count > 0 && count <= maxTransferBytes;
}

/// The value of reg::registerAddress. An address above 0x7F must not turn a read into a write.
constexpr std::uint8_t addressByte(std::uint32_t address, bool write) {
    constexpr std::uint8_t writeFlag = 0x80;
    return static_cast<std::uint8_t>((address & ~writeFlag) | (write ? writeFlag : 0));
}

/// The value of reg::registerCount.
constexpr std::uint8_t countByte(std::size_t count) {
    return static_cast<std::uint8_t>(count - 1);
}

/// The value of reg::controlCommunication.
constexpr std::uint8_t controlByte(std::uint8_t mode, std::uint32_t slave, std::uint32_t enableMo = 0) {
    return static_cast<std::uint8_t>(mode | slave << control_bit::slaveIdShift |
                                     enableMo << control_bit::enableMoShift);
}

/// What the master's status says about a transfer that has ended.
constexpr Result transferResult(std::uint32_t status) {
    constexpr std::uint32_t inTime = status_bit::noDelayError | status_bit::nWDERR;
    if (isGoodStatus(status)) return Result::Ok;
    if ((status & status_bit::noRegisterError) != 0) return Result::CommFailed;
    return (status & inTime) == inTime ? Result::RegCommFailed : Result::RegError;
}

/// How many of the `requested` bytes the master moved before a transfer failed.
std::uint32_t bytesTransferred(LegacyBissHandle& handle, std::size_t requested,
                               std::uint8_t field = register_status_bit::byteCount);

/// Fills `data` from the master's register buffer and sets `count` to its size.
Result fetchRegisterData(LegacyBissHandle& handle, std::span<std::uint32_t> data, std::uint32_t& count);

Result loadRegisterData(LegacyBissHandle& handle, std::span<const std::uint32_t> data);

/// Calls `transfer(address, part, count)` for one part of `data` after the other, up to the first failure.
template <typename Word, typename Transfer>
Result inChunks(std::uint32_t chunkSize, std::uint32_t address, std::span<Word> data, std::uint32_t& count,
                Transfer transfer) {
    count = 0;
    // Only a master that never answered has no register buffer.
    if (chunkSize == 0) return Result::MasterCommFailed;

    while (count < data.size()) {
        const auto part = data.subspan(count, std::min<std::size_t>(chunkSize, data.size() - count));
        std::uint32_t moved = 0;
        const Result result = transfer(address + count, part, moved);
        count += moved;
        if (failed(result)) return result;
    }
    return Result::Ok;
}

}  // namespace legacy
