#include "src/legacy_parallel_port.h"

#include "src/BISS/master_registers.h"

namespace legacy {
namespace {

// The control bytes allow for the lines that the port inverts.

constexpr std::uint8_t dataToInput = 0x20;
constexpr std::uint8_t releasedLines = 0xFF;

namespace strobed_a {

constexpr std::uint8_t idle = 0x06;
constexpr std::uint8_t addressStrobe = 0x04;
constexpr std::uint8_t writeStrobe = 0x07;
constexpr std::uint8_t readStrobe = dataToInput | 0x02;

}  // namespace strobed_a

namespace strobed_b {

constexpr std::uint8_t idle = 0x03;
constexpr std::uint8_t addressStrobe = 0x01;
constexpr std::uint8_t writeStrobe = 0x02;
constexpr std::uint8_t readIdle = dataToInput | 0x07;
constexpr std::uint8_t readStrobe = dataToInput | 0x06;

}  // namespace strobed_b

namespace serial {

constexpr std::uint8_t clock = 0x01;
constexpr std::uint8_t zeroBit = 0x02;
constexpr std::uint8_t deselected = 0x04;
constexpr std::uint8_t idle = deselected | zeroBit | clock;

}  // namespace serial

constexpr std::uint8_t endOfTransmissionLine = 0x20;
constexpr std::uint8_t invertedAnswerLine = 0x80;

}  // namespace

LegacyParallelPort::LegacyParallelPort(std::uint32_t portBase)
    : portBase_(portBase),
      driver_(platform::SharedLibrary::load(platform::portDriverFileName())),
      writePort_(driver_.function<WritePort>("DlPortWritePortUchar")),
      readPort_(driver_.function<ReadPort>("DlPortReadPortUchar")) {}

void LegacyParallelPort::writeRegisterStrobedA(std::uint8_t address, std::uint8_t value) {
    using namespace strobed_a;
    strobeAddress(address, idle, addressStrobe);
    control({idle});
    write(Port::data, value);
    control({writeStrobe, idle});
}

std::uint8_t LegacyParallelPort::readRegisterStrobedA(std::uint8_t address) {
    using namespace strobed_a;
    strobeAddress(address, idle, addressStrobe);
    write(Port::data, releasedLines);
    control({readStrobe});
    const auto value = read(Port::data);
    control({idle});
    return value;
}

void LegacyParallelPort::writeRegisterStrobedB(std::uint8_t address, std::uint8_t value) {
    using namespace strobed_b;
    strobeAddress(address, idle, addressStrobe);
    write(Port::data, value);
    control({writeStrobe, idle});
}

std::uint8_t LegacyParallelPort::readRegisterStrobedB(std::uint8_t address) {
    using namespace strobed_b;
    strobeAddress(address, idle, addressStrobe);
    write(Port::data, releasedLines);
    control({readIdle, readStrobe});
    const auto value = read(Port::data);
    control({readIdle, idle});
    return value;
}

void LegacyParallelPort::writeRegisterSerial(std::uint8_t address, std::uint8_t value) {
    control({serial::idle});
    if (address == reg::instruction) {
        shiftOut(spi_opcode::writeInstruction, 0);
    } else {
        shiftOut(spi_opcode::writeRegister, 0);
        shiftOut(address, 0);
    }
    shiftOut(value, 0);
    control({serial::idle});
}

std::uint8_t LegacyParallelPort::readRegisterSerial(std::uint8_t address) {
    control({dataToInput | serial::idle});
    if (address == reg::status) {
        shiftOut(spi_opcode::readStatus, dataToInput);
    } else {
        shiftOut(spi_opcode::readRegister, dataToInput);
        shiftOut(address, dataToInput);
    }
    std::uint8_t value = 0;
    for (int bit = 7; bit >= 0; --bit) {
        control({dataToInput | serial::clock, dataToInput});
        if ((read(Port::status) & invertedAnswerLine) == 0) value |= 1 << bit;
    }
    control({dataToInput | serial::idle, dataToInput | serial::deselected | serial::zeroBit});
    return value;
}

bool LegacyParallelPort::statusLine() {
    return (read(Port::status) & endOfTransmissionLine) != 0;
}

// Without the driver's functions the port behaves like one with nothing connected.
void LegacyParallelPort::write(Port port, std::uint8_t value) {
    if (writePort_ != nullptr) writePort_(portBase_ + static_cast<std::uint32_t>(port), value);
}

std::uint8_t LegacyParallelPort::read(Port port) {
    return readPort_ != nullptr ? readPort_(portBase_ + static_cast<std::uint32_t>(port)) : releasedLines;
}

void LegacyParallelPort::control(std::initializer_list<std::uint8_t> values) {
    for (const auto value : values) write(Port::control, value);
}

void LegacyParallelPort::strobeAddress(std::uint8_t address, std::uint8_t idle, std::uint8_t strobe) {
    control({idle});
    write(Port::data, address);
    control({strobe, idle});
}

void LegacyParallelPort::shiftOut(std::uint8_t byte, std::uint8_t direction) {
    for (int bit = 7; bit >= 0; --bit) {
        const std::uint8_t level = (byte >> bit & 1) != 0 ? direction : direction | serial::zeroBit;
        control({static_cast<std::uint8_t>(level | serial::clock), level});
    }
}

}  // namespace legacy
