#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include "device/chip_layout.h"

namespace tpz {

/// The protocol in which a chip sends its frames.
enum class ChipProtocol { bissC, bissB, ssi };

/// What shapes a chip's frame, as its registers 0, 2, 3 and 5 hold it.
struct ChipFrame {
    std::uint32_t lengthCode = 0;
    std::uint32_t extensionCode = 0;
    ChipProtocol protocol = ChipProtocol::bissC;
    /// No zero bit after the frame, and in SSI no status bits.
    bool compact = false;
    bool statusForm = false;
    bool gray = false;

    bool operator==(const ChipFrame&) const = default;
};

/// What the handle knows of the chips on its line, as the transfers with them showed it: per chain position
/// registers 0 to 15 of the configuration's bank with how each came to be known, those that a failed write
/// may have changed, and the bank that the chip shows. It talks to no chip; the chip object tells it what
/// each transfer gave and asks it how the chips send.
class LineRecord {
public:
    static constexpr int positionCount = 8;

    /// What a transfer did to one register, or to a run of them from `address` upward.
    enum class Outcome {
        /// The chip acknowledged the write, or runs where nothing can answer it: it holds the values.
        written,
        /// The chip showed the values.
        read,
        /// A write that failed where an answer was due: it may have reached the chip or not.
        unconfirmed,
        /// A write that went out where nothing answers: the chip holds the values or what it held before.
        sentUnanswered,
    };

    /// Forgets the chips and the chain, as a new adapter may serve another line.
    void forgetLine();

    /// Takes the outcome of a transfer with the chip at `position`, in the bank that the record knows it to
    /// show. A refused transfer changes nothing and needs no call.
    void take(int position, Outcome outcome, int address, std::span<const int> values);
    /// What chain detection read of one chip: registers 0, 3 and 2, each where it answered, then the bank
    /// register, which tells whether they were those of the configuration.
    struct Detected {
        std::optional<int> format;
        std::optional<int> options;
        std::optional<int> protocolBits;
        std::optional<int> bank;
        bool bankRefused = false;
    };
    void takeDetection(int position, const Detected& detected);
    /// Nothing tells any longer what the registers from `address` hold.
    void doubt(int position, int address, int count);
    /// A selection of the configuration's bank that the chip refused, as a chip without banks does: whether
    /// the configuration is in view, which the record then takes.
    bool takeRefusedSelection(int position);
    /// A confirmation of a change of protocol that read registers 0 and 2: what did not answer is not what
    /// was written to it.
    void takeConfirmation(int position, bool formatAnswered, bool protocolAnswered);

    /// The chain that detection found: `count` chips, or none.
    void setChain(int count);
    /// A detection that failed: the chain found before stays, but no frame is read until one succeeds.
    void doubtChain() { chainInDoubt_ = true; }
    /// The chain as the handle has it, which a call that fails after finding another one keeps.
    struct Chain {
        int count = 0;
        bool inDoubt = false;
        bool assumed = false;
    };
    Chain chain() const { return {chainCount_, chainInDoubt_, assumedChain_}; }
    /// Takes `before` again, in doubt where it was, where it is now, or where the chain found since has
    /// another length.
    void restoreChain(const Chain& before);
    int chainCount() const { return chainCount_; }
    /// Without a chain found, takes it that there is one chip, which the image describes where the record
    /// does not.
    void assumeOneChip();
    /// Whether the image stands in for what the record does not know of the one chip assumed.
    bool imageMayStandIn() const;
    void takeImage(int position, std::span<const int> image);
    /// The image has been read from a chip of this line.
    void noteImageRead() {
        imageRead_ = true;
        imageOfAnotherLine_ = false;
    }

    /// A register of the configuration, where it is known and no failed write may have changed it.
    std::optional<int> configuration(int position, int address) const;
    std::optional<int> bank(int position) const { return chips_.at(position).bank; }
    /// Whether the chip shows another bank than the configuration's, or did when its bank was last known.
    bool mayShowAnotherBank(int position) const;

    std::optional<ChipProtocol> protocol(int position) const;
    /// The protocol that the chip would run with `values` written from `address`.
    std::optional<ChipProtocol> protocolAfter(int position, int address, std::span<const int> values) const;
    /// The BiSS C frame that the chip would send by its registers 0 and 3 where both are known.
    std::optional<ChipFrame> knownBissCFrame(int position) const;
    /// The same by the values last known of registers 0 and 3, also where they are in doubt now.
    std::optional<ChipFrame> lastBissCFrame(int position) const;
    /// Whether the chip may send three SSI copies, which register writes must not disturb.
    bool maySendCopies(int position) const;
    /// `value` for register `address` with the bits that choose the protocol as the chip has them, or as a
    /// chip in BiSS C has them where the record does not tell.
    int withProtocolKept(int position, int address, int value) const;
    /// The same by the values last known of registers 0 and 2, also where they are in doubt now: the bits of
    /// a chip that answers nothing in BiSS C, and so runs as it last did outside it.
    int withLastProtocolKept(int position, int address, int value) const;
    /// What registers 0 and 2 say of the protocol.
    static bool saysBissC(int format);
    static bool saysSsi(int protocolBits);
    /// Whether the chip may run SSI or BiSS B: as the record tells, or where it cannot, as it last told.
    bool mayRunOutsideBissC(int position) const;
    /// Whether the chip may run BiSS C once `values` from `address` have reached it, by the values last known
    /// of registers 0 and 2, also where they are in doubt now, for those that the write leaves.
    bool mayRunBissCWith(int position, int address, std::span<const int> values) const;
    /// Whether a chip has been read or written at `position` since the line was last forgotten.
    bool knowsChip(int position) const { return chips_.at(position).known; }
    bool knowsChipFrom(int position) const;
    /// How the chip at `position` sends, where the record tells all of it.
    std::optional<ChipFrame> frame(int position) const;
    /// Whether the frames of the chips from `position` to the one that sends first are known, and so the
    /// place of this one's in what the master receives. In a chain they must all be BiSS C frames.
    bool framesUpToKnown(int position) const;
    /// The chip's frame as a BiSS C frame of its registers 0 and 3, with 0 for what is not known: how the
    /// other chips of a chain are read.
    ChipFrame bissCFrameOf(int position) const;
    /// Whether a zero bit follows the frame of the chip at `position`, as where nothing tells.
    bool sendsZeroBitAfter(int position) const;

private:
    struct Chip {
        std::array<std::optional<std::uint8_t>, reg::configurationCount> registers{};
        std::bitset<reg::configurationCount> doubtful;
        /// A host may have left another bank selected: until the chip shows its bank, nothing tells.
        std::optional<int> bank;
        /// The bank last known was another than the configuration's.
        bool lastKnownOther = false;
        bool known = false;
        bool lastKnownOutsideBissC = false;
    };
    /// Notes the protocol of the chip at `position` where the record tells it.
    void noteProtocol(int position);
    static void setBank(Chip& chip, std::optional<int> bank);

    void takeRegister(Chip& chip, Outcome outcome, int address, int value);

    std::array<Chip, positionCount> chips_{};
    int chainCount_ = 0;
    bool chainInDoubt_ = false;
    bool assumedChain_ = false;
    bool imageRead_ = false;
    /// An image read from a chip of an earlier line describes none of this one.
    bool imageOfAnotherLine_ = false;
};

}  // namespace tpz
