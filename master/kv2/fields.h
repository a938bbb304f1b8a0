#pragma once

// What the source files of the KV2 driver share.

#include <cstdint>
#include <limits>

#include "master/kv2/parameter_map.h"
#include "protocol/data_channel.h"
#include "protocol/exceptions.h"
#include "protocol/multi_cycle_data.h"
#include "protocol/register_map.h"

namespace biss::master::kv2 {

using Field = Kv2ParameterMap;

/// The values of INSTR.
enum Instruction : std::uint8_t {
    frameWithCdm1 = 1,
    frameWithCdm0 = 2,
    frameWithInvertedCds = 3,
    wholeExchange = 4
};

/// Fails with exception::CommunicationFailed for a CDM that follows the CDS, which the master cannot send.
Instruction instructionFor(CdmChoice cdm);

inline constexpr double fastestFrameRate = std::numeric_limits<double>::infinity();
inline constexpr std::uint32_t standardWaitMs = 100;
inline constexpr std::uint32_t registersPerSlot = 8;
inline constexpr std::uint32_t bitsPerSlot = 64;

/// The register of a field that has only one.
constexpr std::uint8_t addressOf(const Field::Record& field) {
    return field.areas().front().address;
}

/// A one-bit field in the value of its register.
constexpr bool isSet(const Field::Record& bit, std::uint8_t registerValue) {
    return (registerValue >> bit.areas().front().startBit & 1) != 0;
}

inline bool isSet(const Field::Record& bit, const chip::RegisterMap& image) {
    return isSet(bit, image.valueOrZero(addressOf(bit)));
}

inline constexpr std::uint8_t statusRegister = addressOf(Field::EOT);

/// Fails with exception::CommunicationFailed when the status shows a sequence, delay or data error.
inline void requireGoodFrames(std::uint8_t status) {
    if (!isSet(Field::nAGSERR, status) || !isSet(Field::nDELAYERR, status) ||
        !isSet(Field::nSCDERR, status)) {
        throw exception::CommunicationFailed();
    }
}

/// A polynomial below 2 has no CRC bits, so neither the master nor the software has a CRC to check.
inline bool hasCrc(const DataChannel& channel) {
    return channel.crcPolynomial >= 2;
}

constexpr std::uint32_t bytesFor(std::uint32_t bits) {
    return (bits + 7) / 8;
}

}  // namespace biss::master::kv2
