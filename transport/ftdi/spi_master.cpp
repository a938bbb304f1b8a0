/*
 * Prepares clock, data out and data in of the SPI bus and remembers which divisor and clock idle
 * level the chip was last given. The slaves compare their own settings with these two values and
 * go through the master only when they differ. Recovery resets the chip, runs the same setup again
 * from the remembered values and then merges the former state of the remaining lines back in.
 */
#include "transport/ftdi/spi_master.h"

#include <array>
#include <limits>

namespace usb {
namespace {

constexpr std::int32_t clockLine = 0;
constexpr std::int32_t dataOutLine = 1;
constexpr std::int32_t dataInLine = 2;
constexpr std::uint8_t busLines = 1U << clockLine | 1U << dataOutLine | 1U << dataInLine;

/// The bus lines of `now` with the other lines of `before`.
std::uint8_t withOtherLines(std::uint8_t now, std::uint8_t before) {
    // With 0x03 now and 0xFA before, the bus bits give 0x03 and the others 0xF8, together 0xFB.
    return static_cast<std::uint8_t>((now & busLines) | (before & ~busLines));
}

}  // namespace

// A divisor is one less than the base clock periods in an SPI clock period: 2 MHz takes three
// periods of 6 MHz, hence divisor 2. Frequencies of zero or less never reach the division and give
// 0.
const chip::ParameterValueMap<std::uint16_t> ftdiSpiClockTable{
    {0, std::numeric_limits<std::uint16_t>::max(), FtdiMPSSE::divisorToFrequency,
     [](double hertz) { return hertz > 0 ? chip::roundedCode(mpsse::baseClock / hertz, -1) : 0; }},
};

FtdiMPSSESpiMode::FtdiMPSSESpiMode(FtdiMPSSE* device) : device_(device) {
    setUpBus();
}

void FtdiMPSSESpiMode::recover() {
    // These are copies, not references, because the setup below changes the device's own bytes.
    const FtdiMPSSE::GpioByte low = device_->lowGpio();
    const FtdiMPSSE::GpioByte high = device_->highGpio();
    device_->reset();
    setUpBus();
    restoreLines(low, high);
}

// The reset made every line an input, and a chip select that nobody drives lets a frame pass unselected.
void FtdiMPSSESpiMode::restoreLines(const FtdiMPSSE::GpioByte& low, const FtdiMPSSE::GpioByte& high) {
    FtdiMPSSE::GpioByte& lowNow = device_->lowGpio();
    FtdiMPSSE::GpioByte& highNow = device_->highGpio();
    lowNow.value = withOtherLines(lowNow.value, low.value);
    lowNow.direction = withOtherLines(lowNow.direction, low.direction);
    highNow.value = high.value;
    highNow.direction = high.direction;
    // This has to follow the restored values, which would otherwise overwrite the idle levels, and
    // precede the write, which sends both bytes together.
    for (const auto& slave : slaves_) slave->takeIdleChipSelect();
    device_->write(std::array{mpsse::setLowGpio, lowNow.value, lowNow.direction, mpsse::setHighGpio,
                              highNow.value, highNow.direction, mpsse::sendImmediate});
}

void FtdiMPSSESpiMode::setUpBus() {
    FtdiMPSSEPin clock(device_, clockLine);
    FtdiMPSSEPin dataOut(device_, dataOutLine);
    FtdiMPSSEPin dataIn(device_, dataInLine);
    clock.setOutput(true);
    dataOut.setOutput(true);
    dataIn.setOutput(false);
    // All directions are set by now, so even the first of these writes carries the right ones for
    // the three lines.
    for (FtdiMPSSEPin* pin : {&clock, &dataOut, &dataIn}) pin->set(false);

    const auto [opcode, low, high] = mpsse::divisorCommand(divisor_);
    device_->tryWrite(std::array{opcode, low, high, mpsse::loopbackOff});
    device_->purgeReceiveBuffer();
    // The loop above left the clock low; in mode 2 it gets its high idle level back here.
    idleClockFor(mode_);
}

void FtdiMPSSESpiMode::idleClockFor(std::int32_t mode) {
    FtdiMPSSEPin(device_, clockLine).drive(mode == spi::mode2);
    // Kept until the write has succeeded, so that after a failure the next setMode drives the line
    // again.
    mode_ = mode;
}

FtdiMPSSESpiModeSlave* FtdiMPSSESpiMode::createSlave(FtdiMPSSEPin* chipSelectPin) {
    // The slaves live behind pointers, so the returned one stays valid when the vector grows.
    return slaves_.emplace_back(std::make_unique<FtdiMPSSESpiModeSlave>(this, chipSelectPin)).get();
}

FtdiMPSSESpiModeSlave* FtdiMPSSESpiMode::slave(std::uint32_t index) const {
    return slaves_.at(index).get();
}

std::vector<spi::ByteSlave*> FtdiMPSSESpiMode::slaves() const {
    std::vector<spi::ByteSlave*> list;
    list.reserve(slaves_.size());
    for (const auto& slave : slaves_) list.push_back(slave.get());
    return list;
}

std::int32_t FtdiMPSSESpiMode::checkFrequency(double hertz) const {
    static_cast<void>(ftdiSpiClockTable.toRaw(hertz));
    return 0;
}

double FtdiMPSSESpiMode::nearestFrequency(double hertz) const {
    return ftdiSpiClockTable.nearest(hertz);
}

std::uint16_t FtdiMPSSESpiMode::supportedDivisor(double hertz) {
    return ftdiSpiClockTable.toSupportedRaw(hertz, "setMasterClock frequency not supported");
}

FtdiMPSSESpiMode& FtdiMPSSESpiMode::setMasterClock(double hertz) {
    const std::uint16_t divisor = supportedDivisor(hertz);
    if (divisor != divisor_) {
        // The divisor passes the queue and is remembered only once written; a failed write is
        // therefore tried again on the next call.
        device_->write(mpsse::divisorCommand(divisor));
        divisor_ = divisor;
    }
    return *this;
}

FtdiMPSSESpiMode& FtdiMPSSESpiMode::setMode(std::int32_t mode) {
    // The first slave to differ from the bus moves the clock line and the others find it done. An
    // unsupported mode already fails at the first slave, before anything has changed.
    for (const auto& slave : slaves_) slave->setMode(mode);
    return *this;
}

FtdiMPSSESpiMode& FtdiMPSSESpiMode::setChipSelectIdleLevel(std::uint8_t level) {
    for (const auto& slave : slaves_) slave->setChipSelectIdleLevel(level);
    return *this;
}

}  // namespace usb
