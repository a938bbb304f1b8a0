/*
 * Lays out the register map as addresses and bit masks: data slots from 0x00, access data from
 * 0x80, channel settings from 0xC0, and the request, status and instruction registers above them.
 */
#pragma once

#include <cstdint>

/// The registers that both generations of the master share, and their bits.
namespace sim::reg {

constexpr std::uint8_t slotSize = 8;  ///< Registers per data channel, from 0x00 upward.
// The longest access, 64 bytes, ends at 0xBF, just below the channel settings.
constexpr std::uint8_t registerData = 0x80;
constexpr std::uint8_t channelSettings = 0xC0;
// Slot 7 has its settings at 0xDC to 0xDF.
constexpr std::uint8_t channelSettingsSize = 4;
constexpr std::uint8_t slaveAddress = 0xE2;
// Holds the number of bytes less one.
constexpr std::uint8_t byteCount = 0xE3;
constexpr std::uint8_t accessControl = 0xE5;
constexpr std::uint8_t revision = 0xEA;
constexpr std::uint8_t version = 0xEB;
constexpr std::uint8_t protocol = 0xED;
constexpr std::uint8_t status = 0xF0;
constexpr std::uint8_t validLow = 0xF1;
constexpr std::uint8_t validHigh = 0xF2;
constexpr std::uint8_t accessStatus = 0xF3;
constexpr std::uint8_t instruction = 0xF4;
constexpr std::uint8_t clockForce = 0xF5;
constexpr std::uint8_t lineLevels = 0xF8;

// The first register of a channel's settings.
constexpr std::uint8_t channelEnabled = 0x40;
// Holds the number of data bits less one: 0x4C is an enabled channel of 13 bits.
constexpr std::uint8_t channelLength = 0x3F;

// slaveAddress
constexpr std::uint8_t writeAccess = 0x80;

// accessControl
constexpr std::uint8_t registerNotCommand = 0x80;
constexpr std::uint8_t bissCAccess = 0x40;
// The same bit is the lowest one of the slave id in a register access, so registerNotCommand has
// to be looked at first.
constexpr std::uint8_t checkAnswer = 0x08;
constexpr int slaveIdShift = 3;
constexpr int commandShift = 4;

// protocol
constexpr std::uint8_t selectBissC = 0x01;
// Wins over selectBissC: 0x03 is SSI, 0x01 BiSS C and 0x00 BiSS B.
constexpr std::uint8_t selectSsi = 0x02;

// status; the errors are active low
constexpr std::uint8_t anyError = 0x80;
// A KV1 reports an unanswered frame with this bit, a KV2 with delayError.
constexpr std::uint8_t watchdogError = 0x40;
constexpr std::uint8_t delayError = 0x20;
constexpr std::uint8_t dataError = 0x10;
constexpr std::uint8_t registerError = 0x08;
constexpr std::uint8_t registerEnd = 0x04;
constexpr std::uint8_t endOfTransmission = 0x01;

// accessStatus
constexpr std::uint8_t controlIdle = 0x80;
constexpr std::uint8_t accessCds = 0x40;

// instruction
constexpr std::uint8_t breakOff = 0x80;
constexpr std::uint8_t holdBank = 0x40;
constexpr std::uint8_t initialize = 0x10;
constexpr std::uint8_t registerAccess = 0x08;
constexpr std::uint8_t frameWithCdm0 = 0x04;
constexpr std::uint8_t frameWithCdm1 = 0x02;
// On a KV2 this bit also starts a command when registerNotCommand is clear.
constexpr std::uint8_t automaticFrames = 0x01;

// clockForce
constexpr std::uint8_t forcedLevel = 0x20;
constexpr std::uint8_t forced = 0x10;

// lineLevels
constexpr std::uint8_t lineCds = 0x02;
constexpr std::uint8_t lineSl = 0x01;

}  // namespace sim::reg
