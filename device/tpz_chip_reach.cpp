#include <algorithm>
#include <array>

#include "device/tpz_chip.h"

using namespace tpz;

namespace {

using Taken = LineRecord::Outcome;

}  // namespace

TpzChip::OperatingMode TpzChip::registerMode() const {
    return state_[operatingMode] == lineProbing ? lineProbing : registerAccess;
}

BISS_ErrorEnum TpzChip::reach(Road road, OperatingMode mode) {
    if (road != road_) {
        road_ = road;
        state_[setUpStale] = true;
    }
    return setUp(road == Road::ssiFramesHoldingCdm ? ssiRegisterWrite : mode, true);
}

// State slot 0 says SSI while the switch writes so, as it says what reads of the parameters may expect.
BISS_ErrorEnum TpzChip::setProtocol(bool ssi) {
    state_[setUpStale] = true;
    state_[imageOutsideBissC] = ssi;
    return reach(ssi ? Road::ssiFrames : Road::bissC, lineProbing);
}

Transfer TpzChip::readSlave(int address, std::uint32_t* count, int* values) {
    const auto transfer = link_.read(chainPosition(), address, *count, values);
    *count = transfer.count;
    return transfer;
}

Transfer TpzChip::readSlave(int address, int* value) {
    std::uint32_t count = 1;
    return readSlave(address, &count, value);
}

Transfer TpzChip::writeSlave(int address, std::span<const int> values, Road road, Taken unanswered) {
    return link_.write(chainPosition(), address, values, road, unanswered);
}

ChipProtocol TpzChip::chipProtocol() const {
    const int position = chainPosition();
    if (const auto known = line_.protocol(position)) return *known;
    // Register 0 without its BiSS C bit takes the chip out of BiSS C, whatever register 2 holds.
    const auto format = line_.configuration(position, reg::frameFormat);
    return format && !LineRecord::saysBissC(*format) ? ChipProtocol::bissB : ChipProtocol::bissC;
}

// A chip that answers, acknowledging or refusing, is taken at its word; one that may run outside BiSS C and
// answers nothing there is written over SSI frames, where nothing can answer, and one that sends three SSI
// copies takes them only while the master holds the CDM.
Transfer TpzChip::writeToChip(int address, std::span<const int> values, Road* road,
                              std::span<const int> overSsiFrames) {
    if (road != nullptr) *road = Road::bissC;
    const int position = chainPosition();
    const auto blind = overSsiFrames.empty() ? values : overSsiFrames;
    // A chip that runs BiSS C, as far as the record knows, and answers nothing has lost its answer, or is not
    // there.
    const bool outsideBissC = line_.mayRunOutsideBissC(position);
    // What a failed write puts in doubt does not change how the chip sent before it.
    const Frames frames{line_.knownBissCFrame(position), line_.lastBissCFrame(position)};
    const auto unanswered = line_.maySendCopies(position) ? Road::ssiFramesHoldingCdm : Road::ssiFrames;
    // A chip that has answered nothing, and runs as it did then, is not asked again until it answers.
    const ChipLink::Silence now{position, line_.protocol(position)};
    if (outsideBissC && link_.silence() == now) {
        if (road != nullptr) *road = unanswered;
        return writeUnanswered(address, blind, unanswered);
    }
    const auto answered = writeSlave(address, values, Road::bissC);
    if (!failed(answered) || !outsideBissC || answered.outcome == tpz::Outcome::adapterFailed) {
        return answered;
    }
    if (!answeredNothing(answered, address, values, frames)) return answered;
    link_.noteSilence(now);
    if (road != nullptr) *road = unanswered;
    return writeUnanswered(address, blind, unanswered);
}

// Registers 0 and 2 may take the chip back to BiSS C, where it answers.
Transfer TpzChip::writeUnanswered(int address, std::span<const int> values, Road road) {
    const auto result = writeSlave(address, values, road);
    if (line_.mayRunBissCWith(chainPosition(), address, values)) link_.forgetSilence(chainPosition());
    return result;
}

// A write that failed without counting a register is asked after by a read of another register and, where
// that does not settle it, by the chip's BiSS C frame.
bool TpzChip::answeredNothing(const Transfer& write, int address, std::span<const int> values,
                              const Frames& frames) {
    if (write.count != 0) return false;
    const int other = address == reg::frameFormat ? reg::protocol : reg::frameFormat;
    int shown = 0;
    const auto read = link_.shows(readSlave(other, &shown));
    if (!tpz::frameMustTell(read)) return false;
    // A chip whose answer was lost may have taken the write, and send its frame as the write has it.
    LineRecord taken = line_;
    taken.take(chainPosition(), Taken::written, address, values);
    const auto frameTaken = taken.knownBissCFrame(chainPosition());
    const auto sent = sendsEitherFrame(frames.known ? frames.known : frames.last, frameTaken);
    return tpz::showsSilence(link_.shows(write), read, sent);
}

std::optional<bool> TpzChip::sendsEitherFrame(const std::optional<ChipFrame>& frame,
                                              const std::optional<ChipFrame>& other) {
    const auto sent = sendsBissCFrame(frame);
    if ((sent && *sent) || !other || other == frame) return sent;
    return sendsBissCFrame(other) == true ? std::optional{true} : sent;
}

TpzResult TpzChip::sendToChip(int address, std::span<const int> values, Transfer* written) {
    const int position = chainPosition();
    const auto before = line_.protocol(position);
    const auto intended = line_.protocolAfter(position, address, values);
    auto road = Road::bissC;
    const auto result = writeToChip(address, values, &road);
    if (written != nullptr) *written = result;
    if (intended == before || !intended) return mapped(result);

    // A chip that acknowledged the change in BiSS C has taken it, and need not answer there afterwards. One
    // that refuses has answered, where the adapter tells a refusal apart, and has not changed. Silence shows
    // nothing, as a line without the chip is silent too: what the chip shows afterwards tells.
    const bool acknowledged = road == Road::bissC && result.outcome == tpz::Outcome::acknowledged;
    const bool refused = result.outcome == tpz::Outcome::refused && link_.shows(result).answered;
    const auto confirmed =
        confirmProtocol(*intended, acknowledged ? Write{address, values} : Write{address, {}});
    if (failed(confirmed) && confirmed != TPZ_SWITCH_FAILED) {
        line_.doubt(position, address, static_cast<int>(values.size()));
    }
    if (failed(confirmed) || !failed(result)) return confirmed;
    // A write that failed is done only where the chip shows every value of it, not just the protocol.
    return !refused && chipShows(address, values) ? confirmed : mapped(result);
}

bool TpzChip::chipShows(int address, std::span<const int> values) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto held = line_.configuration(chainPosition(), address + static_cast<int>(i));
        if (held != static_cast<std::uint8_t>(values[i])) return false;
    }
    return true;
}

// A chip that answers shows what it took; where one register does not answer, the other still tells whether
// the chip answers at all. After an acknowledged change out of BiSS C, the chip need not answer, and SSI or
// BiSS B frames read as BiSS C may make a read look refused or even answered: there only both registers
// together show what the chip holds, and otherwise its acknowledgement stands.
TpzResult TpzChip::confirmProtocol(ChipProtocol intended, const Write& acknowledged) {
    const int position = chainPosition();
    int shown = 0;
    const auto formatRead = readSlave(reg::frameFormat, &shown);
    const auto protocolRead = readSlave(reg::protocol, &shown);
    const bool formatShown = formatRead.outcome == tpz::Outcome::acknowledged;
    const bool protocolShown = protocolRead.outcome == tpz::Outcome::acknowledged;
    const auto failure = mapped(formatShown ? protocolRead : formatRead);
    const bool left = !acknowledged.values.empty() && intended != ChipProtocol::bissC;
    if (left && !(formatShown && protocolShown)) {
        line_.take(position, Taken::written, acknowledged.address, acknowledged.values);
        return TPZ_OK;
    }
    if (formatShown || protocolShown) {
        line_.takeConfirmation(position, formatShown, protocolShown);
        const auto now = line_.protocol(position);
        if (now == ChipProtocol::bissC && now == intended) return rereadFrameRegisters();
        if (now == intended) return TPZ_OK;
        return now ? TPZ_SWITCH_FAILED : failure;
    }
    line_.takeConfirmation(position, false, false);
    return failure;
}

// Outside BiSS C nothing showed what the chip took, nor whether it took what it acknowledged: back in BiSS C
// it shows the registers that shape its frame beside registers 0 and 2. Where one does not answer, the record
// keeps it in doubt.
TpzResult TpzChip::rereadFrameRegisters() {
    for (const int address : {reg::frameOptions, reg::ssiCoding}) {
        int value = 0;
        if (failed(readSlave(address, &value))) line_.doubt(chainPosition(), address, 1);
    }
    return TPZ_OK;
}
