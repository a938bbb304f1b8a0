#include <algorithm>
#include <array>

#include "device/adapter_watch.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

using Outcome = LineRecord::Outcome;

constexpr auto controlCommunication = biss_api::register_mode::controlCommunication;

/// Whether the count of a slave-register transfer tells how much of it was done.
bool counted(BISS_ErrorEnum result) {
    return !failed(result) || result == BISS_ErrorEnum::regError;
}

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

BISS_ErrorEnum TpzChip::readSlave(int address, std::uint32_t* count, int* values) {
    reachInBissC();
    const auto wanted = *count;
    const auto result =
        BISS_ReadSlaveRegister(bissHandle_, controlCommunication, chainPosition(), address, count, values);
    // No more registers count than the caller has room for, whatever the connection reports.
    *count = std::min(*count, wanted);
    // A read fails as a whole, but for the registers before one that the chip refused.
    if (counted(result)) {
        line_.take(chainPosition(), Outcome::read, address, std::span{values, *count});
        settle(address, static_cast<int>(*count));
    }
    if (!failed(result)) heard();
    return result;
}

BISS_ErrorEnum TpzChip::readSlave(int address, int* value) {
    std::uint32_t count = 1;
    return readSlave(address, &count, value);
}

BISS_ErrorEnum TpzChip::writeSlave(int address, std::span<const int> values, Road road, std::uint32_t* done,
                                   Outcome unanswered) {
    reach(road, registerMode());
    const auto size = static_cast<std::uint32_t>(values.size());
    auto count = size;
    const auto result = BISS_WriteSlaveRegister(bissHandle_, controlCommunication, chainPosition(), address,
                                                &count, values.data());
    count = counted(result) ? std::min(count, size) : 0;
    if (done != nullptr) *done = count;
    const int position = chainPosition();
    if (road != Road::bissC) {
        // Nothing answers over SSI frames: the caller tells what a write that went out counts for.
        const auto outcome = failed(result) ? Outcome::unconfirmed : unanswered;
        line_.take(position, outcome, address, values);
        if (outcome == Outcome::written) {
            for (int i = 0; i < static_cast<int>(size); ++i) {
                takenUnanswered_.emplace_back(position, address + i);
            }
        }
        return result;
    }
    if (!counted(result)) {
        line_.take(position, Outcome::unconfirmed, address, values);
        return result;
    }
    line_.take(position, Outcome::written, address, values.first(count));
    settle(address, static_cast<int>(count));
    if (!failed(result)) heard();
    // The register at which the write broke off may have been refused, or taken with its answer lost: the
    // result does not tell. A chip that answered too late may have taken what came after it, too.
    if (count < size) {
        line_.take(position, Outcome::unconfirmed, address + static_cast<int>(count), values.subspan(count));
    }
    return result;
}

BISS_ErrorEnum TpzChip::readSlaveAt(int position, int address, int* value) const {
    std::uint32_t count = 1;
    return BISS_ReadSlaveRegister(bissHandle_, controlCommunication, position, address, &count, value);
}

ChipProtocol TpzChip::chipProtocol() const {
    return line_.protocol(chainPosition()).value_or(ChipProtocol::bissC);
}

// A chip that answers, acknowledging or refusing, is taken at its word; one that may run outside BiSS C and
// answers nothing there is written over SSI frames, where nothing can answer, and one that sends three SSI
// copies takes them only while the master holds the CDM.
BISS_ErrorEnum TpzChip::writeToChip(int address, std::span<const int> values, Road* road,
                                    std::span<const int> overSsiFrames) {
    if (road != nullptr) *road = Road::bissC;
    const auto blind = overSsiFrames.empty() ? values : overSsiFrames;
    // A chip that runs BiSS C, as far as the record knows, and answers nothing has lost its answer, or is not
    // there.
    const bool outsideBissC = line_.mayRunOutsideBissC(chainPosition());
    // What a failed write puts in doubt does not change how the chip sent before it.
    const Frames frames{line_.knownBissCFrame(chainPosition()), line_.lastBissCFrame(chainPosition())};
    const auto unanswered =
        line_.maySendCopies(chainPosition()) ? Road::ssiFramesHoldingCdm : Road::ssiFrames;
    // A chip that has answered nothing, and runs as it did then, is not asked again until it answers.
    const Silence now{chainPosition(), line_.protocol(chainPosition())};
    if (outsideBissC && silence_ == now) {
        if (road != nullptr) *road = unanswered;
        return writeUnanswered(address, blind, unanswered);
    }
    const AdapterWatch adapter{bissHandle_};
    std::uint32_t done = 0;
    const auto answered = writeSlave(address, values, Road::bissC, &done);
    if (!failed(answered) || !outsideBissC || adapter.sawFailure()) return answered;
    if (!answeredNothing(answered, done, address, values, frames)) return answered;
    silence_ = now;
    if (road != nullptr) *road = unanswered;
    return writeUnanswered(address, blind, unanswered);
}

// Registers 0 and 2 may take the chip back to BiSS C, where it answers.
BISS_ErrorEnum TpzChip::writeUnanswered(int address, std::span<const int> values, Road road) {
    const auto result = writeSlave(address, values, road);
    if (line_.mayRunBissCWith(chainPosition(), address, values)) silence_.reset();
    return result;
}

// The USB adapters give a refusal, and a chip busy for longer than the master waits, another result than
// silence, but an answer with a bad CRC the same; through the KV1U a refusal, a busy chip and silence look
// alike. A read of another register that answers shows the chip to answer. So does a refusal, but where the
// chip may send SSI or BiSS B frames, those read as BiSS C can look like one: there, and where nothing was
// refused through the KV1U, the chip's BiSS C frame with a good CRC shows it to send BiSS C, and so to
// answer. A frame that fails shows nothing of a chip that answers control communication while it sends SSI,
// and is taken for silence only after a refusal that frames of another protocol may have made.
bool TpzChip::answeredNothing(BISS_ErrorEnum result, std::uint32_t done, int address,
                              std::span<const int> values, const Frames& frames) {
    if (done != 0) return false;
    const int other = address == reg::frameFormat ? reg::protocol : reg::frameFormat;
    int shown = 0;
    const auto read = readSlave(other, &shown);
    if (!failed(read)) return false;
    // A chip whose answer was lost may have taken the write, and send its frame as the write has it.
    LineRecord taken = line_;
    taken.take(chainPosition(), Outcome::written, address, values);
    const auto frameTaken = taken.knownBissCFrame(chainPosition());
    const auto sent = sendsEitherFrame(frames.known ? frames.known : frames.last, frameTaken);
    if (sent == true) return false;
    const bool refusal =
        tellsRefusalFromSilence() && (result == BISS_ErrorEnum::regError || read == BISS_ErrorEnum::regError);
    return !refusal || sent == false;
}

std::optional<bool> TpzChip::sendsEitherFrame(const std::optional<ChipFrame>& frame,
                                              const std::optional<ChipFrame>& other) {
    const auto sent = sendsBissCFrame(frame);
    if ((sent && *sent) || !other || other == frame) return sent;
    return sendsBissCFrame(other) == true ? std::optional{true} : sent;
}

void TpzChip::heard() {
    if (silence_ && silence_->position == chainPosition()) silence_.reset();
}

void TpzChip::settle(int address, int count) {
    std::erase_if(takenUnanswered_, [&](const std::pair<int, int>& taken) {
        return taken.first == chainPosition() && taken.second >= address && taken.second < address + count;
    });
}

TpzResult TpzChip::asOneCall(const std::function<TpzResult()>& transfers) {
    takenUnanswered_.clear();
    const auto result = transfers();
    if (failed(result) && result != TPZ_VALUE_CORRECTED) {
        for (const auto& [position, address] : takenUnanswered_) line_.doubt(position, address, 1);
    }
    takenUnanswered_.clear();
    return result;
}

TpzResult TpzChip::sendToChip(int address, std::span<const int> values, BISS_ErrorEnum* written) {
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
    const bool acknowledged = road == Road::bissC && !failed(result);
    const bool refused = result == BISS_ErrorEnum::regError && tellsRefusalFromSilence();
    const auto confirmed =
        confirmProtocol(*intended, acknowledged ? Write{address, values} : Write{address, {}});
    if (failed(confirmed) && confirmed != TPZ_SWITCH_FAILED) {
        line_.doubt(position, address, static_cast<int>(values.size()));
    }
    return failed(confirmed) || !failed(result) || !refused ? confirmed : mapped(result);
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
    const auto failure = mapped(failed(formatRead) ? formatRead : protocolRead);
    const bool left = !acknowledged.values.empty() && intended != ChipProtocol::bissC;
    const bool bothShown = !failed(formatRead) && !failed(protocolRead);
    if (left && !bothShown) {
        line_.take(position, Outcome::written, acknowledged.address, acknowledged.values);
        return TPZ_OK;
    }
    if (!failed(formatRead) || !failed(protocolRead)) {
        line_.takeConfirmation(position, !failed(formatRead), !failed(protocolRead));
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
