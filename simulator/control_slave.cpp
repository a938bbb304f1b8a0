/*
 * Plays the slave's part in BiSS C control communication as a state machine that moves on by one
 * frame at a time. For a frame, cds() gives the outgoing bit from the present state, and takeCdm()
 * then ends the frame with the incoming bit and may change the state. Every change goes through
 * enter(), which restarts the frame count and the received bits, so positions are relative to the
 * current state. A valid header leads either to a chain of register bytes or to a command.
 * Whatever does not fit ends in the ignoring state, which only a long enough run of zeros or
 * reset() leaves.
 */
#include "simulator/control_slave.h"

#include "simulator/bits.h"

namespace sim {

using namespace control;

namespace {

constexpr int byteBits = dataBits + crcBits;

/// The selection travels with slave 0 first.
std::uint8_t selectionOf(std::uint32_t header) {
    std::uint8_t selection = 0;
    for (int id = 0; id < selectionBits; ++id) {
        // The highest bit of the selection field was sent first, so it becomes bit 0 of the
        // result.
        if (bitOf(header, commandBits + selectionBits - 1 - id)) selection |= 1 << id;
    }
    return selection;
}

}  // namespace

bool ControlSlave::cds(int id) const {
    switch (state_) {
        case State::header: return frame_ == id;
        // R and W are echoed one frame late; an inverted W refuses the address.
        case State::writeBit: return !writing_;
        case State::dataStart: return writing_ == allowed();
        case State::byte: return byteCds();
        // address_ has already moved on, so a 1 here refuses the register after the one just
        // transferred.
        case State::nextByte: return !allowed();
        // With selection 0 no bit is set, so no slave answers a command to all.
        case State::commandAnswer: return frame_ == id && bitOf(command_.selection, id);
        default: return false;
    }
}

bool ControlSlave::awaitsAnswer() const {
    switch (state_) {
        case State::idle:
        case State::nextByte:
        case State::ignoring: return false;
        default: return true;
    }
}

bool ControlSlave::byteCds() const {
    if (frame_ == 0) return true;
    // Frame 1 sends the highest bit of outgoing_, since frame 0 was the start bit.
    if (!writing_) return bitOf(outgoing_, byteBits - frame_);
    if (frame_ <= dataBits) return bitOf(received_, 0);
    // The shift drops the CRC bits that have arrived in the meantime, which leaves the data. The
    // slave thus sends a CRC of its own instead of echoing the master's.
    return bitOf(crcToSend(received_ >> (frame_ - dataBits)), byteBits - frame_);
}

std::uint32_t ControlSlave::crcToSend(std::uint32_t data) const {
    // Flipping the lowest bit is enough to make the CRC differ from the right one.
    return controlCrc(data, dataBits) ^ (registers_.spoilsCrc(address_) ? 1 : 0);
}

std::optional<RegisterWrite> ControlSlave::takeCdm(int id, bool cdm) {
    if (state_ == State::idle && !cdm) return std::nullopt;
    zeros_ = cdm ? 0 : zeros_ + 1;
    // This comes before the state sees the bit, so a run of idleFrames zeros aborts any state,
    // even in the middle of a byte, and nothing is written.
    if (zeros_ >= idleFrames) {
        reset();
        return std::nullopt;
    }
    received_ = (received_ << 1) | (cdm ? 1 : 0);
    ++frame_;

    switch (state_) {
        case State::idle: enter(State::header); break;
        case State::header:
            if (frame_ == headerBits + crcBits) endHeader(id);
            break;
        case State::readBit:
            // A 1 asks for reading. The next bit has to be its inverse, so a read is 1 then 0 and
            // a write 0 then 1; equal bits lead to the ignoring state.
            writing_ = !cdm;
            enter(State::writeBit);
            break;
        case State::writeBit: enter(cdm == writing_ ? State::dataStart : State::ignoring); break;
        case State::dataStart:
        case State::nextByte:
            // A 1 is the start bit of a byte. After a finished byte, a 0 ends the access.
            if (cdm && allowed()) {
                startByte();
            } else {
                enter(State::ignoring);
            }
            break;
        case State::busy:
            if (frame_ >= busyFrames) loadByte();
            break;
        case State::byte: return takeByteBit(cdm);
        case State::commandStart: enter(cdm ? State::commandAnswer : State::ignoring); break;
        case State::commandAnswer: takeCommandBit(id, cdm); break;
        case State::ignoring: frame_ = 0; break;
    }
    return std::nullopt;
}

void ControlSlave::reset() {
    zeros_ = 0;
    enter(State::idle);
}

void ControlSlave::enter(State state) {
    state_ = state;
    frame_ = 0;
    received_ = 0;
}

void ControlSlave::endHeader(int id) {
    const std::uint32_t header = received_ >> crcBits;
    // The highest header bit tells a register access from a command; the lower bits are split
    // differently for each.
    const bool isRegisterAccess = bitOf(header, headerBits - 1);
    if ((received_ & lowBits(crcBits)) != controlCrc(header, headerBits)) {
        enter(State::ignoring);
    } else if (isRegisterAccess) {
        address_ = static_cast<int>(header & lowBits(addressBits));
        const auto addressedId = static_cast<int>((header >> addressBits) & lowBits(idBits));
        enter(addressedId == id ? State::readBit : State::ignoring);
    } else {
        command_ = {selectionOf(header), static_cast<std::uint8_t>(header & lowBits(commandBits))};
        enter(State::commandStart);
    }
}

void ControlSlave::startByte() {
    if (busyFrames > 0) return enter(State::busy);
    loadByte();
}

void ControlSlave::loadByte() {
    if (!writing_) {
        // The register is read only after the busy frames, so the master gets its value at that
        // moment.
        const std::uint32_t data = registers_.read(static_cast<std::uint8_t>(address_));
        outgoing_ = (data << crcBits) | crcToSend(data);
    }
    enter(State::byte);
}

std::optional<RegisterWrite> ControlSlave::takeByteBit(bool cdm) {
    if (frame_ <= byteBits) return std::nullopt;

    // This was the stop bit, so a write that changes the protocol has been echoed in full.
    const RegisterWrite write{static_cast<std::uint8_t>(address_),
                              static_cast<std::uint8_t>(received_ >> (crcBits + 1))};
    const bool crcMatches = ((received_ >> 1) & lowBits(crcBits)) == controlCrc(write.value, dataBits);
    // In a read the master's data bits are not checked; only its stop bit has to be 0.
    const bool intact = !cdm && (!writing_ || crcMatches);
    enter(intact ? State::nextByte : State::ignoring);
    // Moves on even after a failed byte, which does no harm as the next header sets the address
    // anew.
    ++address_;
    if (!intact || !writing_) return std::nullopt;
    registers_.write(write.address, write.value);
    return write;
}

bool ControlSlave::selects(int id) const {
    return command_.selection == 0 || bitOf(command_.selection, id);
}

/// The execute bit of an addressed command comes with the last answer bit, or in the frame after it.
void ControlSlave::takeCommandBit(int id, bool cdm) {
    // A command to all has no answer bits to wait for, so its execute bit may come in frame 1 or
    // 2.
    const int firstChance = command_.selection == 0 ? 1 : selectionBits;
    if (cdm && frame_ >= firstChance && selects(id)) commands.push_back(command_);
    // A 1 ends the command in any case, so one that comes too early discards it unexecuted.
    if (cdm || frame_ > firstChance) enter(State::ignoring);
}

}  // namespace sim
