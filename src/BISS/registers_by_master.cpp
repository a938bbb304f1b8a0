/*
 * Transfers slave registers through the master's register buffer, cutting longer requests into
 * parts that fit. For each part a ChunkTransfer describes the transfer in the master's registers,
 * starts it with one instruction, waits for its end and judges it by status_. Data is loaded
 * before a write starts and fetched after a read has ended. Some failures still report a byte
 * count, which tells the caller how far the transfer got.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"
#include "src/BISS/register_transfer.h"

namespace legacy {
namespace {

constexpr int startAttempts = 2;

/// One transfer that fits into the master's register buffer.
class ChunkTransfer {
public:
    // The size must be at least 1, as countByte stores size - 1; inChunks hands out no empty
    // parts. Slave numbers wrap around at slaveIdCount.
    ChunkTransfer(LegacyBissHandle& handle, std::uint32_t slave, std::uint32_t address, std::size_t size)
        : handle_(handle), slave_(slave % slaveIdCount), address_(address), size_(size) {
        handle.GetInterface(type_);
    }

    Result read(std::span<std::uint32_t> data, std::uint32_t& count) {
        if (auto result = isUsbAdapter(type_) ? runUsbRead() : runRead(); failed(result)) return result;
        if (!isSet(status_, status_bit::noRegisterError)) {
            writeInstruction(handle_, instruction::init);
            // With nWDERR clear, the bytes moved before the failure are kept: of 8 requested with
            // 3 reported, data gets the first 3 and count becomes 3. Otherwise count is left
            // alone.
            if (!isSet(status_, status_bit::nWDERR)) {
                const auto moved = bytesTransferred(handle_, size_, register_status_bit::shortByteCount);
                fetchRegisterData(handle_, data.first(moved), count);
            }
            return Result::RegError;
        }

        if (auto result = fetchRegisterData(handle_, data, count); failed(result)) return result;
        resetCount();
        return Result::Ok;
    }

    Result write(std::span<const std::uint32_t> data, std::uint32_t& count) {
        if (auto result = describe(true, controlByte(0, slave_), 0); failed(result)) return result;
        if (auto result = loadRegisterData(handle_, data); failed(result)) return result;
        if (auto result = startWrite(); failed(result)) return result;
        // For a single byte the count register already holds 0 (1 - 1), so a timeout needs no
        // reset.
        if (auto result = awaitEnd(size_ > 1); failed(result)) return result;
        if (!isSet(status_, status_bit::noRegisterError)) {
            if (!isSet(status_, status_bit::nWDERR)) count = bytesTransferred(handle_, size_);
            return Result::RegError;
        }

        resetCount();
        count = static_cast<std::uint32_t>(size_);
        return Result::Ok;
    }

private:
    std::uint8_t readControl() const {
        return controlByte(0, slave_, handle_.parameters().setting(ComParam::EnMo) & 1);
    }

    Result runUsbRead() {
        const std::array<RegisterPair, 4> description{{{reg::registerCount, countByte(size_)},
                                                       {reg::registerAddress, addressByte(address_, false)},
                                                       {reg::controlCommunication, readControl()},
                                                       {reg::channelSelect, firstPhysicalChannel}}};
        // The full description goes to the master before the start, since the instruction acts on
        // what these registers hold.
        if (auto result = handle_.WriteUsbRegisterValues(description); failed(result)) return result;

        const std::array<RegisterPair, 1> start{{{reg::instruction, instruction::registerAccess}}};
        std::array<std::uint8_t, 1> reported{};
        // Writing the instruction also brings back status_, which read() examines; this path has
        // no wait of its own.
        return handle_.WriteUsbRegisters(start, reported, status_);
    }

    Result runRead() {
        if (auto result = describe(false, readControl(), firstPhysicalChannel); failed(result)) return result;
        if (auto result = writeInstruction(handle_, instruction::registerAccess); failed(result)) {
            return result;
        }

        const Wait taken = awaitInstruction(handle_);
        // Tests expired and not the result, because a failed access can give Timeout too and must
        // not restart the line.
        if (taken.expired) return restartAfterTimeout(handle_);
        return failed(taken.result) ? taken.result : awaitEnd(true);
    }

    Result describe(bool write, std::uint8_t control, std::uint8_t channels) {
        const Result counted = handle_.WriteMasterRegister(reg::registerCount, countByte(size_));
        if (failed(counted)) return counted;
        // A transmission still under way is stopped before the address, control and channel
        // registers change under it.
        if (auto result = stopTransmission(handle_); failed(result)) return result;
        return writeRegisters(handle_, {{reg::registerAddress, addressByte(address_, write)},
                                        {reg::controlCommunication, control},
                                        {reg::channelSelect, channels}});
    }

    // A strobed port can lose a write, so there the instruction counts only once it has been seen.
    Result startWrite() {
        const bool mustBeSeen =
            type_ == InterfaceType::parallelStrobedA || type_ == InterfaceType::parallelStrobedB;
        for (int attempt = 0; attempt < startAttempts; ++attempt) {
            Result result = writeInstruction(handle_, instruction::registerAccess);
            std::uint32_t pending = 0;
            if (!failed(result)) result = handle_.ReadMasterRegister(reg::instruction, pending);
            if (failed(result)) return result;

            // Something still pending shows that the instruction arrived, so what remains is to
            // wait until the master has taken it.
            if (pending != instruction::none) return awaitInstruction(handle_).result;
            if (!mustBeSeen) return Result::Ok;
        }
        return Result::CommFailed;
    }

    Result awaitEnd(bool resetCountOnTimeout) {
        const Wait end = awaitEndOfTransmission(handle_);
        if (end.expired) {
            // The results of these writes are dropped, as the caller gets Timeout in any case.
            writeInstruction(handle_, instruction::BREAK);
            if (resetCountOnTimeout) handle_.WriteMasterRegister(reg::registerCount, 0);
        }
        return failed(end.result) ? end.result : handle_.ReadMasterRegisterFrom(reg::status, status_, {});
    }

    void resetCount() {
        if (size_ > 1) handle_.WriteMasterRegister(reg::registerCount, 0);
    }

    LegacyBissHandle& handle_;
    InterfaceType type_{};
    std::uint32_t slave_;
    std::uint32_t address_;
    std::size_t size_;
    // Filled by runUsbRead or awaitEnd; until then it is 0 and says nothing about the transfer.
    std::uint8_t status_ = 0;
};

Result writeMasked(LegacyBissHandle& handle, std::uint32_t slave, std::uint32_t address, std::uint32_t value,
                   std::uint8_t mask, std::uint32_t& count) {
    std::array<std::uint32_t, 1> merged{};
    std::uint32_t read = 0;
    if (auto result = handle.ReadRegistersByMaster(slave, address, merged, read); failed(result)) {
        return result;
    }

    // Bits in the mask come from value, the rest from the slave: 0xA5 with value 0x3C and mask
    // 0x0F gives 0xA0 | 0x0C = 0xAC. Read and write are two separate transfers, so a change the
    // slave makes to the other bits in between is overwritten.
    merged[0] = (merged[0] & ~std::uint32_t{mask}) | (value & mask);
    return ChunkTransfer{handle, slave, address, 1}.write(merged, count);
}

}  // namespace

Result LegacyBissHandle::ReadRegistersByMaster(std::uint32_t slave, std::uint32_t address,
                                               std::span<std::uint32_t> data, std::uint32_t& count) {
    // With room for 64 bytes, 100 bytes from address 0 become 64 at address 0 and 36 at address
    // 64.
    return inChunks(master_.maxRegisterBytes, address, data, count, [&](auto first, auto part, auto& moved) {
        return ChunkTransfer{*this, slave, first, part.size()}.read(part, moved);
    });
}

Result LegacyBissHandle::WriteRegistersByMaster(std::uint32_t slave, std::uint32_t address,
                                                std::span<const std::uint32_t> data, std::uint32_t& count,
                                                std::uint8_t mask) {
    return inChunks(master_.maxRegisterBytes, address, data, count, [&](auto first, auto part, auto& moved) {
        // The mask applies to parts of one byte; longer parts are written whole.
        if (part.size() == 1 && mask != allBits) {
            return writeMasked(*this, slave, first, part[0], mask, moved);
        }
        return ChunkTransfer{*this, slave, first, part.size()}.write(part, moved);
    });
}

}  // namespace legacy
