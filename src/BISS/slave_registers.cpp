/*
 * Reads and writes the registers of a slave. The public entries check the arguments and let the
 * mode choose between access by the master and control communication. The latter uses requests to
 * a USB adapter, the master's register engine or frames built bit by bit, depending on interface,
 * master and SSI settings. The first two move the data in chunks, and the engine serves both
 * directions through runExtendedTransfer. Its failures also reset controlFrame_, which frame
 * acquisition shares.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/master_steps.h"
#include "src/BISS/register_transfer.h"

namespace legacy {
namespace {

constexpr std::uint32_t addressLimit = 0x100;

// The order decides which error wins: slave 8 with address 0x100 gives InvalidParameter, not
// InvalidAddress.
Result checkAccess(RegisterMode mode, std::uint32_t slave, std::uint32_t address, std::size_t count) {
    if (slave >= slaveIdCount) return Result::InvalidParameter;
    if (address >= addressLimit) return Result::InvalidAddress;
    if (count == 0) return Result::InvalidNumberOfBytes;
    // The enumeration can hold any number that a caller casts to it, so the mode is compared with
    // both known values.
    const bool known = mode == RegisterMode::controlCommunication || mode == RegisterMode::byMaster;
    return known ? Result::Ok : Result::InvalidParameter;
}

// An extended master qualifies on any interface, the eight-channel version only behind a KV1U.
bool hasRegisterEngine(InterfaceType type, const MasterInfo& master) {
    return (isKv1u(type) && master.masterVersion == master_version::eightChannel) ||
           master.masterVersion == master_version::extended;
}

// These outcomes can leave part of the data moved, so a read still collects what has arrived.
bool movesData(Result result) {
    return result == Result::Ok || result == Result::RegError || result == Result::RegCommFailed;
}

}  // namespace

Result LegacyBissHandle::ReadSlaveRegister(RegisterMode mode, std::uint32_t slave, std::uint32_t address,
                                           std::span<std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    if (auto result = checkAccess(mode, slave, address, data.size()); failed(result)) return result;
    return mode == RegisterMode::byMaster ? ReadRegistersByMaster(slave, address, data, count)
                                          : ReadRegistersCdm(slave, address, data, count);
}

Result LegacyBissHandle::WriteSlaveRegister(RegisterMode mode, std::uint32_t slave, std::uint32_t address,
                                            std::span<const std::uint32_t> data, std::uint32_t& count,
                                            std::uint8_t mask) {
    count = 0;
    if (auto result = checkAccess(mode, slave, address, data.size()); failed(result)) return result;
    // The mask reaches only the access by the master; control communication takes no mask.
    return mode == RegisterMode::byMaster ? WriteRegistersByMaster(slave, address, data, count, mask)
                                          : WriteRegistersCdm(slave, address, data, count);
}

Result LegacyBissHandle::ReadRegistersCdm(std::uint32_t slave, std::uint32_t address,
                                          std::span<std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    // SSI is refused before any hardware is touched.
    if (parameters_.setting(ComParam::Protocol) == line_protocol::ssi) return Result::CommFailed;

    // The adapter is tested first, so it handles its own transfers even when its master has a
    // register engine.
    if (isUsbAdapter(interfaceType_)) {
        return inChunks(maxTransferBytes, address, data, count, [&](auto first, auto part, auto& moved) {
            return ReadUsbSlaveRegisters(slave, first, part, moved);
        });
    }
    if (hasRegisterEngine(interfaceType_, master_)) {
        return inChunks(master_.maxRegisterBytes, address, data, count,
                        [&](auto first, auto part, auto& moved) {
                            return ReadRegistersExtended(slave, first, part, moved);
                        });
    }
    return readBitByBit(slave, address, data, count);
}

Result LegacyBissHandle::WriteRegistersCdm(std::uint32_t slave, std::uint32_t address,
                                           std::span<const std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    // An SSI write goes bit by bit on every interface, because neither adapter requests nor the
    // engine are used for it.
    const bool ssiWrite = parameters_.setting(ComParam::SsiWrite) != 0;

    if (!ssiWrite && isUsbAdapter(interfaceType_)) {
        return inChunks(maxTransferBytes, address, data, count, [&](auto first, auto part, auto& moved) {
            return WriteUsbSlaveRegisters(slave, first, part, moved);
        });
    }
    if (!ssiWrite && hasRegisterEngine(interfaceType_, master_)) {
        return inChunks(master_.maxRegisterBytes, address, data, count,
                        [&](auto first, auto part, auto& moved) {
                            return WriteRegistersExtended(slave, first, part, moved);
                        });
    }
    return writeBitByBit(slave, address, data, count);
}

// Works in two stages: the transfer brings the bytes into the master, then they are fetched from
// there. If 8 are requested and the transfer stops after 5 with RegError, the first 5 are fetched
// and RegError is still returned. If the wait for the end expired, moved is still 0 and the
// fetched span is empty. An error while fetching outranks the outcome of the transfer.
Result LegacyBissHandle::ReadRegistersExtended(std::uint32_t slave, std::uint32_t address,
                                               std::span<std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    std::uint32_t moved = 0;
    const Result outcome = runExtendedTransfer(slave, address, data.size(), {}, moved);
    if (!movesData(outcome)) return outcome;

    const Result fetched = fetchRegisterData(*this, data.first(moved), count);
    return failed(fetched) ? fetched : outcome;
}

Result LegacyBissHandle::WriteRegistersExtended(std::uint32_t slave, std::uint32_t address,
                                                std::span<const std::uint32_t> data, std::uint32_t& count) {
    count = 0;
    return runExtendedTransfer(slave, address, data.size(), data, count);
}

// An empty `written` makes this a read, and its size then comes from the separate argument; a
// write passes its data for both.
Result LegacyBissHandle::runExtendedTransfer(std::uint32_t slave, std::uint32_t address, std::size_t size,
                                             std::span<const std::uint32_t> written, std::uint32_t& count) {
    if (!fitsOneTransfer(size)) return Result::InvalidNumberOfBytes;

    const std::uint32_t frameRate = parameters_.setting(ComParam::FreqAgsReg);
    if (auto result = WriteMasterRegister(reg::frequencyAgs, frameRate); failed(result)) return result;
    // The data to write must be in the master before the instruction below starts the transfer.
    if (auto result = loadRegisterData(*this, written); failed(result)) return result;
    // The instruction stands last, so that address, count, channel and slave are set when the
    // master begins.
    const Result started =
        writeRegisters(*this, {{reg::registerAddress, addressByte(address, !written.empty())},
                               {reg::registerCount, countByte(size)},
                               {reg::channelSelect, firstPhysicalChannel},
                               {reg::controlCommunication, controlByte(control_bit::registerAccess, slave)},
                               {reg::instruction, instruction::controlTransfer}});
    if (failed(started)) return started;

    std::uint32_t status = 0;
    if (auto result = awaitExtendedTransfer(status); failed(result)) return result;
    // Used after every finished transfer and once more after a failed one; an extended master
    // needs no such instruction.
    const auto stopFrames = [this] {
        if (!master_.extendedMaster) writeInstruction(*this, instruction::none);
    };
    stopFrames();

    const Result result = transferResult(status);
    // Success means that all bytes moved; after a failure the master is asked how far it got.
    count = failed(result) ? bytesTransferred(*this, size) : static_cast<std::uint32_t>(size);
    if (failed(result)) {
        // Without this, ReadSCD would find the control frame still running and try to continue it.
        controlFrame_.abandon();
        stopFrames();
    }
    return result;
}

// The two waits fail differently. If the instruction is never taken, the master is restarted and
// status stays as the caller set it. If the register access does not end in time, the result is
// RegError, which the reading caller treats as a partial transfer.
Result LegacyBissHandle::awaitExtendedTransfer(std::uint32_t& status) {
    const Wait taken = awaitInstruction(*this, standardWaitTicks, instruction::AGS);
    if (failed(taken.result)) {
        controlFrame_.abandon();
        return taken.expired ? restartAfterTimeout(*this) : taken.result;
    }

    const Wait end = awaitBit(*this, reg::status, status_bit::registerEnd);
    status = end.value;
    if (failed(end.result)) controlFrame_.abandon();
    return end.expired ? Result::RegError : end.result;
}

}  // namespace legacy
