/*
 * Sends a frame as a queued sequence of chip select, clock command with data, and chip select back
 * to idle, then flushes it and reads the reply. Each slave keeps its mode, chip select level and
 * optional clock, while the bus state it shares with other slaves stays in the master. The divisor
 * is written past the queue, so it is brought up to date before a frame is queued.
 */
#include "transport/ftdi/spi_slave.h"

#include <utility>

#include "protocol/exceptions.h"
#include "transport/ftdi/spi_master.h"

namespace usb {
namespace {

constexpr std::size_t longestSingleFrame = 0xFFFF;

}  // namespace

FtdiMPSSESpiModeSlave::FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode* master, FtdiMPSSEPin* chipSelectPin)
    : master_(master), chipSelectPin_(chipSelectPin) {}

FtdiMPSSE& FtdiMPSSESpiModeSlave::device() const {
    return *master_->device_;
}

std::int32_t FtdiMPSSESpiModeSlave::checkFrequency(double hertz) const {
    return master_->checkFrequency(hertz);
}

double FtdiMPSSESpiModeSlave::nearestFrequency(double hertz) const {
    return master_->nearestFrequency(hertz);
}

FtdiMPSSESpiModeSlave& FtdiMPSSESpiModeSlave::setMasterClock(double hertz) {
    // An unsupported frequency fails here, but a supported one reaches the chip only with the next
    // transfer or recovery.
    ownDivisor_ = FtdiMPSSESpiMode::supportedDivisor(hertz);
    return *this;
}

std::uint16_t FtdiMPSSESpiModeSlave::divisor() const {
    // Without a clock of its own the slave follows the divisor last sent, and applyMasterClock
    // then has nothing to send.
    return ownDivisor_.value_or(master_->divisor_);
}

double FtdiMPSSESpiModeSlave::masterClock() const {
    return ftdiSpiClockTable.toPhysical(divisor());
}

void FtdiMPSSESpiModeSlave::applyMasterClock() {
    if (divisor() != master_->divisor_) master_->setMasterClock(masterClock());
}

double FtdiMPSSESpiModeSlave::frameTime(std::size_t length) const {
    // Three bytes at 6 MHz are 24 clock periods, or 4 microseconds; the chip select commands are
    // not counted.
    return mpsse::bitsPerByte * static_cast<double>(length) / masterClock();
}

FtdiMPSSESpiModeSlave& FtdiMPSSESpiModeSlave::setMode(std::int32_t mode) {
    if (mode != spi::mode0 && mode != spi::mode2) {
        throw exception::CommunicationFailed("SPI mode not supported");
    }
    mode_ = mode;
    // The clock line moves at once, not with the next frame, whose chip select would otherwise go
    // active before the clock idles correctly.
    if (mode != master_->mode_) master_->idleClockFor(mode);
    return *this;
}

std::uint8_t FtdiMPSSESpiModeSlave::clockEdgeBits() const {
    return mode_ == spi::mode0 ? mpsse::outOnFallingEdge | mpsse::inOnFallingEdge : 0;
}

FtdiMPSSESpiModeSlave& FtdiMPSSESpiModeSlave::setChipSelectIdleLevel(std::uint8_t level) {
    chipSelectIdleLevel_ = level;
    return *this;
}

bool FtdiMPSSESpiModeSlave::chipSelectLevel(bool selected) {
    selected_ = selected;
    // With idle level 1 a selected chip gets low, with idle level 0 high. The call also records
    // the selection, so use it only for a level that is going out.
    return selected != (chipSelectIdleLevel_ != 0);
}

void FtdiMPSSESpiModeSlave::takeIdleChipSelect() {
    // Only the device's copy of the line changes; the returned command is dropped and the caller
    // sends the whole byte.
    chipSelectPin_->setCommand(chipSelectLevel(false));
}

FtdiMPSSESpiModeSlave& FtdiMPSSESpiModeSlave::select() {
    chipSelectPin_->set(chipSelectLevel(true));
    return *this;
}

FtdiMPSSESpiModeSlave& FtdiMPSSESpiModeSlave::deselect() {
    chipSelectPin_->set(chipSelectLevel(false));
    return *this;
}

void FtdiMPSSESpiModeSlave::queueChipSelect(bool selected) {
    // An exchange that broke off can leave the chip selected, and this frame would pass for more of it.
    const std::uint32_t failures = device().failedExchanges();
    // The exchange stores the new count, so the extra idle level is queued once and not again when
    // this frame ends.
    if (std::exchange(failuresSeen_, failures) != failures) chipSelectPin_->setQueued(chipSelectLevel(false));
    chipSelectPin_->setQueued(chipSelectLevel(selected));
}

void FtdiMPSSESpiModeSlave::checkFrameLength(std::size_t length, std::size_t limit) {
    if (length > limit) throw exception::CommunicationFailed("SPI frame to large");
}

void FtdiMPSSESpiModeSlave::queueFrame(std::uint8_t opcode, const Frame& frame, bool toggleChipSelect) {
    // Only opcodes that clock data in owe a reply; a wrong count would shift the replies of later
    // commands.
    const auto replyLength = static_cast<std::uint32_t>((opcode & mpsse::clockIn) != 0 ? frame.size() : 0);
    if (toggleChipSelect) queueChipSelect(true);
    device().queueCommand(mpsse::clockBytesCommand(opcode, frame.size(), frame), replyLength);
    if (toggleChipSelect) queueChipSelect(false);
}

FtdiMPSSESpiModeSlave::Frame FtdiMPSSESpiModeSlave::transfer(const Frame& frame, bool toggleChipSelect) {
    applyMasterClock();
    // An empty frame still updates the clock but never touches the chip select.
    if (frame.empty()) return {};
    checkFrameLength(frame.size(), longestSingleFrame);
    queueFrame(mpsse::fullDuplex | clockEdgeBits(), frame, toggleChipSelect);
    device().flush();
    // Full duplex returns one byte for each byte sent.
    return device().readLastResponse(static_cast<std::uint32_t>(frame.size()));
}

void FtdiMPSSESpiModeSlave::recover() {
    master_->recover();
    // The master brought back the divisor it last sent, which may differ from this slave's own.
    applyMasterClock();
}

}  // namespace usb
