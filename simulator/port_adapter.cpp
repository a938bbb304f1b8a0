/*
 * Translates a driver's port accesses into register accesses on the master. In the strobed
 * protocols the data port only latches a byte, and a change of the control port makes it an
 * address or a register value; in the serial protocol the control port clocks an SpiLink bit by
 * bit. Both work by comparing the new control value with the previous one in control_.
 */
#include "simulator/port_adapter.h"

namespace sim {
namespace {

constexpr std::uint32_t dataOffset = 0;
constexpr std::uint32_t statusOffset = 1;
constexpr std::uint32_t controlOffset = 2;

constexpr std::uint8_t undriven = 0xFF;

// The status register.
constexpr std::uint8_t endOfTransmissionLine = 0x20;
constexpr std::uint8_t invertedSerialAnswer = 0x80;

// The control register in the serial protocol.
constexpr std::uint8_t serialClock = 0x01;
constexpr std::uint8_t invertedSerialData = 0x02;
constexpr std::uint8_t serialIdle = 0x04;

/// The values of the control register in a strobed protocol. A strobe acts when it returns to idle.
struct Strobes {
    std::uint8_t idle;
    std::uint8_t address;
    std::uint8_t write;
    // Not a strobe: the data port shows the register for as long as control holds this value.
    std::uint8_t read;
};

// On port A, 0x04 followed by 0x06 latches the address, and 0x07 followed by 0x06 writes the data.
Strobes strobesOf(AdapterKind kind) {
    return kind == AdapterKind::portA ? Strobes{0x06, 0x04, 0x07, 0x22} : Strobes{0x03, 0x01, 0x02, 0x26};
}

}  // namespace

PortAdapter::PortAdapter(AdapterKind kind) : Adapter(kind) {}

void PortAdapter::powerUp() {
    spi_.select(false);
    address_ = 0;
    serialAnswer_ = false;
}

void PortAdapter::writePort(std::uint32_t port, std::uint8_t value) {
    if (port == base + dataOffset) data_ = value;
    if (port != base + controlOffset) return;
    if (kind() == AdapterKind::portSerial) {
        clockSerial(value);
    } else {
        strobe(value);
    }
    // Stored last, because strobe and clockSerial need the old value to see the change.
    control_ = value;
}

std::uint8_t PortAdapter::readPort(std::uint32_t port) {
    if (port == base + dataOffset) return readData();
    if (port == base + statusOffset) return readStatus();
    return undriven;
}

void PortAdapter::strobe(std::uint8_t control) {
    const Strobes strobes = strobesOf(kind());
    if (control != strobes.idle) return;
    if (control_ == strobes.address) address_ = data_;
    // The address stays latched, so further writes to the same register need no new address
    // strobe.
    if (control_ == strobes.write) master().writeRegister(address_, data_);
}

void PortAdapter::clockSerial(std::uint8_t control) {
    spi_.select((control & serialIdle) == 0);
    // True only when the clock bit goes from 1 to 0. The answer bit then stays readable in the
    // status port until the next falling edge.
    const bool fallingEdge = (control_ & ~control & serialClock) != 0;
    if (fallingEdge) serialAnswer_ = spi_.clock((control & invertedSerialData) == 0);
}

std::uint8_t PortAdapter::readData() {
    // The serial kind must be ruled out first, since strobesOf would give it the values of the
    // other strobed kind.
    if (kind() == AdapterKind::portSerial || control_ != strobesOf(kind()).read) return undriven;
    return address_ == reg::status ? pollStatus() : master().readRegister(address_);
}

std::uint8_t PortAdapter::readStatus() {
    std::uint8_t status = undriven;
    // Starts from all lines high and pulls down single ones: a master still busy gives 0xDF, and a
    // serial answer of 1 on top of that 0x5F.
    if ((master().status() & reg::endOfTransmission) == 0) status &= ~endOfTransmissionLine;
    if (serialAnswer_) status &= ~invertedSerialAnswer;
    return status;
}

}  // namespace sim
