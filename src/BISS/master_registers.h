#pragma once

#include <array>
#include <cstdint>

#include "src/BISS/bits.h"

namespace legacy {

inline constexpr std::uint32_t channelCount = 8;
inline constexpr std::uint32_t masterRegisterCount = 256;

/// The master's SCD memory starts at address 0: one block per data channel, least significant byte first.
inline constexpr std::uint32_t bytesPerBlock = 8;
inline constexpr std::uint32_t bitsPerBlock = 64;

inline constexpr std::uint32_t allSlavesValidMask = 0xFF;

/// One word per master register address.
using MasterRegisterWords = std::array<std::uint32_t, masterRegisterCount>;

/// The addresses of the master's registers.
namespace reg {

inline constexpr std::uint8_t registerData = 0x80;

inline constexpr std::uint8_t firstChannelConfig = 0xC0;
inline constexpr std::uint8_t registersPerChannel = 4;

constexpr std::uint8_t channelLength(std::uint32_t channel) {
    return static_cast<std::uint8_t>(firstChannelConfig + registersPerChannel * channel);
}
constexpr std::uint8_t channelCrc(std::uint32_t channel) {
    return static_cast<std::uint8_t>(channelLength(channel) + 1);
}
constexpr std::uint8_t channelConversion(std::uint32_t channel) {
    return static_cast<std::uint8_t>(channelLength(channel) + 2);
}
constexpr std::uint8_t channelReserved(std::uint32_t channel) {
    return static_cast<std::uint8_t>(channelLength(channel) + 3);
}

inline constexpr std::uint8_t registerAddress = 0xE2;
inline constexpr std::uint8_t registerCount = 0xE3;
inline constexpr std::uint8_t channelSelect = 0xE4;
inline constexpr std::uint8_t controlCommunication = 0xE5;
inline constexpr std::uint8_t frequency = 0xE6;
inline constexpr std::uint8_t frequencyAgs = 0xE8;
inline constexpr std::uint8_t moControl = 0xE9;
inline constexpr std::uint8_t revision = 0xEA;
inline constexpr std::uint8_t version = 0xEB;
inline constexpr std::uint8_t slaveLocation = 0xEC;
inline constexpr std::uint8_t protocolLow = 0xED;
inline constexpr std::uint8_t protocolHigh = 0xEE;
inline constexpr std::uint8_t status = 0xF0;
inline constexpr std::uint8_t slavesValidLow = 0xF1;
inline constexpr std::uint8_t slavesValidHigh = 0xF2;
inline constexpr std::uint8_t registerStatus = 0xF3;
inline constexpr std::uint8_t instruction = 0xF4;
inline constexpr std::uint8_t lineControl = 0xF5;
inline constexpr std::uint8_t lineStatus = 0xF8;

}  // namespace reg

/// The fields of the registers that configure the frame.
namespace field {

/// reg::channelLength holds the number of bits less 1, and above it the bit that enables the channel.
inline constexpr std::uint32_t lengthMask = 0x3F;
inline constexpr std::uint32_t channelEnabled = 0x40;

constexpr std::uint32_t lengthCode(std::uint32_t bits) {
    return channelEnabled + bits - 1;
}

/// reg::channelCrc holds the polynomial without its lowest term.
inline constexpr std::uint32_t polynomialMask = 0x7F;

/// The top bit of a channel register; what it switches depends on the register and the master.
inline constexpr std::uint32_t channelOption = 0x80;

/// reg::frequency holds FreqScd, and above it FreqReg.
inline constexpr std::uint32_t freqScdMask = 0x1F;
inline constexpr std::uint32_t freqRegMask = 0x07;
inline constexpr std::uint32_t freqRegShift = 5;

/// reg::protocolLow and reg::protocolHigh hold two bits for each of four channels.
inline constexpr std::uint32_t protocolBits = 2;
inline constexpr std::uint32_t channelsPerProtocolRegister = 4;
inline constexpr std::uint32_t protocolBissC = 0x01;
inline constexpr std::uint32_t protocolSsi = 0x02;

}  // namespace field

/// The bits of reg::status. The error bits are active low.
namespace status_bit {

inline constexpr std::uint8_t EOT = 0x01;
inline constexpr std::uint8_t cycleFinished = 0x02;
inline constexpr std::uint8_t registerEnd = 0x04;
inline constexpr std::uint8_t noRegisterError = 0x08;
inline constexpr std::uint8_t nSENSERR = 0x10;
inline constexpr std::uint8_t noDelayError = 0x20;
inline constexpr std::uint8_t nWDERR = 0x40;
inline constexpr std::uint8_t noError = 0x80;

inline constexpr std::uint8_t allGood = noRegisterError | nSENSERR | noDelayError | nWDERR;

}  // namespace status_bit

constexpr bool isGoodStatus(std::uint32_t status) {
    return (status & status_bit::allGood) == status_bit::allGood;
}

/// The bits of reg::registerStatus.
namespace register_status_bit {

inline constexpr std::uint8_t byteCount = 0x3F;
inline constexpr std::uint8_t shortByteCount = 0x1F;  ///< The part that counts after a plain register read.
inline constexpr std::uint8_t REG = 0x40;

}  // namespace register_status_bit

/// The bits of reg::controlCommunication. A command has its own fields where the slave id is.
namespace control_bit {

inline constexpr std::uint8_t holdCdm = 0x01;
inline constexpr std::uint8_t addressed = 0x08;
inline constexpr std::uint8_t bissC = 0x40;
inline constexpr std::uint8_t CTS = 0x80;

inline constexpr int enableMoShift = 1;
inline constexpr int slaveIdShift = 3;
inline constexpr int commandShift = 4;

inline constexpr std::uint8_t registerAccess = CTS | bissC;

}  // namespace control_bit

/// The value of reg::channelSelect.
inline constexpr std::uint8_t firstPhysicalChannel = 0x01;

/// The bits of reg::lineStatus.
namespace line_status_bit {

inline constexpr std::uint8_t dataLine = 0x01;
inline constexpr std::uint8_t CDS = 0x02;

}  // namespace line_status_bit

/// The bits of reg::instruction, which reads 0 once the master has done the work.
namespace instruction {

inline constexpr std::uint8_t none = 0x00;
inline constexpr std::uint8_t AGS = 0x01;
inline constexpr std::uint8_t GETSENS1 = 0x02;
inline constexpr std::uint8_t GETSENS0 = 0x04;
inline constexpr std::uint8_t registerAccess = 0x08;
inline constexpr std::uint8_t init = 0x10;
inline constexpr std::uint8_t SWRAMBANK = 0x20;
inline constexpr std::uint8_t UCREADSENS = 0x40;
inline constexpr std::uint8_t BREAK = 0x80;

/// The frame with a control bit 0 that opens a data byte.
inline constexpr std::uint8_t dataStart = GETSENS1 | GETSENS0;

/// The master runs the frames of a whole control frame by itself.
inline constexpr std::uint8_t controlTransfer = registerAccess | AGS;

}  // namespace instruction

/// The bits of reg::lineControl.
namespace line_control_bit {

inline constexpr std::uint8_t CLKENI = 0x01;
inline constexpr std::uint8_t MAFS = 0x10;
inline constexpr std::uint8_t MAVS = 0x20;

}  // namespace line_control_bit

/// The first byte of a frame on the master's serial interface.
namespace spi_opcode {

inline constexpr std::uint8_t writeRegister = 0x02;
inline constexpr std::uint8_t readRegister = 0x03;
inline constexpr std::uint8_t readStatus = 0x05;
inline constexpr std::uint8_t writeInstruction = 0x07;

}  // namespace spi_opcode

/// The values of reg::version that the library knows.
namespace master_version {

inline constexpr std::uint32_t sixChannel = 0x48;
inline constexpr std::uint32_t usb = 0x52;
inline constexpr std::uint32_t threeChannel = 0x83;
inline constexpr std::uint32_t eightChannel = 0x84;
inline constexpr std::uint32_t extended = 0xC0;
inline constexpr std::uint32_t extendedSecond = 0xC2;

}  // namespace master_version

/// One bit per channel, from the odd bits of reg::slavesValidLow and reg::slavesValidHigh.
constexpr std::uint32_t validMaskOf(std::uint32_t slavesValidLow, std::uint32_t slavesValidHigh) {
    const std::uint32_t flags = (slavesValidHigh & 0xFF) << 8 | (slavesValidLow & 0xFF);
    std::uint32_t mask = 0;
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) {
        mask |= (flags >> (2 * channel + 1) & 1) << channel;
    }
    return mask;
}

/// What the identification found out about the connected master.
struct MasterInfo {
    std::uint32_t maxDataChannels = 0;  ///< 0 while the master is not identified.
    std::uint32_t maxRegisterBytes = 0;
    std::uint32_t masterVersion = 0;
    std::uint32_t masterRevision = 0;
    bool extendedMaster = false;

    bool firstGeneration() const {
        return masterVersion == master_version::threeChannel && masterRevision == 0;
    }
};

}  // namespace legacy
