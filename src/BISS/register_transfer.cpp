/*
 * Moves bytes between the caller's buffers and the master's register buffer, which starts at
 * reg::registerData and takes one address per byte. These steps neither start nor await a
 * transfer; the caller orders them around it.
 */
#include "src/BISS/register_transfer.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace legacy {

std::uint32_t bytesTransferred(LegacyBissHandle& handle, std::size_t requested, std::uint8_t field) {
    std::uint32_t status = 0;
    if (failed(handle.ReadMasterRegister(reg::registerStatus, status))) return 0;
    // The cap keeps the result usable as a length for the caller's buffer: 5 reported with 3
    // requested gives 3.
    return std::min(status & field, static_cast<std::uint32_t>(requested));
}

Result fetchRegisterData(LegacyBissHandle& handle, std::span<std::uint32_t> data, std::uint32_t& count) {
    if (data.empty()) return Result::Ok;

    std::vector<std::uint8_t> addresses(data.size());
    std::iota(addresses.begin(), addresses.end(), reg::registerData);
    std::vector<std::uint8_t> bytes(data.size());

    InterfaceType type{};
    handle.GetInterface(type);
    Result result = Result::Ok;
    // A USB adapter reads the whole list in one call; other interfaces take one access per byte
    // and stop at the first failure.
    if (isUsbAdapter(type)) {
        result = handle.ReadUsbRegisterValues(addresses, bytes);
    } else {
        for (std::size_t index = 0; index < bytes.size() && !failed(result); ++index) {
            result = handle.ReadMasterRegisterFrom(addresses[index], bytes[index], {});
        }
    }
    if (failed(result)) return result;

    // Copied only after every read has succeeded, so a failure leaves data and count unchanged.
    std::ranges::copy(bytes, data.begin());
    count = static_cast<std::uint32_t>(data.size());
    return Result::Ok;
}

Result loadRegisterData(LegacyBissHandle& handle, std::span<const std::uint32_t> data) {
    std::uint32_t address = reg::registerData;
    for (const std::uint32_t word : data) {
        if (auto result = handle.WriteMasterRegister(address++, word); failed(result)) return result;
    }
    return Result::Ok;
}

}  // namespace legacy
