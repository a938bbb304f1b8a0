#pragma once

#include <bit>
#include <cstdint>

#include "src/BISS/master_registers.h"

namespace legacy {

/// The number that an enumerator stands for.
template <typename Id>
constexpr std::uint32_t numberOf(Id id) {
    return static_cast<std::uint32_t>(id);
}

enum class InterfaceType : std::uint32_t {
    none = 0,
    parallelStrobedA = 1,
    parallelStrobedB = 2,
    parallelSerial = 3,
    kv1u = 4,
    kv2u = 5,
    kv3u = 6,
    kv1uAlternative = 7,
    card = 8,
};

constexpr bool isParallelPort(InterfaceType type) {
    return type >= InterfaceType::parallelStrobedA && type <= InterfaceType::parallelSerial;
}
constexpr bool isKv1u(InterfaceType type) {
    return type == InterfaceType::kv1u || type == InterfaceType::kv1uAlternative;
}
constexpr bool isUsbAdapter(InterfaceType type) {
    return type == InterfaceType::kv2u || type == InterfaceType::kv3u;
}

/// The communication parameters. The configuration file stores them in this order.
enum class BISS_ComParamEnum : std::uint32_t {
    MasterVersion = 0,
    MasterRevision = 1,
    Protocol = 2,
    Clkeni = 3,
    FreqScd = 4,
    FreqReg = 5,
    FreqAgs = 6,
    SlaveId = 7,
    RegisterAdr = 8,
    Wnr = 9,
    RegisterValue = 10,
    SsiWrite = 11,
    SsiWriteTimeout = 12,
    MaxSlaveCnt = 13,
    MaxRegCnt = 14,
    EnMo = 15,
    FreqAgsReg = 16,
    EdsStartBank = 17,
    DisableTimeout = 18,
    EnableTTL = 19,
    ScdChannelCnt = 20,
    SsiWriteDl = 21,
    SlaveLoc = 22,
    KeepFramesRunning = 23,
};
using ComParam = BISS_ComParamEnum;
inline constexpr std::uint32_t comParamCount = 24;

/// The values of ComParam::Protocol.
namespace line_protocol {

inline constexpr std::uint32_t bissC = 0;
inline constexpr std::uint32_t bissB = 1;
inline constexpr std::uint32_t ssi = 2;

}  // namespace line_protocol

/// The frame parameters of one data channel. The configuration file stores them in this order.
enum class BISS_FrameParamEnum : std::uint32_t {
    ScdLength = 0,
    ScdCrcPoly = 1,
    ScdCrcInvert = 2,
    ScdContentCnt = 3,
    SensorMode = 4,
    SensorSetting = 5,
    IdUsed = 6,
    Crcs = 7,
    EnGray = 8,
    GrayMsb = 9,
    GrayLsb = 10,
    CrcClosingValue = 11,
};
using FrameParam = BISS_FrameParamEnum;
inline constexpr std::uint32_t frameParamCount = 12;

constexpr bool isFrameParam(std::uint32_t channel, FrameParam id) {
    return channel < channelCount && numberOf(id) < frameParamCount;
}

/// Frame parameters, labels and contents exist twice. Every value but `detected` means the active table.
enum class Table : std::int32_t { active = 0, detected = 1 };
inline constexpr std::uint32_t tableCount = 2;

constexpr std::uint32_t indexOf(Table table) {
    return table == Table::detected ? 1 : 0;
}

/// The number of CRC bits, ceil(log2(polynomial)) - 1, of a polynomial given with its top bit; 0 for none.
constexpr std::int32_t crcWidth(std::uint32_t polynomial) {
    return polynomial == 0 ? 0 : static_cast<std::int32_t>(std::bit_width(polynomial - 1)) - 1;
}

}  // namespace legacy
