/*
 * Exercises the parameters, labels, contents and error records that a handle keeps in memory, with
 * no interface selected. Values go in through the setters and are read back, at the limits and
 * beyond them. The active and the detected table are compared where they behave differently.
 */
#include <gtest/gtest.h>

#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

// Reads the stored count of one table, which shows whether a resize, a release or a refused call
// changed it.
std::uint32_t contentCount(const LegacyBissHandle& handle, std::uint32_t channel, Table table) {
    return handle.parameters().frameValue(channel, FrameParam::ScdContentCnt, table);
}

TEST(Parameters, DefaultsAndChecks) {
    // The position is the parameter number: entry 4 expects 4 and entry 6 expects 124.
    constexpr std::uint32_t defaults[] = {0, 0, 0, 0, 4,   2, 124, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 124, 0, 0,   0, 0, 0, 1, 0};
    LegacyBissHandle handle;
    std::uint32_t value = 0;
    for (std::uint32_t number = 0; number < 24; ++number) {
        const auto id = static_cast<ComParam>(number);
        const bool readOnly = number <= 1 || number == 13 || number == 14 || number == 20;
        // The default is read before the same parameter is overwritten with 2. Later rounds also
        // show that writing one parameter leaves the defaults of the higher numbers alone.
        EXPECT_EQ(handle.GetComParam(id, value), Result::Ok);
        EXPECT_EQ(value, defaults[number]) << number;
        EXPECT_EQ(handle.SetComParam(id, 2), readOnly ? Result::InvalidParameter : Result::Ok) << number;
    }
    EXPECT_EQ(handle.SetComParam(ComParam::Protocol, 3), Result::InvalidValue);
    // Number 24 is one past the last parameter. An unknown parameter and a bad value for a known
    // one give different codes.
    EXPECT_EQ(handle.SetComParam(static_cast<ComParam>(24), 0), Result::InvalidParameter);
    EXPECT_EQ(handle.GetComParam(static_cast<ComParam>(24), value), Result::InvalidParameter);
    // Channels run from 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(handle.SetFrameParam(8, FrameParam::ScdLength, 0), Result::InvalidParameter);
    EXPECT_EQ(handle.GetFrameParam(0, static_cast<FrameParam>(12), value), Result::InvalidParameter);
}

TEST(Parameters, TheChannelCountFollowsTheHighestChannelInUse) {
    const struct {
        std::uint32_t channel, length, count;
    } steps[] = {{5, 10, 6}, {5, 0, 6}, {1, 10, 2}, {7, 10, 8}, {7, 0, 2}};
    LegacyBissHandle handle;
    for (const auto& step : steps) {
        // The count is the highest channel with a length, plus one. Clearing channel 5 while no
        // other is in use leaves the count at 6 rather than 0. Clearing channel 7 later drops it
        // from 8 to 2, because channel 1 still has length 10.
        std::uint32_t count = 0;
        handle.SetFrameParam(step.channel, FrameParam::ScdLength, step.length);
        handle.GetComParam(ComParam::ScdChannelCnt, count);
        EXPECT_EQ(count, step.count);
    }
}

TEST(Labels, TheDetectedSlaveLabelIsMadeOfParts) {
    LegacyBissHandle handle;
    // Part 2 is set before part 0, yet the label reads A first: parts are joined by their index,
    // not by the order of the calls, and the gap at part 1 adds nothing.
    handle.SetChannelLabel(3, Label::slave, "B\xFF", 2, Table::detected);
    handle.SetChannelLabel(3, Label::slave, "A", 0, Table::detected);
    // An unknown table number ends up in the active table, where the text is the whole label and
    // the part index 5 has no effect.
    handle.SetChannelLabel(3, Label::slave, "X", 5, static_cast<Table>(7));
    EXPECT_EQ(handle.GetChannelLabel(3, Label::slave, Table::detected), "AB\xFF");
    EXPECT_EQ(handle.GetChannelLabel(3, Label::slave, Table::active), "X");

    // Clearing the parts keeps the joined label readable. Only the next part that is set rebuilds
    // it, now from that part alone, hence "C" and not "ACB\xFF".
    handle.ClearSlaveLabelParts(3);
    EXPECT_EQ(handle.GetChannelLabel(3, Label::slave, Table::detected), "AB\xFF");
    handle.SetChannelLabel(3, Label::slave, "C", 1, Table::detected);
    EXPECT_EQ(handle.GetChannelLabel(3, Label::slave, Table::detected), "C");
}

TEST(Contents, TheActiveTableKeepsWhatStaysAndTheDetectedOneNothing) {
    const ScdContentClass content{"ST", false, true, 13, 8192, 5, "deg"};
    for (const auto table : {Table::active, Table::detected}) {
        LegacyBissHandle handle;
        EXPECT_EQ(handle.ResizeContents(2, 4, table), Result::Ok);
        // With four contents the last index is 3, so the write to 4 is dropped and reads back as a
        // default content.
        for (const int index : {1, 3, 4}) handle.SetContent(2, index, content, table);
        EXPECT_EQ(handle.GetContent(2, 3, table), content);
        EXPECT_EQ(handle.GetContent(2, 4, table), ScdContentClass{});

        // Shrinking to 2 and growing to 4 again separates the tables. Index 1 lies below the
        // smaller size and survives in the active table, but the detected table starts empty after
        // a resize. Index 3 was cut off and is lost in both.
        handle.ResizeContents(2, 2, table);
        handle.ResizeContents(2, 4, table);
        EXPECT_EQ(handle.GetContent(2, 1, table), table == Table::active ? content : ScdContentClass{});
        EXPECT_EQ(handle.GetContent(2, 3, table), ScdContentClass{});
        handle.ReleaseContents(2, table);
        EXPECT_EQ(contentCount(handle, 2, table), 0U);
    }
}

TEST(Contents, ArgumentsOutOfRangeChangeNothing) {
    LegacyBissHandle handle;
    // 65536 is the largest count accepted. The refused calls that follow must leave it in place,
    // as the last count check confirms.
    EXPECT_EQ(handle.SetFrameParam(0, FrameParam::ScdContentCnt, 65536), Result::Ok);
    EXPECT_EQ(handle.SetFrameParam(0, FrameParam::ScdContentCnt, 65537), Result::InvalidValue);
    EXPECT_EQ(handle.ResizeContents(0, -1, Table::active), Result::InvalidValue);
    EXPECT_EQ(handle.ResizeContents(8, 1, Table::active), Result::InvalidParameter);
    EXPECT_EQ(contentCount(handle, 0, Table::active), 65536U);

    // Each pair breaks one limit: channel -1 or 8, index -1 or 65536, the last being one past the
    // end of the full table. The index also serves as a label number, so bad labels are covered by
    // the same pairs.
    for (const auto& [channel, index] : {std::pair{-1, 0}, {8, 0}, {0, -1}, {0, 65536}}) {
        handle.SetContent(channel, index, {"lost"}, Table::active);
        handle.SetChannelLabel(channel, static_cast<Label>(index), "lost", 0, Table::active);
        handle.ClearSlaveLabelParts(channel);
        EXPECT_EQ(handle.GetContent(channel, index, Table::active), ScdContentClass{});
        EXPECT_EQ(handle.GetChannelLabel(channel, static_cast<Label>(index), Table::active), "");
    }
}

TEST(Failures, EveryCodeHasAClassAndAText) {
    std::string classes;
    std::string text;
    ErrorClass errorClass{};
    // Runs one code past both ends of the known range 0 to 25, where the lookup still returns Ok
    // but gives the replacement text.
    for (int code = -1; code <= 26; ++code) {
        EXPECT_EQ(LegacyBissHandle::GetErrorText(static_cast<Result>(code), errorClass, text), Result::Ok);
        classes += std::to_string(static_cast<int>(errorClass));
        EXPECT_EQ(text == " Error Text missing!", code < 0 || code > 25) << code;
    }
    // One digit per code, starting at -1: the first and the last digit are the class 5 of the
    // unknown codes, and the second is the 0 of Ok.
    EXPECT_EQ(classes, "5034453345445555535444444545");
}

TEST(Failures, TheLogReportsTheLatestRecord) {
    LegacyBissHandle handle;
    const auto latest = [&] {
        Result code{};
        ErrorClass errorClass{};
        std::string text;
        handle.GetLastErrorRecord(code, errorClass, text);
        return std::tuple{static_cast<int>(code), static_cast<int>(errorClass), text};
    };
    // Recording Ok does not bring its text "none" into the log; the latest record still reads as
    // plain success.
    EXPECT_EQ(handle.RecordError({Result::Ok, true, ErrorClass::usage, "none"}), Result::Ok);
    EXPECT_EQ(latest(), std::tuple(0, 0, "OK"));

    // 300 records are more than one byte can count, and the newest must be the one reported after
    // each step.
    for (int i = 0; i < 300; ++i) {
        handle.RecordError({Result::InvalidInterface, true, ErrorClass::environment, std::to_string(i)});
        ASSERT_EQ(latest(), std::tuple(4, 4, std::to_string(i)));
    }
    // With the flag false, the record's own class and text are ignored and the standard ones for
    // the code are reported. The code itself is handed back as the return value.
    EXPECT_EQ(handle.RecordError({Result::Timeout, false, ErrorClass::usage, "unused"}), Result::Timeout);
    EXPECT_EQ(latest(),
              std::tuple(13, 5, "BiSS communication failed, check wire connections and power supply."));
}

}  // namespace
}  // namespace legacy
