#include "device/chip_link.h"

#include <algorithm>

namespace tpz {

namespace {

constexpr auto controlCommunication = biss_api::register_mode::controlCommunication;

bool isLineFailure(BISS_ErrorEnum result) {
    return result == BISS_ErrorEnum::timeout || result == BISS_ErrorEnum::commFailed ||
           result == BISS_ErrorEnum::regCommFailed;
}

}  // namespace

// The USB adapters give a refusal, and a chip busy for longer than the master waits, another result than
// silence, but an answer with a bad CRC the same. Through the KV1U every failure of the first byte is a
// refusal, and a bad CRC is another.
Outcome outcomeOf(BISS_ErrorEnum result, bool adapterFailed, AdapterKind adapter) {
    if (adapterFailed) return Outcome::adapterFailed;
    if (!failed(result)) return Outcome::acknowledged;
    if (result == BISS_ErrorEnum::regError) return Outcome::refused;
    if (!isLineFailure(result)) return Outcome::adapterFailed;
    return adapter == AdapterKind::kv1u ? Outcome::answerSpoilt : Outcome::silent;
}

// A refusal counts the registers before the one refused. The USB adapters report it only of a chip that
// answered, though SSI or BiSS B frames read as BiSS C can make one; through the KV1U it may be silence.
Evidence shows(Outcome outcome, AdapterKind adapter) {
    const bool usb = adapter == AdapterKind::usb;
    switch (outcome) {
        case Outcome::acknowledged: return {.answered = true, .counted = true};
        case Outcome::refused:
        case Outcome::busy: return {.answered = usb, .mimicable = usb, .counted = true};
        case Outcome::silent:
        case Outcome::answerSpoilt:
        case Outcome::adapterFailed: return {};
    }
    return {};
}

// A read that answers shows the chip to answer. So does a refusal, but where the chip may send SSI or BiSS B
// frames, those read as BiSS C can look like one: there, and where neither shows an answer, the chip's BiSS C
// frame with a good CRC shows it to send BiSS C, and so to answer. A frame that fails shows nothing of a chip
// that answers control communication while it sends SSI, and is taken for silence only after an answer that
// frames of another protocol may have made.
bool showsSilence(const Evidence& write, const Evidence& read, std::optional<bool> bissCFrame) {
    if (!frameMustTell(read) || bissCFrame == true) return false;
    return !(write.answered || read.answered) || bissCFrame == false;
}

// An adapter that failed meanwhile and recovered may report a transfer that never reached the chip, or
// another one's end, as done: such a transfer fails as the adapter did.
Transfer ChipLink::transferred(BISS_ErrorEnum result, const AdapterWatch& adapter,
                               std::uint32_t count) const {
    const bool adapterFailed = adapter.sawFailure();
    if (adapterFailed && !failed(result)) result = BISS_ErrorEnum::usbError;
    return {.result = result, .outcome = outcomeOf(result, adapterFailed, adapter_), .count = count};
}

Transfer ChipLink::read(int position, int address, std::uint32_t count, int* values) {
    reach_(Road::bissC);
    const auto before = watch();
    auto done = count;
    const auto result =
        BISS_ReadSlaveRegister(bissHandle_, controlCommunication, position, address, &done, values);
    // No more registers count than the caller has room for, whatever the connection reports.
    auto transfer = transferred(result, before, std::min(done, count));
    if (transfer.outcome != Outcome::acknowledged) controlFrameOpen_ = true;
    // A read fails as a whole, but for the registers before one that the chip refused.
    if (shows(transfer).counted) {
        line_.take(position, LineRecord::Outcome::read, address, std::span{values, transfer.count});
        settle(position, address, static_cast<int>(transfer.count));
    }
    if (transfer.outcome == Outcome::acknowledged) forgetSilence(position);
    return transfer;
}

Transfer ChipLink::write(int position, int address, std::span<const int> values, Road road,
                         LineRecord::Outcome unanswered) {
    reach_(road);
    const auto before = watch();
    const auto size = static_cast<std::uint32_t>(values.size());
    auto done = size;
    const auto result =
        BISS_WriteSlaveRegister(bissHandle_, controlCommunication, position, address, &done, values.data());
    auto transfer = transferred(result, before, std::min(done, size));
    if (!shows(transfer).counted) transfer.count = 0;
    if (road != Road::bissC) {
        // Nothing answers over SSI frames: the caller tells what a write that went out counts for.
        const auto outcome = failed(result) ? LineRecord::Outcome::unconfirmed : unanswered;
        line_.take(position, outcome, address, values);
        if (outcome == LineRecord::Outcome::written) {
            for (int i = 0; i < static_cast<int>(size); ++i) {
                sentUnanswered_.emplace_back(position, address + i);
            }
        }
        return transfer;
    }
    if (transfer.outcome != Outcome::acknowledged) controlFrameOpen_ = true;
    if (!shows(transfer).counted) {
        line_.take(position, LineRecord::Outcome::unconfirmed, address, values);
        return transfer;
    }
    line_.take(position, LineRecord::Outcome::written, address, values.first(transfer.count));
    settle(position, address, static_cast<int>(transfer.count));
    if (transfer.outcome == Outcome::acknowledged) forgetSilence(position);
    // The register at which the write broke off may have been refused, or taken with its answer lost: the
    // result does not tell. A chip that answered too late may have taken what came after it, too.
    if (transfer.count < size) {
        line_.take(position, LineRecord::Outcome::unconfirmed, address + static_cast<int>(transfer.count),
                   values.subspan(transfer.count));
    }
    return transfer;
}

Transfer ChipLink::readUnrecorded(int position, int address, int* value) const {
    const auto before = watch();
    std::uint32_t count = 1;
    const auto result =
        BISS_ReadSlaveRegister(bissHandle_, controlCommunication, position, address, &count, value);
    return transferred(result, before, std::min<std::uint32_t>(count, 1));
}

void ChipLink::forgetSilence(int position) {
    if (silence_ && silence_->position == position) silence_.reset();
}

void ChipLink::settle(int position, int address, int count) {
    std::erase_if(sentUnanswered_, [&](const std::pair<int, int>& sent) {
        return sent.first == position && sent.second >= address && sent.second < address + count;
    });
}

TpzResult ChipLink::asOneCall(const std::function<TpzResult()>& transfers) {
    sentUnanswered_.clear();
    auto result = transfers();
    const auto seen = [this](int position) { return sendsItsFrame_(position); };
    if (!failed(result) || result == TPZ_VALUE_CORRECTED) {
        for (const auto& [position, address] : sentUnanswered_) {
            if (!seen(position)) {
                result = TPZ_COMM_FAILED;
                break;
            }
        }
    }
    if (failed(result) && result != TPZ_VALUE_CORRECTED) {
        for (const auto& [position, address] : sentUnanswered_) line_.doubt(position, address, 1);
    }
    sentUnanswered_.clear();
    return result;
}

}  // namespace tpz
