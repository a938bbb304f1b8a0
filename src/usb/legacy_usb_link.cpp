/*
 * Turns register reads and writes into three-byte SPI frames, each between a chip select assert
 * and release, and queues them as MPSSE commands that leave as one stream. Single register
 * accesses and the pin calls return a Result, while pulseMaLine and the transfer methods throw
 * LinkFailure, which guarded turns into UsbError. Each read frame is answered by three bytes, and
 * receiveAnswers reduces these to one value per frame.
 */
#include "src/usb/legacy_usb_link.h"

#include <algorithm>

#include "src/BISS/master_registers.h"

namespace legacy {
namespace {

constexpr std::uint8_t mpsseMode = 2;

// The low pins: 0 clock, 1 data out, 3 chip select, 4 held high; 5 to 7 are the user's.
constexpr std::uint32_t idleHighPins = 0x18;
constexpr std::uint32_t outputPins = 0x1B;
constexpr std::uint32_t userPins = 0xE0;

constexpr std::uint32_t highOutputPins = 0x0A;
constexpr std::uint32_t alternativeModePin = 0x02;

/// Opcode, address and value.
constexpr std::uint8_t frameSize = 3;

constexpr std::uint8_t releaseMode = instruction::none;
constexpr std::uint8_t holdLowMode = instruction::GETSENS1;
constexpr std::uint32_t holdTimePerWrite = 10;

// Pins outside the mask keep their state: 0x1B with a wanted 0xFF becomes 0xFB.
void replaceUserPins(std::uint32_t& pins, std::uint32_t wanted) {
    pins = (pins & ~userPins) | (wanted & userPins);
}

}  // namespace

bool LegacyUsbLink::openAdapter(const std::string& description, bool highPins) {
    if (openByDescription(description) != FtdiStatus::ok) return false;
    // Retained streams contain the pin levels they were built with, so they are dropped before the
    // levels change.
    invalidateStreams();
    // The low port is OR-ed, so user pins that are already set survive; the high port and the
    // divisor are overwritten.
    setting(Setting::PortValueL) |= idleHighPins;
    setting(Setting::PortDirL) |= outputPins;
    setting(Setting::PortValueH) = highPins ? alternativeModePin : 0;
    setting(Setting::PortDirH) = highOutputPins;
    setting(Setting::FreqH) = clockDivisorHigh_;
    setting(Setting::FreqL) = clockDivisorLow_;
    return initMpsse(mpsseMode) == FtdiStatus::ok;
}

void LegacyUsbLink::setClockDivisor(std::uint32_t high, std::uint32_t low) {
    clockDivisorHigh_ = high;
    clockDivisorLow_ = low;
}

Result LegacyUsbLink::writeMasterRegister(std::uint8_t address, std::uint8_t value) {
    beginStream();
    queueWriteFrame(address, value, Queue::general);
    return sendQueue(true, Queue::general) ? Result::Ok : Result::UsbError;
}

Result LegacyUsbLink::readMasterRegister(std::uint8_t address, std::uint8_t& value) {
    beginStream();
    queueReadFrame(address, Queue::general);
    queueByte(mpsse::sendImmediate, Queue::general);
    if (!sendQueue(true, Queue::general)) {
        // Part of the stream may have gone out; its answer must not be taken for that of the next
        // read.
        purgeReceive();
        return Result::UsbError;
    }
    // A failure throws before the assignment, so `value` then keeps its former content.
    return guarded([&] {
        value = receiveAnswers(1).front();
        return Result::Ok;
    });
}

Result LegacyUsbLink::readEndOfTransmission(bool& ended) {
    std::uint8_t status = 0;
    const auto result = readMasterRegister(reg::status, status);
    // `ended` is left alone on failure; callers have to look at the result first.
    if (!failed(result)) ended = (status & status_bit::EOT) != 0;
    return result;
}

Result LegacyUsbLink::setUserPins(std::uint32_t direction, std::uint32_t value, bool apply) {
    replaceUserPins(setting(Setting::PortValueL), value);
    replaceUserPins(setting(Setting::PortDirL), direction);

    // A retained stream would put the former levels back with its first chip select.
    invalidateStreams();
    // Without `apply` only the settings change, and the new levels go out with the next chip
    // select command.
    return apply && applyPins(true, false) != FtdiStatus::ok ? Result::UsbError : Result::Ok;
}

Result LegacyUsbLink::getUserPins(std::uint32_t& direction, std::uint32_t& value, bool refresh) {
    // Without `refresh` the stored settings are returned and the device is not accessed.
    if (refresh) {
        std::uint8_t levels = 0;
        queueByte(mpsse::readLowPins, Queue::general);
        if (!sendQueue(true, Queue::general) || readBytes({&levels, 1}) != FtdiStatus::ok) {
            return Result::UsbError;
        }
        setting(Setting::PortValueL) = levels;
    }
    value = setting(Setting::PortValueL);
    direction = setting(Setting::PortDirL);
    return Result::Ok;
}

void LegacyUsbLink::pulseMaLine(std::uint32_t pulses, std::uint8_t mode, std::uint32_t holdTime) {
    const std::uint8_t released = register0xF5Base_;
    // The bits are added, not OR-ed, so the base value must have both clear; otherwise the sum
    // would carry into other bits.
    const auto low = static_cast<std::uint8_t>(released + line_control_bit::MAFS);
    const auto high = static_cast<std::uint8_t>(low + line_control_bit::MAVS);
    const auto force = [this](std::uint8_t level) {
        queueWriteFrame(reg::lineControl, level, Queue::general);
    };

    beginStream();
    for (std::uint32_t i = 0; i < pulses; ++i) {
        force(low);
        force(high);
    }
    if (mode == holdLowMode) force(low);
    // The hold time is spent by repeating the level, one write per 10 units: 95 gives 9 writes,
    // and anything below 10 gives none.
    for (std::uint32_t i = 0; i < holdTime / holdTimePerWrite; ++i) force(mode == holdLowMode ? low : high);
    force(mode == releaseMode ? released : high);
    sendStream(Queue::general);
}

// Without an instruction, `queue` is ignored and one pass goes through the general queue. With
// one, each pass is the instruction write, then a read of every address, then a flush.
std::vector<std::uint8_t> LegacyUsbLink::transferReadFrames(std::span<const std::uint8_t> addresses,
                                                            Queue queue,
                                                            const std::optional<Instruction>& instruction) {
    const std::uint32_t passes = instruction ? instruction->repeats : 1;
    if (!instruction) {
        queue = Queue::general;
        discardQueue(queue);
    }
    // A queue that is not stale is sent as it stands: new addresses or instruction values have no
    // effect until invalidateStreams is called.
    if (isQueueStale(queue)) {
        setQueueStale(false, queue);
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
            if (instruction) {
                const auto value = pass == 0 ? instruction->firstPass : instruction->laterPasses;
                queueWriteFrame(instruction->address, value, queue);
            }
            for (const auto address : addresses) queueReadFrame(address, queue);
            queueByte(mpsse::sendImmediate, queue);
        }
    }
    sendStream(queue);
    auto answers = receiveAnswers(addresses.size() * passes);
    // Only the first pass is returned, yet the answers of every pass have to be received, or they
    // would count as left over. 20 addresses in 2 passes give 40 answers, of which 20 are kept.
    answers.resize(std::min(answers.size(), addresses.size()));
    return answers;
}

std::vector<std::uint8_t> LegacyUsbLink::transferMixedFrames(std::span<const std::uint8_t> addresses,
                                                             std::span<const std::uint8_t> readFlags,
                                                             std::span<const std::uint8_t> values) {
    std::size_t reads = 0;
    beginStream();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (readFlags[i] != 0) {
            queueReadFrame(addresses[i], Queue::general);
            ++reads;
        } else {
            // `values` is packed, and i - reads is the number of writes so far: flags 1, 0, 0 make
            // the two writes take values[0] and values[1]. `readFlags` must be as long as
            // `addresses`, and `values` must hold one entry per write.
            queueWriteFrame(addresses[i], values[i - reads], Queue::general);
        }
    }
    queueByte(mpsse::sendImmediate, Queue::general);
    sendStream(Queue::general);
    return receiveAnswers(reads);
}

// Drops what is still queued, so that commands of an operation that broke off do not go out with
// the next one.
void LegacyUsbLink::beginStream() {
    discardQueue(Queue::general);
    setQueueStale(false, Queue::general);
}

void LegacyUsbLink::queueChipSelectAssert(Queue queue) {
    // The bit is cleared in a copy only. The stored level stays as it is, which lets the release
    // send the setting unchanged.
    const auto selected = static_cast<std::uint8_t>(settingByte(Setting::PortValueL) & ~chipSelectPin);
    queueBytes({mpsse::setLowPins, selected, settingByte(Setting::PortDirL)}, queue);
}

void LegacyUsbLink::queueChipSelectRelease(Queue queue) {
    queueBytes({mpsse::setLowPins, settingByte(Setting::PortValueL), settingByte(Setting::PortDirL)}, queue);
}

void LegacyUsbLink::queueWriteFrame(std::uint8_t address, std::uint8_t value, Queue queue) {
    queueChipSelectAssert(queue);
    // MPSSE takes the length as count minus one, low byte first: 2, 0 clocks three bytes.
    queueBytes({mpsse::clockBytesOut, frameSize - 1, 0, spi_opcode::writeRegister, address, value}, queue);
    queueChipSelectRelease(queue);
}

void LegacyUsbLink::queueReadFrame(std::uint8_t address, Queue queue) {
    queueChipSelectAssert(queue);
    // The final 0 is filler that keeps the clock going while the value comes in. Bytes are
    // captured during opcode and address too, so the value is the third byte of the answer.
    queueBytes({mpsse::clockBytesOutAndIn, frameSize - 1, 0, spi_opcode::readRegister, address, 0}, queue);
    queueChipSelectRelease(queue);
}

void LegacyUsbLink::sendStream(Queue queue) {
    if (!sendQueue(queue == Queue::general, queue)) throw LinkFailure{};
}

std::vector<std::uint8_t> LegacyUsbLink::receiveAnswers(std::size_t frames) {
    std::vector<std::uint8_t> bytes(frames * frameSize);
    // With no frames nothing is read, but the check for left-over bytes still runs.
    if (!bytes.empty() && readBytes(bytes) != FtdiStatus::ok) throw LinkFailure{};

    // Bytes left over mean that what was read belongs, in part, to an earlier stream.
    std::uint32_t leftOver = 0;
    if (getQueueStatus(leftOver) == FtdiStatus::ok && leftOver != 0) {
        purgeReceive();
        throw LinkFailure{};
    }

    // Compacts in place: frame 0 takes byte 2, frame 1 byte 5. The source is always ahead of the
    // target, so no value is overwritten before it is read.
    for (std::size_t i = 0; i < frames; ++i) bytes[i] = bytes[(i + 1) * frameSize - 1];
    bytes.resize(frames);
    return bytes;
}

}  // namespace legacy
