#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "transport/ftdi/mpsse_device.h"
#include "transport/ftdi/mpsse_pin.h"
#include "transport/ftdi/spi.h"

namespace usb {

class FtdiMPSSESpiMode;

/// One chip on the SPI bus of an MPSSE device, with its own clock, mode and chip select.
class FtdiMPSSESpiModeSlave : public spi::ByteSlave {
public:
    /// Slaves are made by FtdiMPSSESpiMode::createSlave.
    FtdiMPSSESpiModeSlave(FtdiMPSSESpiMode* master, FtdiMPSSEPin* chipSelectPin);

    // Settings and single frames: spi_slave.cpp

    std::int32_t checkFrequency(double hertz) const override;
    double nearestFrequency(double hertz) const override;

    /// The clock reaches the chip with the next transfer.
    FtdiMPSSESpiModeSlave& setMasterClock(double hertz) override;
    double masterClock() const override;
    void applyMasterClock();

    /// Modes 0 and 2 are supported.
    FtdiMPSSESpiModeSlave& setMode(std::int32_t mode) override;
    std::uint8_t clockEdgeBits() const;

    FtdiMPSSESpiModeSlave& setChipSelectIdleLevel(std::uint8_t level) override;
    std::uint8_t chipSelectIdleLevel() const override { return chipSelectIdleLevel_; }
    FtdiMPSSESpiModeSlave& select() override;
    FtdiMPSSESpiModeSlave& deselect() override;
    bool isSelected() const override { return selected_; }
    FtdiMPSSEPin* chipSelectPin() const override { return chipSelectPin_; }

    Frame transfer(const Frame& frame, bool toggleChipSelect) override;
    void recover();

    // Many frames in one flush, with pauses clocked out by the chip: spi_slave_sequences.cpp
    // A call that is refused has queued nothing.

    Frames transferSequenceAtRate(const Frames& frames, double rate) override;
    void writeSequence(const Frames& frames) override;
    void writeSequenceAtRate(const Frames& frames, double rate) override;
    Frames transferSequencesWithPause(const Frames& firstFrames, double pause, const Frames& secondFrames);

    /// Returns the number of transfers carried out; one without any buffer is skipped.
    std::int32_t transferDescriptors(const spi::Transfer* transfers, std::int32_t count);

    /// Writes the commands of a pause, `idleClocksLength` bytes, and returns that number.
    std::uint32_t appendIdleClocks(std::uint8_t* buffer, std::uint32_t capacity, double seconds) const;
    std::uint32_t idleClocksLength(double seconds) const;

    // Long runs in one write, while a thread reads the replies: spi_slave_streams.cpp
    // Unusable links are refused with std::invalid_argument; a later failure resets the device.

    bool transferRepeated(spi::TransferLink* first, std::uint32_t count) override;
    bool transferChain(spi::TransferLink* first) override;

private:
    friend class FtdiMPSSESpiMode;
    using Bytes = mpsse::Bytes;

    /// The time that the chip needs for a frame's two chip-select commands, in seconds.
    static constexpr double chipSelectTime = 0.000006;

    static void checkFrameLength(std::size_t length, std::size_t limit = mpsse::maxClockedBytes);
    static void checkFrameLengths(const Frames& frames);
    static void checkLink(const spi::TransferLink* link);
    static std::uint32_t countLinks(const spi::TransferLink* first);

    FtdiMPSSE& device() const;
    std::uint16_t divisor() const;
    double frameTime(std::size_t length) const;

    /// Notes the new state and returns the level of the line for it.
    bool chipSelectLevel(bool selected);
    /// Puts the idle level into the device's copy of the lines, for the master to send.
    void takeIdleChipSelect();
    void queueChipSelect(bool selected);
    void queueFrame(std::uint8_t opcode, const Frame& frame, bool toggleChipSelect);

    void queueFramesAtRate(std::uint8_t opcode, const Frames& frames, double rate,
                           std::uint8_t pauseEdgeBits);
    void queueIdleClocks(std::uint8_t edgeBits, std::uint32_t periods);
    void queueDescriptor(const spi::Transfer& transfer);
    std::uint32_t idlePeriods(double seconds) const;
    Frames readReplies(const Frames& frames);

    FtdiMPSSE::ClockedPause pauseAfter(const spi::TransferLink& link) const;
    double buildChain(const spi::TransferLink* first);
    void appendFrame(Bytes& stream, const spi::TransferData& frame);
    void appendPause(Bytes& stream, const FtdiMPSSE::ClockedPause& pause) const;
    std::uint32_t exchangeStream(Bytes& stream, Bytes& replies, double expectedSeconds);
    void handOutReply(const spi::TransferLink& link, const Bytes& replies, std::size_t& offset);

    template <typename Failure>
    [[noreturn]] void recoverAndThrow(const Failure& failure);

    FtdiMPSSESpiMode* master_;
    std::optional<std::uint16_t> ownDivisor_;  ///< Without one, the slave runs at the master's clock.
    FtdiMPSSEPin* chipSelectPin_;
    bool selected_ = false;
    std::uint32_t failuresSeen_ = 0;  ///< The device's `failedExchanges` when the last frame was queued.
    std::uint8_t chipSelectIdleLevel_ = 0;
    std::int32_t mode_ = spi::mode0;

    std::mutex chainMutex_;
    Bytes streamBuffer_;
    Bytes receiveBuffer_;
};

}  // namespace usb
