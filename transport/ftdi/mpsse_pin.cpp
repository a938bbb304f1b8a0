/*
 * Turns the level and direction of a single line into the three-byte MPSSE command that sets a
 * whole GPIO byte. The pin changes its own bit in the device's copy of that byte, and the command
 * carries the other seven bits along unchanged. A changed direction stays in that copy until the
 * next set command for the same byte takes it to the chip.
 */
#include "transport/ftdi/mpsse_pin.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace usb {
namespace {

constexpr std::int32_t linesPerByte = 8;
constexpr std::int32_t lastLine = 12;

}  // namespace

FtdiMPSSEPin::FtdiMPSSEPin(FtdiMPSSE* device, std::int32_t pinNumber)
    : device_(device), pinNumber_(pinNumber) {
    if (pinNumber < 0 || pinNumber > lastLine) throw std::invalid_argument("Invalid pinNr");
}

// An immediate write overtakes commands that still wait in the queue, so a level that has to
// follow them must be queued too.
void FtdiMPSSEPin::write(bool level, bool queued) {
    FtdiMPSSE::Bytes command = setCommand(level);
    if (queued) {
        device_->queueCommand(std::move(command), 0);
    } else {
        command.push_back(mpsse::sendImmediate);
        device_->write(command);
    }
}

void FtdiMPSSEPin::drive(bool level) {
    // The direction goes first because the set command carries it; the other way round the chip
    // would still get the old one.
    setOutput(true);
    set(level);
}

FtdiMPSSE::Bytes FtdiMPSSEPin::setCommand(bool level) {
    auto& low = device_->lowGpio();
    auto& high = device_->highGpio();
    FtdiMPSSE::Bytes command(setCommandLength);
    appendSetCommand(command.data(), setCommandLength, level, low.value, high.value, low.direction,
                     high.direction);
    return command;
}

std::uint32_t FtdiMPSSEPin::appendSetCommand(std::uint8_t* buffer, std::uint32_t capacity, bool level,
                                             std::uint8_t& lowValue, std::uint8_t& highValue,
                                             const std::uint8_t& lowDirection,
                                             const std::uint8_t& highDirection) {
    setBitOf(inHighByte() ? highValue : lowValue, level);
    const auto command = inHighByte() ? std::array{mpsse::setHighGpio, highValue, highDirection}
                                      : std::array{mpsse::setLowGpio, lowValue, lowDirection};
    // A buffer shorter than three bytes gets a cut command, yet the new level is already in the
    // caller's byte.
    const std::uint32_t length = std::min(capacity, setCommandLength);
    std::copy_n(command.begin(), length, buffer);
    return length;
}

void FtdiMPSSEPin::setOutput(bool output) {
    setBitOf(gpioByte().direction, output);
}

bool FtdiMPSSEPin::isOutput() const {
    return bitOf(gpioByte().direction);
}

bool FtdiMPSSEPin::read() {
    device_->readGpio();
    return lastReadLevel();
}

bool FtdiMPSSEPin::lastReadLevel() const {
    return bitOf(gpioByte().lastRead);
}

bool FtdiMPSSEPin::inHighByte() const {
    return pinNumber_ >= linesPerByte;
}

FtdiMPSSE::GpioByte& FtdiMPSSEPin::gpioByte() const {
    return inHighByte() ? device_->highGpio() : device_->lowGpio();
}

bool FtdiMPSSEPin::bitOf(std::uint8_t byte) const {
    return ((byte >> (pinNumber_ % linesPerByte)) & 1) != 0;
}

void FtdiMPSSEPin::setBitOf(std::uint8_t& byte, bool value) const {
    const int mask = 1 << (pinNumber_ % linesPerByte);
    byte = static_cast<std::uint8_t>(value ? byte | mask : byte & ~mask);
}

}  // namespace usb
