#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "device/adapter_watch.h"
#include "device/line_record.h"
#include "device/tpz_result.h"

namespace tpz {

/// What a register transfer with a chip came to, as far as the adapter tells: where it cannot tell two
/// outcomes apart, it gives the first of them.
enum class Outcome {
    acknowledged,
    /// The USB adapters give this for a chip busy past the master's wait too, the KV1U also for silence.
    refused,
    busy,
    /// The USB adapters give this for an answer with a bad CRC too.
    silent,
    answerSpoilt,
    adapterFailed,
};

/// The adapters by what they tell apart.
enum class AdapterKind { kv1u, usb };

/// What an outcome shows of the chip.
struct Evidence {
    /// The chip answered control communication.
    bool answered = false;
    /// SSI or BiSS B frames read as BiSS C can give the same outcome, so that it shows an answer only of a
    /// chip that sends BiSS C frames.
    bool mimicable = false;
    /// The count of the transfer tells how many registers went through before it ended.
    bool counted = false;

    bool operator==(const Evidence&) const = default;
};

/// The outcome of a transfer that gave `result`, where the adapter failed meanwhile or not.
Outcome outcomeOf(BISS_ErrorEnum result, bool adapterFailed, AdapterKind adapter);
/// The one table of what each outcome shows.
Evidence shows(Outcome outcome, AdapterKind adapter);

/// Whether a read of another register after a write that failed leaves it to the chip's frame to tell
/// whether the chip answers.
constexpr bool frameMustTell(const Evidence& read) {
    return !read.answered || read.mimicable;
}
/// Whether a write that failed, a read of another register after it and one frame read as the chip's BiSS C
/// frame show the chip to answer nothing; `bissCFrame` tells whether that came with a good CRC, and is
/// nothing where no frame was read or could tell.
bool showsSilence(const Evidence& write, const Evidence& read, std::optional<bool> bissCFrame);

/// A register transfer: what the BiSS layer gave, its outcome, and the registers that it reports. A write
/// counts none where its outcome does not count them.
struct Transfer {
    BISS_ErrorEnum result = BISS_ErrorEnum::ok;
    Outcome outcome = Outcome::acknowledged;
    std::uint32_t count = 0;
};

constexpr bool failed(const Transfer& transfer) {
    return failed(transfer.result);
}

constexpr TpzResult mapped(const Transfer& transfer) {
    return mapped(transfer.result);
}

/// How register access reaches the chips: in BiSS C, where a chip answers, or over SSI frames, which nothing
/// answers, with the CDM held for a chip that sends three SSI copies.
enum class Road { bissC, ssiFrames, ssiFramesHoldingCdm };

/// The handle's link to the chips of its line: makes every register transfer with them, gives its outcome
/// and tells the record what it showed. It keeps which chip answered nothing, and what a call sent where
/// nothing answers. Programming the master for a road is the caller's, by `reach`.
class ChipLink {
public:
    using Reach = std::function<BISS_ErrorEnum(Road)>;
    /// Reads one frame of the chip at a chain position: whether it came as the record has it.
    using FrameCheck = std::function<bool(int position)>;

    ChipLink(LineRecord& line, Reach reach, FrameCheck sendsItsFrame)
        : line_(line), reach_(std::move(reach)), sendsItsFrame_(std::move(sendsItsFrame)) {}

    void connect(int bissHandle) { bissHandle_ = bissHandle; }
    void setAdapter(AdapterKind adapter) { adapter_ = adapter; }
    AdapterKind adapter() const { return adapter_; }
    Evidence shows(const Transfer& transfer) const { return tpz::shows(transfer.outcome, adapter_); }
    /// Tells whether the adapter fails from now on, as across the transfers of a sequence.
    AdapterWatch watch() const { return AdapterWatch{bissHandle_}; }

    /// Reads in BiSS C from the chip at `position`; `count` registers at most are taken.
    Transfer read(int position, int address, std::uint32_t count, int* values);
    /// A write that goes over SSI frames and leaves the adapter has `unanswered` for what it did to the
    /// registers, and counts as sent unanswered where that says written.
    Transfer write(int position, int address, std::span<const int> values, Road road,
                   LineRecord::Outcome unanswered = LineRecord::Outcome::written);
    /// One register of the slave at `position`, told to nobody.
    Transfer readUnrecorded(int position, int address, int* value) const;

    /// A chip that answered nothing in BiSS C, and the protocol it ran by the record then.
    struct Silence {
        int position;
        std::optional<ChipProtocol> protocol;
        bool operator==(const Silence&) const = default;
    };
    const std::optional<Silence>& silence() const { return silence_; }
    void noteSilence(const Silence& silence) { silence_ = silence; }
    /// The chip at `position` may answer again.
    void forgetSilence(int position);
    void forgetLine() { silence_.reset(); }

    /// Whether a transfer in BiSS C has ended otherwise than acknowledged since the last call, which may have
    /// left the slaves within a control frame; clears it.
    bool takeOpenControlFrame() { return std::exchange(controlFrameOpen_, false); }

    /// Runs the transfers of one call. Nothing answers what goes over SSI frames, and a line without the chip
    /// takes it as well: a call that wrote so succeeds only where the chip's frame then shows it on the line.
    /// Where the call fails, what went over SSI frames unanswered, and was neither acknowledged nor shown
    /// after, is in doubt.
    TpzResult asOneCall(const std::function<TpzResult()>& transfers);

private:
    Transfer transferred(BISS_ErrorEnum result, const AdapterWatch& adapter, std::uint32_t count) const;
    /// The chip has acknowledged or shown `count` registers from `address`.
    void settle(int position, int address, int count);

    LineRecord& line_;
    Reach reach_;
    FrameCheck sendsItsFrame_;
    int bissHandle_ = 0;
    AdapterKind adapter_ = AdapterKind::usb;
    std::optional<Silence> silence_;
    bool controlFrameOpen_ = false;
    /// The registers of this call that went over SSI frames to a chip that answered nothing.
    std::vector<std::pair<int, int>> sentUnanswered_;
};

}  // namespace tpz
