#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/control_frame.h"
#include "simulator/slave_registers.h"

namespace sim {

/// A BiSS command that a slave has executed.
struct Command {
    std::uint8_t selection = 0;  ///< Bit n selects slave n; 0 addresses all.
    std::uint8_t code = 0;

    bool operator==(const Command&) const = default;
};

/// A slave's side of BiSS C control communication: one CDS bit out and one CDM bit in per frame.
class ControlSlave {
public:
    explicit ControlSlave(SlaveRegisters& registers) : registers_(registers) {}

    /// What the slave with this id sends in the coming frame.
    bool cds(int id) const;
    /// Ends the frame. Gives the register that it wrote, if any.
    std::optional<RegisterWrite> takeCdm(int id, bool cdm);
    /// Whether the slave is inside an access or a command, where the master waits for its next CDS. Between
    /// the bytes of an access it is not: it takes a further start bit for a new request.
    bool awaitsAnswer() const;
    void reset();

    /// Frames for which the slave holds back the start bit of each data byte.
    int busyFrames = 0;
    std::vector<Command> commands;

private:
    enum class State {
        idle,
        header,
        readBit,
        writeBit,
        dataStart,
        busy,
        byte,
        nextByte,
        commandStart,
        commandAnswer,
        ignoring,
    };

    void enter(State state);
    void endHeader(int id);
    void startByte();
    void loadByte();
    std::optional<RegisterWrite> takeByteBit(bool cdm);
    void takeCommandBit(int id, bool cdm);
    bool byteCds() const;
    bool selects(int id) const;
    bool allowed() const { return registers_.allows(address_, writing_); }
    std::uint32_t crcToSend(std::uint32_t data) const;

    SlaveRegisters& registers_;
    State state_ = State::idle;
    int frame_ = 0;               ///< Frames spent in the state.
    std::uint32_t received_ = 0;  ///< The CDM bits of those frames, the latest lowest.
    int zeros_ = 0;
    int address_ = 0;
    bool writing_ = false;
    std::uint32_t outgoing_ = 0;  ///< The byte being read, and its CRC.
    Command command_;
};

}  // namespace sim
