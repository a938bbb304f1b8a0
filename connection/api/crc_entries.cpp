/*
 * Calculates a CRC over bytes that the caller passes as one integer each. The plain entry is the
 * extended one with start value 0. The handle has to be open, but nothing of its state enters the
 * result.
 */
#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"
#include "protocol/crc.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;

namespace {

constexpr std::uint32_t bitsPerByte = 8;

/// The low bytes of the values as one string, with the first at the top.
BitVector messageOf(std::span<const std::uint32_t> values) {
    // Keeps the bit count within 32 bits: at most 536,870,911 values pass.
    if (values.size() > UINT32_MAX / bitsPerByte) throw std::length_error("CRC message too long");

    auto position = static_cast<std::uint32_t>(values.size()) * bitsPerByte;
    BitVector message{position};
    for (const std::uint32_t value : values) {
        // Positions descend from the top: for 0x12, 0x34 the first byte goes to bit 8 and the
        // second to bit 0, giving 0x1234.
        position -= bitsPerByte;
        message.setBits(position, value, bitsPerByte);
    }
    return message;
}

}  // namespace

BISS_ErrorEnum BISS_CalculateCRC(int handle, std::uint32_t polynomial, const std::uint32_t* data,
                                 std::uint32_t count, std::uint32_t* crc) {
    return BISS_CalculateCRC_Ex(handle, polynomial, 0, data, count, crc);
}

BISS_ErrorEnum BISS_CalculateCRC_Ex(int handle, std::uint32_t polynomial, std::uint32_t startValue,
                                    const std::uint32_t* data, std::uint32_t count, std::uint32_t* crc) {
    return onHandle(handle, [&](BissHandle&) {
        if (biss::crcWidth(polynomial) == 0) throw rivo::InvalidParameter("CRC length <= 0");
        const BitVector message = messageOf(callerArray(data, count));
        *required(crc) = biss::calculateCrc(polynomial, message, static_cast<std::uint16_t>(startValue), 0);
    });
}
