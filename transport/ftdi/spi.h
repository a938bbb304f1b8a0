#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "transport/ftdi/gpio.h"

namespace spi {

/// The mode in which the clock idles low, and the one in which it idles high.
inline constexpr std::int32_t mode0 = 0;
inline constexpr std::int32_t mode2 = 2;

/// The frame rate that leaves no pause between frames.
inline constexpr double backToBack = -1.0;

/// One frame of a package: full duplex, write-only without `rxData`, read-only without `txData`.
struct Transfer {
    const std::uint8_t* txData = nullptr;
    std::uint8_t* rxData = nullptr;
    std::uint32_t length = 0;
    std::int32_t bitsPerWord = 8;
    bool chipSelect = true;
    std::uint8_t txWordSize = 1;
    std::uint8_t rxWordSize = 1;
    double speed = 0;       ///< In hertz; the MPSSE slave keeps its own clock.
    double pauseAfter = 0;  ///< Seconds of idle clocks after the frame.
};

/// The two buffers of one full-duplex frame of 1 to 65536 bytes.
struct TransferData {
    const std::uint8_t* txData = nullptr;
    std::uint8_t* rxData = nullptr;
    std::uint32_t length = 0;
};

/// One link of a list of frames; it may point back to repeat frames.
struct TransferLink {
    TransferData* transfer = nullptr;
    TransferLink* next = nullptr;
    double pauseAfter = 0;  ///< Seconds from the start of this frame to the start of the next.
};

/// One chip on an SPI bus, through which frames are sent to it.
template <typename Word, unsigned bitsPerWord, bool msbFirst>
class Slave {
public:
    using Frame = std::vector<Word>;
    using Frames = std::vector<Frame>;

    virtual std::int32_t checkFrequency(double hertz) const = 0;
    virtual double nearestFrequency(double hertz) const = 0;
    virtual Slave& setMasterClock(double hertz) = 0;
    virtual double masterClock() const = 0;
    virtual Slave& setMode(std::int32_t mode) = 0;
    virtual Slave& setChipSelectIdleLevel(std::uint8_t level) = 0;
    virtual std::uint8_t chipSelectIdleLevel() const = 0;
    virtual Slave& select() = 0;
    virtual Slave& deselect() = 0;
    virtual bool isSelected() const = 0;

    /// Sends one frame and returns what came back meanwhile.
    virtual Frame transfer(const Frame& frame, bool toggleChipSelect) = 0;

    /// Sends each frame under its own chip select, `rate` frames a second, and returns their replies.
    virtual Frames transferSequenceAtRate(const Frames& frames, double rate) {
        if (rate == 0) throw std::invalid_argument("Wrong SPI transfers frequency, " + std::to_string(rate));
        Frames replies;
        for (const Frame& frame : frames) replies.push_back(transfer(frame, true));
        return replies;
    }

    virtual void writeSequence(const Frames& frames) = 0;
    virtual void writeSequenceAtRate(const Frames& frames, double rate) = 0;
    virtual gpio::OutputPin* chipSelectPin() const = 0;

    /// Sends `count` frames of one length, following the links. False when there is no first frame.
    virtual bool transferRepeated(TransferLink* first, std::uint32_t count) = 0;

    /// Sends all frames of a chain with their pauses. False when there is no first frame.
    virtual bool transferChain(TransferLink* first) = 0;

    virtual ~Slave() = default;
};

/// An SPI bus: its clock and its slaves.
template <typename Word, unsigned bitsPerWord, bool msbFirst>
class Master {
public:
    using SlaveType = Slave<Word, bitsPerWord, msbFirst>;

    virtual SlaveType* slave(std::uint32_t index) const = 0;
    virtual std::int32_t checkFrequency(double hertz) const = 0;
    virtual double nearestFrequency(double hertz) const = 0;
    virtual Master& setMasterClock(double hertz) = 0;
    virtual Master& setMode(std::int32_t mode) = 0;
    virtual Master& setChipSelectIdleLevel(std::uint8_t level) = 0;
    virtual std::vector<SlaveType*> slaves() const = 0;

    virtual ~Master() = default;
};

using ByteSlave = Slave<std::uint8_t, 8, true>;
using ByteMaster = Master<std::uint8_t, 8, true>;

}  // namespace spi
