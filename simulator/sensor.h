#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "simulator/bits.h"
#include "simulator/control_slave.h"
#include "simulator/slave_registers.h"

namespace sim {

enum class Protocol { bissC, bissB, ssi };

/// As a number of frames: until further notice.
constexpr int always = std::numeric_limits<int>::max();

/// A BiSS slave with a freely set frame.
class Sensor {
public:
    explicit Sensor(std::vector<Channel> channels = {{13, 0x43}}, Protocol protocol = Protocol::bissC);
    virtual ~Sensor() = default;
    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    void setChannels(std::vector<Channel> channels);
    void setProtocol(Protocol protocol) { protocol_ = protocol; }
    virtual Protocol protocol() { return protocol_; }

    /// Sets a channel's data word, of which the frame carries the lowest bits.
    void moveTo(std::uint64_t position, std::size_t channel = 0) { values_.at(channel) = position; }
    std::uint64_t position(std::size_t channel = 0) const { return values_.at(channel); }
    /// Keeps every channel at this data word from frame to frame, as a sensor that does not move.
    void standStill(std::uint64_t position);
    /// Frames that the sensor has answered, those of control communication included.
    std::uint32_t frameCount() const { return frameCount_; }

    /// Sends a channel with a wrong CRC in the next `frames` frames.
    void corruptCrc(int frames = always, std::size_t channel = 0) { crcFault_ = {channel, frames}; }
    /// Inverts one bit in the next `frames` frames; bit 0 is the first data bit that the sensor sends.
    void flipBit(std::size_t bit, int frames = always) { bitFault_ = {bit, frames}; }

    SlaveRegisters registers;
    ControlSlave control{registers};

    /// Added to every channel's data word after each frame.
    std::uint64_t stepPerFrame = 0;
    /// Runs before each frame, to move the sensor or start a fault at a chosen `frameCount`.
    std::function<void(Sensor&)> beforeFrame;
    /// A sensor that is not present drops out of the chain; those behind it take the lower ids. It keeps its
    /// registers, and takes nothing of the frames that it misses.
    bool present = true;
    /// Takes the sensor off the line from the `frames`th frame from now on, 1 being the next; 0 is never.
    /// Setting `present` puts it back.
    void leaveLineAfter(int frames) { framesOnLine_ = frames; }
    bool answersBissBAccess = true;
    /// In SSI or BiSS B, answers BiSS C frames as a BiSS C slave would, control communication included.
    bool answersOutsideBissC = false;
    /// As `answersOutsideBissC`, and under SSI and BiSS B frames too: while an access waits for its answer,
    /// the sensor sends a BiSS C frame whatever the master clocks.
    bool answersUnderAnyFrames = false;

    // What the line calls.

    /// False while the sensor leaves its output high, whatever the clock does.
    virtual bool drivesOutput() const { return true; }
    /// The protocol of the frame that the sensor sends while the master clocks `clocked`.
    Protocol answersAs(Protocol clocked);
    void startFrame();
    void shiftOut(BitStream& stream, Protocol sent);
    void endFrame(int id, bool cdm);
    /// BiSS-B register access, a byte at a time; nothing or false when the sensor refuses the address.
    std::optional<std::uint8_t> readByBissB(int address);
    bool writeByBissB(int address, std::uint8_t value);

protected:
    /// Appends what follows the start and CDS bits of a frame in the protocol `sent`.
    virtual void appendData(BitStream& stream, Protocol sent);
    virtual void registerWritten(std::uint8_t /*address*/) {}

    void appendChannel(BitStream& stream, const Channel& format, std::uint64_t data, std::size_t index = 0);

private:
    struct Fault {
        std::size_t where = 0;
        int framesLeft = 0;

        /// Whether the fault shows in this frame, which uses one of its frames up.
        bool strikes();
    };

    std::vector<Channel> channels_;
    std::vector<std::uint64_t> values_;
    Protocol protocol_;
    std::uint32_t frameCount_ = 0;
    int framesOnLine_ = 0;
    Fault crcFault_;
    Fault bitFault_;
};

}  // namespace sim
