// What a transfer's result shows of the chip, row by row for each adapter.

#include <gmock/gmock.h>

#include <optional>

#include "device/chip_link.h"

namespace {

using tpz::AdapterKind;
using tpz::Evidence;
using tpz::Outcome;

struct Row {
    const char* name;
    BISS_ErrorEnum result;
    bool adapterFailed;
    Outcome kv1u;
    Outcome usb;
};

// The USB adapters tell a refusal, or a chip busy past the wait, from silence; the KV1U gives a refusal for
// both, and its own result for a bad CRC. A failure of the adapter hides whatever the result says.
const Row outcomes[] = {
    {"acknowledged", BISS_ErrorEnum::ok, false, Outcome::acknowledged, Outcome::acknowledged},
    {"refused", BISS_ErrorEnum::regError, false, Outcome::refused, Outcome::refused},
    {"no answer", BISS_ErrorEnum::regCommFailed, false, Outcome::answerSpoilt, Outcome::silent},
    {"time-out", BISS_ErrorEnum::timeout, false, Outcome::answerSpoilt, Outcome::silent},
    {"line failure", BISS_ErrorEnum::commFailed, false, Outcome::answerSpoilt, Outcome::silent},
    {"adapter failed", BISS_ErrorEnum::commFailed, true, Outcome::adapterFailed, Outcome::adapterFailed},
    {"adapter failed with a refusal", BISS_ErrorEnum::regError, true, Outcome::adapterFailed,
     Outcome::adapterFailed},
    {"USB failure", BISS_ErrorEnum::usbError, false, Outcome::adapterFailed, Outcome::adapterFailed},
    {"master failure", BISS_ErrorEnum::masterCommFailed, false, Outcome::adapterFailed,
     Outcome::adapterFailed},
};

TEST(ChipLink, NamesTheOutcomeThatEachAdapterTells) {
    for (const auto& row : outcomes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tpz::outcomeOf(row.result, row.adapterFailed, AdapterKind::kv1u), row.kv1u);
        EXPECT_EQ(tpz::outcomeOf(row.result, row.adapterFailed, AdapterKind::usb), row.usb);
    }
}

struct EvidenceRow {
    Outcome outcome;
    Evidence kv1u;
    Evidence usb;
};

constexpr Evidence nothing{};
constexpr Evidence answer{.answered = true, .counted = true};

// Only an acknowledgement shows an answer through the KV1U, where a refusal may be silence. A refusal through
// the USB adapters is an answer, unless frames of another protocol made it; both count the registers before.
const EvidenceRow table[] = {
    {Outcome::acknowledged, answer, answer},
    {Outcome::refused, {.counted = true}, {.answered = true, .mimicable = true, .counted = true}},
    {Outcome::busy, {.counted = true}, {.answered = true, .mimicable = true, .counted = true}},
    {Outcome::silent, nothing, nothing},
    {Outcome::answerSpoilt, nothing, nothing},
    {Outcome::adapterFailed, nothing, nothing},
};

TEST(ChipLink, ShowsWhatEachOutcomeTellsOfTheChip) {
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.outcome));
        EXPECT_EQ(tpz::shows(row.outcome, AdapterKind::kv1u), row.kv1u);
        EXPECT_EQ(tpz::shows(row.outcome, AdapterKind::usb), row.usb);
    }
}

struct SilenceRow {
    const char* name;
    Evidence write;
    Evidence read;
    std::optional<bool> bissCFrame;
    bool silent;
};

constexpr Evidence usbRefusal{.answered = true, .mimicable = true, .counted = true};
constexpr Evidence kv1uRefusal{.counted = true};

TEST(ChipLink, TakesAChipForSilentOnlyWhereNothingShowsAnAnswer) {
    const SilenceRow rows[] = {
        {"a read answers", nothing, answer, false, false},
        {"a read answers whatever the frame", usbRefusal, answer, std::nullopt, false},
        {"its BiSS C frame passes", nothing, nothing, true, false},
        {"the frame passes after refusals", kv1uRefusal, kv1uRefusal, true, false},
        {"silence, and no frame tells", nothing, nothing, std::nullopt, true},
        {"silence, and the frame fails", nothing, nothing, false, true},
        {"a KV1U refusal may be silence", kv1uRefusal, kv1uRefusal, std::nullopt, true},
        {"a refusal where no frame tells", usbRefusal, nothing, std::nullopt, false},
        {"a refused read where no frame tells", nothing, usbRefusal, std::nullopt, false},
        {"a refusal that SSI frames may have made", usbRefusal, usbRefusal, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tpz::showsSilence(row.write, row.read, row.bissCFrame), row.silent);
    }
}

}  // namespace
