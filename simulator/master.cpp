/*
 * Answers register accesses as the master chip does. An instruction is carried out in full as soon
 * as it is written, and is then shown as running for a set number of status or instruction reads,
 * so that polling code has something to wait for. `execute` chooses the work, and the shared state
 * keeps its errors, flags and progress for the reads that follow. Forced clocking takes a separate
 * path that gathers writes until they amount to a frame.
 */
#include "simulator/master.h"

namespace sim {
namespace {

constexpr std::uint8_t frameInstructions = reg::frameWithCdm0 | reg::frameWithCdm1;
/// The bits of the instruction register that clear themselves when their work is done.
constexpr std::uint8_t workInstructions = reg::initialize | reg::registerAccess | frameInstructions;

constexpr std::uint8_t bitIf(bool condition, std::uint8_t bit) {
    return condition ? bit : 0;
}

// Both frame bits together ask for the inverse of CDS; the CDM 0 bit alone, or neither bit, gives
// zero.
Cdm cdmOf(std::uint8_t instruction) {
    switch (instruction & frameInstructions) {
        case reg::frameWithCdm1: return Cdm::one;
        case frameInstructions: return Cdm::inverseOfCds;
        default: return Cdm::zero;
    }
}

}  // namespace

void Master::reset() {
    registers_.fill(0);
    state_ = {};
}

std::uint8_t Master::readRegister(std::uint8_t address) {
    if (dead) return 0;
    std::uint8_t value = 0;
    switch (address) {
        case reg::version: return version;
        case reg::revision: return revision;
        case reg::validLow: return static_cast<std::uint8_t>(state_.validFlags);
        case reg::validHigh: return static_cast<std::uint8_t>(state_.validFlags >> 8);
        case reg::accessStatus: return accessStatusByte();
        case reg::lineLevels:
            return bitIf(state_.cds, reg::lineCds) |
                   bitIf(line_.idleLevel == Line::IdleLevel::high, reg::lineSl);
        case reg::status: value = statusByte(); break;
        // `execute` stores only the lasting bits, so those of work in progress are added from the
        // state.
        case reg::instruction: value = registers_[address] | state_.runningInstruction; break;
        default: return registers_[address];
    }
    // The value was formed before this read is counted. With a count of 2, two reads show the work
    // running and the third shows it done.
    countPoll();
    return value;
}

std::uint8_t Master::statusByte() const {
    // Conditions are gathered as ones and inverted at the end, because the register is active low:
    // idle and free of errors it reads 0xFF.
    std::uint8_t low = state_.frameErrors | state_.accessErrors | forcedErrors;
    const bool running = state_.runningInstruction != 0;
    low |= bitIf(low != 0, reg::anyError);
    low |= bitIf(running || !state_.accessEnded, reg::registerEnd);
    low |= bitIf(running, reg::endOfTransmission);
    return static_cast<std::uint8_t>(~low);
}

std::uint8_t Master::accessStatusByte() const {
    return static_cast<std::uint8_t>(bitIf(state_.framesWithCdm0 >= control::idleFrames, reg::controlIdle) |
                                     bitIf(state_.cds, reg::accessCds) | state_.bytesBeforeError);
}

void Master::countPoll() {
    if (state_.readsUntilDone == always || state_.readsUntilDone == 0) return;
    if (--state_.readsUntilDone == 0) state_.runningInstruction = 0;
}

void Master::showAsRunning(std::uint8_t instruction, int reads) {
    state_.runningInstruction = reads > 0 ? instruction : 0;
    state_.readsUntilDone = reads;
}

void Master::writeRegister(std::uint8_t address, std::uint8_t value) {
    // Recorded before the checks, so the list also holds writes that have no effect.
    if (recording) writes.push_back({address, value});
    if (dead || stuck[address] || receivesInto(address)) return;
    if (address == reg::instruction) return execute(value);
    registers_[address] = value;
    if (address == reg::clockForce) forceClock(value);
}

/// The data memory has two banks, and a write never reaches the one that holds received data.
bool Master::receivesInto(std::uint8_t address) const {
    const int slot = address / reg::slotSize;
    return slot < slotCount() && slotEnabled(slot);
}

void Master::execute(std::uint8_t instruction) {
    // Breaking off overrides all other bits of the value. The state starts afresh except for CDS
    // and the count of CDM 0 frames, which describe the line rather than the work.
    if ((instruction & reg::breakOff) != 0) {
        registers_[reg::instruction] = 0;
        state_ = {.cds = state_.cds, .framesWithCdm0 = state_.framesWithCdm0};
        return;
    }
    registers_[reg::instruction] = instruction & (reg::automaticFrames | reg::holdBank);
    const std::uint8_t work = instruction & workInstructions;
    // Automatic frames start a sequence only without the hold bit. With it, and with no work asked
    // for, the bits are merely stored.
    const bool startsSequence = registers_[reg::instruction] == reg::automaticFrames;
    if (work == 0 && !startsSequence) return showAsRunning(0, 0);

    state_.accessErrors = 0;
    state_.accessEnded = false;
    // Work that cannot reach the line never finishes: `countPoll` leaves `always` alone, so
    // polling does not end it, but another instruction or a reset can.
    if (!canRunFrames()) return showAsRunning(work != 0 ? work : reg::automaticFrames, always);

    showAsRunning(work, busyReads);
    // When several work bits are set, initialization goes before register access, and that before
    // a single frame. A bare start of automatic frames lands in the frame branch too, with CDM 0.
    if ((work & reg::initialize) != 0) {
        initializeLine();
    } else if ((work & reg::registerAccess) == 0) {
        runFrame(cdmOf(work));
    } else if (usesControlCommunication(instruction)) {
        runControlAccess();
    } else {
        runBissBAccess();
    }
}

bool Master::runAutomaticFrame() {
    if (!automaticFramesOn() || !canRunFrames()) return false;
    runFrame(Cdm::zero);
    return true;
}

/// A falling edge of the forced clock opens a frame. A write that leaves the level as it is stands for the
/// time that the sensors' time-out needs, and they take a low clock for CDM 1.
void Master::forceClock(std::uint8_t value) {
    const bool isForced = (value & reg::forced) != 0;
    const bool low = isForced && (value & reg::forcedLevel) == 0;
    const bool isEdge = low != state_.clockLow;
    state_.clockLow = low;
    // Forcing the clock low opens a frame, and writing the same value again ends it with CDM 1.
    // Low, high and high again ends it with CDM 0, as does giving up the forcing.
    if (isEdge && low && !state_.forcedFrameOpen) {
        state_.forcedFrameOpen = true;
    } else if (state_.forcedFrameOpen && (!isEdge || !isForced)) {
        state_.forcedFrameOpen = false;
        // The whole frame runs here, at its end; the edges in between clock nothing out.
        line_.startFrame(protocol());
        endFrame(low);
    }
}

}  // namespace sim
