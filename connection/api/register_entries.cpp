/*
 * Moves register values between the caller and slaves, the master and the handle's EDS image. For
 * slave registers `count` goes both ways: the wanted number on entry, the number transferred on
 * return. The entries for a single EDS parameter or register work on the image in the handle,
 * while `BISS_ReadEdsParams` and `BISS_WriteEdsParams` take a slave.
 */
#include <algorithm>
#include <utility>

#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;

namespace {

// Only the low 16 bits of the address count: 0x10005 selects the same register as 0x0005.
biss::eds::EDSBankRegisterAddress edsAddress(std::uint32_t linear) {
    return biss::eds::EDSBankRegisterAddress::fromLinear(static_cast<std::uint16_t>(linear));
}

}  // namespace

BISS_ErrorEnum BISS_WriteSlaveRegister(int handle, std::uint32_t mode, std::uint32_t slave,
                                       std::uint32_t address, std::uint32_t* count, const int* values) {
    return onHandle(handle, [&](BissHandle& biss) {
        // The values are copied before `count` is zeroed, since it states their number. After that
        // a failing write leaves 0 there.
        const auto bytes = lowBytes(values, *required(count));
        if (bytes.empty()) throw rivo::InvalidNumberOfBytes();
        *count = 0;
        *count = biss.WriteSlaveRegister(mode, slave, address, bytes);
        // A partial write fails but keeps its number: 3 of 5 bytes give `RegError` with a count of
        // 3.
        if (*count != bytes.size()) throw rivo::RegError();
    });
}

BISS_ErrorEnum BISS_ReadSlaveRegister(int handle, std::uint32_t mode, std::uint32_t slave,
                                      std::uint32_t address, std::uint32_t* count, int* values) {
    return onHandle(handle, [&](BissHandle& biss) {
        // Takes the request and leaves 0 in its place, which stands if a later step fails.
        const std::uint32_t requested = std::exchange(*required(count), 0);
        // Checked before the transfer, so a null array fails without a read, unless 0 bytes are
        // requested.
        const auto array = callerArray(values, requested);
        const auto bytes = biss.ReadSlaveRegister(mode, slave, address, requested);
        // The master says how many bytes it has read; the caller has room for no more than it asked for.
        *count = std::min(static_cast<std::uint32_t>(bytes.size()), requested);
        std::copy_n(bytes.begin(), *count, array.begin());
        // Compares what arrived, not what was copied: 10 bytes for a request of 8 fill the array
        // and still fail. With fewer, the caller keeps those that came.
        if (bytes.size() != requested) throw rivo::RegError();
    });
}

BISS_ErrorEnum BISS_SendCommand(int handle, std::uint32_t selection, std::uint32_t command) {
    return onHandle(handle, [&](BissHandle& biss) { biss.SendCommand(selection, command); });
}

BISS_ErrorEnum BISS_WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value) {
    return onHandle(handle, [&](BissHandle& biss) { biss.WriteMasterRegister(address, value); });
}

BISS_ErrorEnum BISS_ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    // The master is read before a null `value` is noticed, because the right side is evaluated
    // first.
    return onHandle(handle, [&](BissHandle& biss) { *required(value) = biss.ReadMasterRegister(address); });
}

BISS_ErrorEnum BISS_GetMasterRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    // Not a stored value: this reads from the master too.
    return BISS_ReadMasterRegister(handle, address, value);
}

BISS_ErrorEnum BISS_SetEdsParam(int handle, std::uint32_t id, std::uint32_t value) {
    return onHandle(handle, [&](BissHandle& biss) { biss.edsImage().setParameter(id, value); });
}

BISS_ErrorEnum BISS_GetEdsParam(int handle, std::uint32_t id, std::uint32_t* value) {
    return onHandle(handle, [&](BissHandle& biss) {
        *required(value) = static_cast<std::uint32_t>(biss.edsImage().parameter(id));
    });
}

BISS_ErrorEnum BISS_SetEdsRegister(int handle, std::uint32_t address, std::uint32_t value) {
    return onHandle(handle, [&](BissHandle& biss) {
        // Only the low byte of the value is written.
        biss.edsImage().writeRegister(edsAddress(address), static_cast<std::uint8_t>(value));
    });
}

BISS_ErrorEnum BISS_GetEdsRegister(int handle, std::uint32_t address, std::uint32_t* value) {
    return onHandle(handle, [&](BissHandle& biss) {
        *required(value) = biss.edsImage().readRegister(edsAddress(address));
    });
}

BISS_ErrorEnum BISS_ReadEdsParams(int handle, std::uint32_t slave) {
    return onHandle(handle, [&](BissHandle& biss) { biss.ReadEdsParams(slave); });
}

BISS_ErrorEnum BISS_WriteEdsParams(int handle, std::uint32_t slave) {
    return onHandle(handle, [&](BissHandle& biss) { biss.WriteEdsParams(slave); });
}
