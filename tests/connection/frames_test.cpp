/*
 * Checks how single cycle data travels from the master into the caller's arrays. A mocked master
 * hands out the frames that frameOf builds; a Cycle reads one of them and a FrameRun several, and
 * the getters then fetch the data again from the connection's buffer. The tests compare these two
 * views, since a read that fails may still change what the getters find. Channel 0 has 12 bits and
 * channel 1 has 64.
 */
#include "tests/connection/with_mock_master.h"

namespace {

using biss::SingleCycleDataFrame;
using testing::Each;
using testing::ElementsAre;
using testing::Return;

// Each word becomes a 64-bit value with a good CRC, whatever length its channel has; tests that
// need a bad frame spoil single values afterwards. A run looks for lost frames in the header word.
SingleCycleDataFrame frameOf(const std::vector<std::uint64_t>& words, std::uint32_t counter = 0) {
    SingleCycleDataFrame frame{.headerWord = counter};
    for (const auto word : words) frame.values.push_back({.data = BitVector{64, word}, .crcOk = true});
    return frame;
}

class Frames : public WithMockMaster {
protected:
    Frames() {
        biss.set(0, Frame::length, 12);
        biss.set(1, Frame::length, 64);
        EXPECT_OK(BISS_WriteMasterParams(biss));
    }

    Cycle read(const SingleCycleDataFrame& frame) {
        ON_CALL(master, readSingleCycleData).WillByDefault(Return(frame));
        return Cycle{biss};
    }

    FrameRun readRun(std::uint32_t count, const std::vector<SingleCycleDataFrame>& frames) {
        ON_CALL(master, readSingleCycleDataFrames).WillByDefault(Return(frames));
        return FrameRun{biss, count};
    }

    void setGrayRange(std::uint32_t channel, std::uint32_t top, std::uint32_t bottom) {
        biss.set(channel, Frame::grayTop, top);
        biss.set(channel, Frame::grayBottom, bottom);
    }

    Words high = Words(8);
    Words low = Words(8);
};

// Two good channels report 2, not the 3 of a bit mask, and a bad second channel leaves 1. The word
// 0x12'3456789A arrives as high 0x12 and low 0x3456789A.
TEST_F(Frames, ReadScdSplitsTheWordsAndReportsTheLastGoodCrc) {
    auto frame = frameOf({0xA5C, 0x12'3456789A});
    const Cycle good = read(frame);
    EXPECT_OK(good.result);
    EXPECT_THAT(good.high, ElementsAre(0, 0x12, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(good.low, ElementsAre(0xA5C, 0x3456789A, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(good.crcStatus, 2U);
    EXPECT_EQ(good.registerDone, 0U);

    frame.values[1] = {.data = BitVector{64, 7}, .crcOk = false};
    const Cycle bad = read(frame);
    EXPECT_EQ(bad.result, Result::commFailed);
    EXPECT_EQ(bad.crcStatus, 1U);
    // The failed read hands out zeros, yet the buffer has taken the frame: the getter finds the 7
    // whose CRC was bad.
    EXPECT_THAT(bad.low, Each(0));
    EXPECT_OK(BISS_GetSCDFrame(biss, 0, high.data(), low.data(), nullptr, nullptr));
    EXPECT_EQ(low[1], 7U);
    EXPECT_EQ(Cycle(biss, 2).result, Result::invalidParameter);

    // A frame that the master flags is no good frame, though the CRCs, if any, say nothing against it.
    auto flagged = frameOf({5, 6});
    for (auto& value : flagged.values) value.error = true;
    const Cycle unreliable = read(flagged);
    EXPECT_EQ(unreliable.result, Result::commFailed);
    EXPECT_EQ(unreliable.crcStatus, 2U);
}

// Unlike a frame with a bad CRC, one with too few values is not stored, so the getter still finds
// the 5 and 6 of the cycle before.
TEST_F(Frames, AFrameThatLacksAChannelLeavesTheBufferAlone) {
    ASSERT_OK(read(frameOf({5, 6})).result);
    const Cycle incomplete = read(frameOf({1}));
    EXPECT_EQ(incomplete.result, Result::commFailed);
    EXPECT_EQ(incomplete.crcStatus, 1U);
    EXPECT_OK(BISS_GetSCDFrame(biss, 0, high.data(), low.data(), nullptr, nullptr));
    EXPECT_THAT(low, ElementsAre(5, 6, 0, 0, 0, 0, 0, 0));
}

// The rate changes after the fixture has programmed the master, so the run itself must pass it on,
// before it reads. Code 159 stands for 1000 Hz.
TEST_F(Frames, ARunSetsItsRateAndItsChannelsFirst) {
    biss.set(Com::frameRate, 159);
    const testing::InSequence inOrder;
    EXPECT_CALL(master, setFrameRate(1000));
    EXPECT_CALL(master, configureDataChannels);
    EXPECT_CALL(master, readSingleCycleDataFrames(1)).WillOnce(Return(std::vector{frameOf({1, 2})}));
    EXPECT_OK(FrameRun(biss, 1).result);
}

// From the top of the range down, each decoded bit is the sent bit XOR the decoded bit above it;
// bits outside the range stay. With the range 5 to 2, the 1000 within 0b11'1000'01 becomes 1111. A
// top beyond bit 63 is cut to the word, and a range wholly above it changes nothing.
TEST_F(Frames, EachChannelIsGrayDecodedWithItsOwnRange) {
    const struct {
        std::uint32_t top, bottom;
        std::uint64_t sent, decoded;
    } cases[] = {
        {3, 0, 0b0010, 0b0011},     {5, 2, 0b11'1000'01, 0b11'1111'01},         {4, 4, 0b10110, 0b10110},
        {63, 0, 1ULL << 63, ~0ULL}, {0xFFFFFFFF, 60, 1ULL << 63, 0xFULL << 60}, {200, 100, 6, 6},
    };
    setGrayRange(0, 11, 0);
    for (const auto [top, bottom, sent, decoded] : cases) {
        SCOPED_TRACE(top);
        setGrayRange(1, top, bottom);
        const Cycle cycle = read(frameOf({0x800, sent}));
        EXPECT_EQ(cycle.low[0], 0xFFFU);
        EXPECT_EQ(std::uint64_t{cycle.high[1]} << 32 | cycle.low[1], decoded);

        // The getters must not decode a second time, which would turn 0b0011 back into 0b0010.
        EXPECT_OK(BISS_GetSCDFrame(biss, 0, high.data(), low.data(), nullptr, nullptr));
        EXPECT_EQ(std::uint64_t{high[1]} << 32 | low[1], decoded);
        EXPECT_OK(BISS_GetSCDFrameEx(biss, 1, 1, high.data(), low.data(), nullptr, nullptr));
        EXPECT_EQ(std::uint64_t{high[0]} << 32 | low[0], decoded);
    }
}

// Counters may wrap, so 0xFFFFFFFF, 0, 1 is a whole run, and from 0 to 6 five frames are lost. In
// 7, 6, 9 the ends fit three frames, but the steps between them do not, and one lost frame is
// reported.
TEST_F(Frames, ARunReportsLostFramesAndStillDeliversItsData) {
    const struct {
        Words counters;
        const char* detail;
    } cases[] = {
        {{7, 8, 9}, ""},
        {{0xFFFFFFFF, 0, 1}, ""},
        {{7, 8, 10}, "During the USB transfer 1 BiSS frames were lost"},
        {{0xFFFFFFFF, 0, 6}, "During the USB transfer 5 BiSS frames were lost"},
        {{7, 0x4008, 9}, "During the USB transfer 1 BiSS frames were lost"},
        {{7, 6, 9}, "During the USB transfer 1 BiSS frames were lost"},
        {{7, 6, 8}, "During the USB transfer 1 BiSS frames were lost"},
    };
    for (const auto& [counters, detail] : cases) {
        // The fourth frame exceeds the count of 3; its counter 999 would show as a loss if the run
        // looked at it.
        const auto run = readRun(3, {frameOf({1, 0}, counters[0]), frameOf({2, 0}, counters[1]),
                                     frameOf({3, 0}, counters[2]), frameOf({4, 0}, 999)});
        EXPECT_FAILURE(run.result, *detail ? Result::usbDataLoss : Result::ok, detail);
        EXPECT_THAT(run.low, ElementsAre(1, 2, 3));
        EXPECT_EQ(run.counters, counters);
        EXPECT_THAT(run.status, Each(251));
    }
}

TEST_F(Frames, ABrokenRunDeliversNothing) {
    auto badSecondChannel = frameOf({1, 2});
    badSecondChannel.values[1].crcOk = false;
    const auto run = readRun(2, {frameOf({1, 2}), badSecondChannel});
    EXPECT_FAILURE(run.result, Result::commFailed, "Invalid CRC");
    EXPECT_THAT(run.low, Each(0));
    auto flagged = frameOf({1, 2});
    flagged.values[0].error = true;
    EXPECT_FAILURE(readRun(2, {flagged, frameOf({1, 2})}).result, Result::commFailed,
                   "The master flagged a data error");

    EXPECT_EQ(readRun(2, {frameOf({1, 2})}).result, Result::commFailed);
    EXPECT_EQ(readRun(1, {frameOf({})}).result, Result::commFailed);
    EXPECT_EQ(readRun(0, {}).result, Result::invalidParameter);
    // This leaves a good frame as the mock's answer, so that the next failure comes from the null
    // outputs.
    readRun(1, {frameOf({1, 2})});
    EXPECT_EQ(BISS_ReadSCDFrames(biss, 1, nullptr, nullptr, nullptr, nullptr), Result::commFailed);
}

TEST_F(Frames, TheGettersStayWithinTheBuffer) {
    EXPECT_FAILURE(BISS_GetScdContent(biss, 0, low.data()), Result::invalidParameter,
                   "No single cycle data read - internal buffer empty");
    // Of three delivered frames the run keeps the two it asked for, so index 1 is the last one
    // that can be read.
    ASSERT_OK(readRun(2, {frameOf({1, 2}, 7), frameOf({3, 4}, 8), frameOf({5, 6}, 9)}).result);

    std::uint32_t counter = 0;
    std::uint32_t status = 0;
    EXPECT_OK(BISS_GetSCDFrame(biss, 1, high.data(), low.data(), &counter, &status));
    EXPECT_THAT((Words{low[0], low[1], counter, status}), ElementsAre(3, 4, 8, 251));
    EXPECT_EQ(BISS_GetSCDFrame(biss, 2, high.data(), low.data(), nullptr, nullptr), Result::invalidParameter);

    const auto getChannel = [&](std::uint32_t count, std::uint32_t channel) {
        return BISS_GetSCDFrameEx(biss, count, channel, high.data(), low.data(), nullptr, nullptr);
    };
    // Channel 1 yields 2 and 4, one word per frame. Channel 2 carries no data: the call succeeds
    // and leaves the arrays as they are.
    EXPECT_OK(getChannel(2, 1));
    EXPECT_OK(getChannel(2, 2));
    EXPECT_THAT(low, ElementsAre(2, 4, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(getChannel(0, 0), Result::invalidParameter);
    EXPECT_FAILURE(getChannel(3, 0), Result::invalidParameter,
                   "sample count > count of current available samples");
    EXPECT_FAILURE(BISS_GetScdFrameContent(biss, 3, 0, 0, low.data()), Result::invalidParameter,
                   "sampleCount > count of current available samples");
}

TEST_F(Frames, ContentsAreCutFromTheTopOrFromTheBottom) {
    // Lengths 8, 8, 1 give 0xA5 and zeros from the top, as 4 bits are too few for the second
    // content. From the bottom, the last content takes bit 0, the second bits 8 to 1 (0x2E) and
    // the first the rest (0x5). A length of 0 reads all that is left there, 0xA5, but uses up no
    // bits. 0xFFFFFFFF + 1 must not wrap to 0, or the first content would read 0xC.
    const struct {
        Words lengths, fromTop, fromBottom;
    } cases[] = {
        {{8, 4}, {0xA5, 0xC}, {0xA5, 0xC}},
        {{8, 8, 1}, {0xA5, 0, 0}, {0x5, 0x2E, 0}},
        {{4, 0, 4}, {0xA, 0, 0x5}, {0x5, 0xA5, 0xC}},
        {{4, 0xFFFFFFFF, 1}, {0xA, 0, 0}, {0, 0x52E, 0}},
    };
    ASSERT_OK(read(frameOf({0xA5C, 0})).result);
    for (const auto& [lengths, fromTop, fromBottom] : cases) {
        biss.setContentLengths(0, lengths);
        EXPECT_EQ(biss.contentValues(0), fromTop);
        for (std::uint32_t i = 0; i < lengths.size(); ++i) {
            EXPECT_EQ(biss.output(BISS_GetScdFrameContent, 1U, 0U, i), fromBottom[i]) << i;
        }
    }
}

// A length of 64 is the edge case for masks: shifting a 64-bit 1 by 64 is undefined in C++.
TEST_F(Frames, WideContentsComeWhole) {
    biss.setContentLengths(1, {64});
    ASSERT_OK(read(frameOf({0, 0xFEDCBA98'76543210})).result);

    std::uint64_t value = 0;
    EXPECT_OK(BISS_GetScdFrameContentEx(biss, 1, 1, 0, &value));
    EXPECT_EQ(value, 0xFEDCBA98'76543210);
    EXPECT_OK(BISS_GetScdContentEx(biss, 1, high.data(), low.data()));
    EXPECT_THAT((Words{high[0], low[0]}), ElementsAre(0xFEDCBA98, 0x76543210));
}

}  // namespace
