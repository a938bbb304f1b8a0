/*
 * Tests single-cycle acquisition from the sensor's position to the words, the valid mask and the
 * contents cut out of them, mostly on several adapters. The bench programs the master and starts
 * the line, a test moves or disturbs the simulated sensor, and readFrame() returns result,
 * positions and mask for comparison. Further tests cover the start of the line by InitBissComm,
 * the USB block transfer with bad replies, and the tables of contents and labels.
 */
#include "src/BISS/bit_string.h"
#include "src/BISS/channel_format.h"
#include "tests/src/line_bench.h"

namespace legacy {
namespace {

using testing::ElementsAre;

constexpr std::array eachRoad{road::portA, road::kv1u, road::kv2u};

TEST(BitString, BuildsTextsAndTheirCrc) {
    // 5 is 0101 in four bits. Without the last argument set, the lowest bit comes first, giving
    // 1010.
    EXPECT_EQ(BuildBitString(5, 4, false), "1010");
    EXPECT_EQ(BuildBitString(5, 4, true), "0101");
    EXPECT_EQ(BuildBitString(1, 0, true), "");
    // The polynomial text also starts with its lowest term: 11001 is 0x13. A single 1 leaves the
    // remainder 0011, which reads 1100 from the lowest bit.
    EXPECT_EQ(CrcOfBitString("1", "11001"), "1100");
    EXPECT_EQ(CrcOfBitString(BuildBitString(0x1234, 16, false), "1100001"), BuildBitString(0x38, 6, false));
    EXPECT_EQ(CrcOfBitStrings("00000000", "1100001", "111111"), BuildBitString(0x08, 6, false));
}

TEST(ReadScd, DeliversEveryChannelOnEveryRoad) {
    for (const auto& road : {road::portA, road::portB, road::serial, road::kv1u, road::firstGeneration,
                             road::patientKv1u, road::engine, road::extended, road::kv2u, road::kv3u}) {
        LineBench bench{road, {{26, 0x43}, {13, 0}, {64, 0x13}}};
        const Positions positions{0x2ABCDEF, 0x1234, 0xFEDCBA9876543210};
        // The second argument is the channel. Each position fits its channel and the last fills
        // all 64 bits, so both result words are tested.
        for (std::size_t i = 0; i < positions.size(); ++i) bench.sensor().moveTo(positions[i], i);

        EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, positions, 0b111}));
    }
}

TEST(ReadScd, ReportsTheChannelWhoseCrcTheMasterRejects) {
    for (const auto& road : eachRoad) {
        LineBench bench{road, {{26, 0x43}, {13, 0x43}, {8, 0x13}}};
        bench.sensor().moveTo(77);
        bench.sensor().corruptCrc(1, 1);

        // The mask has one bit per channel, and only that of channel 1 is cleared. No position is
        // delivered after the master's rejection, so channel 0 shows 0 and not 77. The disturbance
        // lasts one frame, and the next is good.
        EXPECT_EQ(bench.readFrame(), (Frame{Result::CommFailed, {0, 0, 0}, 0b101}));
        EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {77, 0, 0}, 0b111}));
    }
}

TEST(ReadScd, ChecksInSoftwareWhatTheMasterCannot) {
    const struct {
        const char* name;
        sim::Channel channel;
        std::uint32_t closingValue;
    } cases[]{
        {"start value", {34, 0x43, 0x15}, 0},
        {"not inverted", {34, 0x43, 0x15, false}, 0},
        {"16-bit polynomial", {34, 0x190D9}, 0},
        {"closing value in place of the inversion", {34, 0x43}, 0x3F},
    };
    for (const auto& road : eachRoad) {
        for (const auto& [name, channel, closingValue] : cases) {
            SCOPED_TRACE(name);
            LineBench bench{road, {{8, 0x13}, channel}};
            // The constructor has described an inverted CRC. A closing value of 0x3F flips the
            // same six bits, so it takes the place of the inversion, and start() programs the
            // change.
            if (closingValue != 0) {
                bench.handle.SetFrameParam(1, FrameParam::ScdCrcInvert, 0);
                bench.handle.SetFrameParam(1, FrameParam::CrcClosingValue, closingValue);
                bench.start();
            }
            bench.sensor().moveTo(0x5A, 0);
            bench.sensor().moveTo(0x3DEADBEEF, 1);
            EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {0x5A, 0x3DEADBEEF}, 0b11}));

            bench.sensor().corruptCrc(1, 1);
            // The master does not check this CRC, so the frame is read as usual. Both positions
            // arrive, and only the mask tells that channel 1 is bad.
            EXPECT_EQ(bench.readFrame(), (Frame{Result::CommFailed, {0x5A, 0x3DEADBEEF}, 0b01}));
        }
    }
}

TEST(ReadScd, TakesTheCrcOfALongChannelFromTheNextBlock) {
    for (const auto& road : eachRoad) {
        LineBench bench{road, {{64, 0x43, 5}}};
        bench.sensor().moveTo(0x8123456789ABCDEF);
        // 64 data bits and six CRC bits make 70, more than one block holds. The rest goes to the
        // next block, so the mask has two bits although there is one position.
        EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {0x8123456789ABCDEF}, 0b11}));

        bench.sensor().flipBit(40, 1);
        EXPECT_EQ(bench.readFrame().result, Result::CommFailed);
    }
}

TEST(ReadScd, RefusesANinthBlock) {
    LineBench bench{road::kv2u};
    // Channel 0 needs two blocks, which pushes channel 7 from the eighth to a ninth.
    bench.describe(0, {64, 0x43, 5});
    bench.describe(7, {8, 0});
    bench.handle.WriteMasterParams(false);
    // Recording starts after the programming, so the empty list below proves that the frame is
    // refused before anything is sent.
    bench.record();

    EXPECT_EQ(bench.readFrame(), (Frame{Result::InvalidValue, Positions(8), 0}));
    EXPECT_THAT(bench.wire().writes, testing::IsEmpty());
}

TEST(ReadScd, NeverCallsAChannelValidThatWasNotAcquired) {
    // The CRC of zeros with a zero start is zero, so a check of the empty frame would pass.
    LineBench bench{road::kv1u, {{20, 0x190D9, 0, false}}};
    bench.adapter().unplug();
    EXPECT_EQ(bench.readFrame(), (Frame{Result::UsbError, {0}, 0}));

    std::uint32_t mask = 0;
    // Empty spans are too short for the one configured channel. A handle without an interface
    // reports that instead.
    EXPECT_EQ(bench.handle.ReadSCD({}, {}, mask), Result::InvalidParameter);
    EXPECT_EQ(LegacyBissHandle{}.ReadSCD({}, {}, mask), Result::InvalidInterface);
}

TEST(ReadScd, NeverCallsAChannelValidWhoseCrcNobodyChecked) {
    for (const auto& road : eachRoad) {
        // The master vouches for the last channel too, whose CRC it takes for data.
        LineBench bench{road, {{26, 0x43}, {13, 0x43}, {8, 0x43, 1}}};
        bench.sensor().corruptCrc(1, 1);
        // Channel 1 is rejected by the master, so the frame is not read and the software check of
        // channel 2 never runs. Its bit has to be cleared too, where a channel checked by the
        // master would keep it.
        EXPECT_EQ(bench.readFrame(), (Frame{Result::CommFailed, {0, 0, 0}, 0b001}));
    }
}

TEST(ReadScd, RestartsTheLineAfterAWatchdogError) {
    for (const auto& road : {road::portA, road::kv1u}) {
        LineBench bench{road, {{13, 0x43}}};
        bench.sensor().present = false;
        // Counted after the constructor, whose start() has already sent frames.
        const auto before = bench.line().frameCount();

        EXPECT_EQ(bench.readFrame().result, Result::Timeout);
        // One frame for the failed read and fourteen for the restart of the line.
        EXPECT_EQ(bench.line().frameCount() - before, 1U + 14U);

        bench.sensor().present = true;
        bench.sensor().moveTo(99);
        EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {99}, 1}));
    }
}

TEST(ReadScd, WaitsForASlowMasterAndGivesUpOnAHangingOne) {
    LineBench bench{road::portA, {{13, 0x43}}};
    bench.sensor().moveTo(99);
    bench.master().busyReads = 5;
    EXPECT_EQ(bench.readFrame(), (Frame{Result::Ok, {99}, 1}));

    bench.master().busyReads = 0;
    // Unlike the five busy reads above, this state does not end by itself, so the wait has to be
    // limited.
    bench.line().idleLevel = sim::Line::IdleLevel::stuckLow;
    EXPECT_EQ(bench.readFrame().result, Result::Timeout);
}

TEST(ReadScd, DecodesTheGrayField) {
    LineBench bench{road::kv1u, {{16, 0x43}, {50, 0x43, 1}}};
    bench.handle.SetFrameParam(0, FrameParam::GrayMsb, 11);
    bench.handle.SetFrameParam(0, FrameParam::GrayLsb, 4);
    bench.handle.SetFrameParam(1, FrameParam::GrayMsb, 49);
    bench.handle.SetFrameParam(1, FrameParam::GrayLsb, 2);
    bench.sensor().moveTo(0x8F35, 0);
    bench.sensor().moveTo(sim::toGray(0xC00012345678) << 2 | 1, 1);

    // Bits 11 to 4 of 0x8F35 are the Gray code 0xF3, which is 0xA2 in binary; the 8 above and the
    // 5 below stay, giving 0x8A25. The second field runs from bit 49 to bit 2 and so crosses the
    // border between the two words.
    EXPECT_THAT(bench.readFrame().positions, ElementsAre(0x8A25, 0xC00012345678ULL << 2 | 1));

    Value64 untouched{1, 2};
    // Bounds in this order enclose no field, and the output must keep its former value.
    GrayToBinary({0, 0xF30}, 4, 11, untouched);
    EXPECT_TRUE(untouched.equals(Value64{1, 2}));
}

TEST(InitBissComm, RunsFourteenShortFramesAndRestoresTheConfiguration) {
    LineBench bench{road::kv1u, {{26, 0x43}}};
    bench.line().startRecording();
    bench.master().recording = true;

    EXPECT_EQ(bench.handle.InitBissComm(), Result::Ok);
    EXPECT_EQ(bench.line().cdmBits(), std::string(14, '0'));
    // For these frames channel 0 is cut to a single bit, 0x40 + 0, and 0xED takes the value it has
    // for SSI. Afterwards both registers must hold the configured values again.
    EXPECT_THAT(bench.master().writes, testing::IsSupersetOf({sim::RegisterWrite{0xC0, 0x40}, {0xED, 0xAA}}));
    EXPECT_EQ(bench.master().readRegister(0xC0), 0x59);
    EXPECT_EQ(bench.master().readRegister(0xED), 0x55);
}

TEST(InitBissComm, ClocksALowDataLineFree) {
    LineBench bench{road::kv1u, {{26, 0x43}}};
    bench.line().idleLevel = sim::Line::IdleLevel::lowUntilClocked;
    EXPECT_EQ(bench.handle.InitBissComm(), Result::Ok);

    bench.line().idleLevel = sim::Line::IdleLevel::stuckLow;
    EXPECT_EQ(bench.handle.InitBissComm(), Result::CommFailed);
    // The length is restored after a failure as well: 26 data bits plus six of CRC.
    EXPECT_EQ(bench.frameParam(0, FrameParam::ScdLength), 32U);
}

TEST(InitBissComm, ForgivesOnlyTheFirstUsbFrameAndTheKv3uAny) {
    // Without a sensor the first frame fails on both. The KV2U stops at the second failure, while
    // the KV3U goes on through the fourteen frames after the first.
    for (const auto& [road, expected, frames] :
         {std::tuple{road::kv2u, Result::CommFailed, 2U}, {road::kv3u, Result::Ok, 15U}}) {
        LineBench bench{road};
        EXPECT_EQ(bench.handle.InitBissComm(), expected);
        EXPECT_EQ(bench.line().frameCount(), frames);
    }
}

TEST(UsbScdBlock, AsksOnlyForTheBytesInUse) {
    LineBench bench{road::kv2u, {{13, 0}}};
    bench.sensor().moveTo(0x1234);
    bench.record();
    // The filler shows that the whole buffer is written: the two bytes of 0x1234 come lowest
    // first, and the bytes that were not asked for become 0.
    std::vector<std::uint8_t> data(16, 0xEE);
    std::uint8_t status = 0;
    std::uint32_t mask = 0;

    EXPECT_EQ(bench.handle.ReadUsbScdBlock(2, data, status, mask, 4), Result::Ok);
    EXPECT_THAT(bench.wire().writes,
                ElementsAre(sim::Bytes{8, 0, 0x25, 0x1F, 0xF4, 4, 0, 0, 1, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_THAT(data, ElementsAre(0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(UsbScdBlock, NeverDeliversAShortOrUnconfirmedReply) {
    const sim::Bytes shortConfirmation{0, 0, 0, 0, 0xF0, 0xFB, 0xF4, 0, 0, 0x11, 1, 0x22};
    const sim::Bytes busy{0, 0, 0, 0, 0xF0, 0xFA, 0xF4, 4, 0, 0x11, 1, 0x22, 2, 0x33, 3, 0x44, 0xFF, 0xFF};
    const struct {
        const char* name;
        std::vector<sim::Bytes> replies;
        Result expected;
    } cases[]{
        {"too short", {shortConfirmation}, Result::MasterCommFailed},
        {"never confirmed", std::vector(6, busy), Result::MasterCommFailed},
        {"no reply", {}, Result::Timeout},
    };
    for (const auto& [name, replies, expected] : cases) {
        SCOPED_TRACE(name);
        LineBench bench{road::kv2u, {{26, 0x43}}};
        // The silent adapter answers with nothing but the queued replies, so the case without any
        // runs into the time-out.
        bench.usb().silent = true;
        for (const auto& reply : replies) bench.usb().send(reply);

        EXPECT_EQ(bench.readFrame(), (Frame{expected, {0}, 0}));
    }
}

TEST(Contents, CutTheChannelWordFromItsTop) {
    LineBench bench{road::kv2u, {{60, 0}}};
    bench.handle.SetContentInfo(0, 0, {.length = 40});
    bench.handle.SetContentInfo(0, 2, {.length = 19});
    bench.handle.SetContent(0, 1, {.unused = true, .length = 1}, Table::active);
    // The lengths 40, 1 and 19 fill the 60 bits from the top. The first content is 0xABCDEF0123;
    // of the remaining 0xF5555 the top bit is unused and delivered as 0, which leaves 0x75555.
    bench.sensor().moveTo(0xABCDEF0123'F5555);
    bench.readFrame();

    Words high(3);
    Words low(3);
    EXPECT_EQ(bench.handle.GetContentValues(0, high, low), Result::Ok);
    EXPECT_THAT(joined(high, low), ElementsAre(0xABCDEF0123, 0, 0x75555));

    // Lengths come from files.
    bench.handle.SetContentInfo(0, 0, {.length = 0x7FFFFFFF});
    // The first two lengths add up to 0xFFFFFFFF, and the 19 bits of the third overflow 32 bits.
    // The last content still has to come from the bottom of the word.
    bench.handle.SetContentInfo(0, 1, {.length = 0x80000000});
    EXPECT_EQ(bench.handle.GetContentValues(0, {}, low), Result::Ok);
    EXPECT_EQ(low[2], 0x75555U);

    // Two words are too few for three contents, and channel 8 lies past the last one, 7. An empty
    // span for the high words is accepted, as above.
    EXPECT_EQ(bench.handle.GetContentValues(0, {}, std::span{low}.first(2)), Result::InvalidParameter);
    EXPECT_EQ(bench.handle.GetContentValues(8, {}, low), Result::InvalidParameter);
}

TEST(Contents, GrowOnDemandAndKeepLabelsAndNumbersApart) {
    LegacyBissHandle handle;
    EXPECT_EQ(handle.SetContentLabel(1, 5, "ST", "deg"), Result::Ok);
    EXPECT_EQ(handle.SetContentInfo(1, 5, {.zero = 7, .length = 13, .offset = 3}), Result::Ok);
    // Using index 5 makes six contents, those before it included.
    EXPECT_EQ(handle.parameters().frameValue(1, FrameParam::ScdContentCnt), 6U);

    ContentInfo info;
    std::string label;
    std::string unit;
    handle.GetContentInfo(1, 5, info);
    handle.GetContentLabel(1, 5, label, unit);
    // 8192 was never set: it is 2 to the power of the length, 13.
    EXPECT_EQ(info, (ContentInfo{1, 13, 8192, 3}));
    EXPECT_EQ(label + unit, "STdeg");

    // Reading past the last content is no error and resets info to its defaults.
    EXPECT_EQ(handle.GetContentInfo(1, 6, info), Result::Ok);
    EXPECT_EQ(info, ContentInfo{});
    EXPECT_EQ(handle.SetContentLabel(1, 0x10000, "", ""), Result::InvalidParameter);
    EXPECT_EQ(handle.SetContentInfo(8, 0, {}), Result::InvalidParameter);
    EXPECT_EQ(handle.CopyContents(7, 0, true), Result::InvalidParameter);
}

TEST(ChannelLabels, KeepWhatIsNotGivenAndEndAtAComma) {
    LegacyBissHandle handle;
    handle.SetChannelLabels(2, "Maker, Inc.", "old", "fine");
    // A null pointer leaves the stored text as it is. The second label is cut at its comma, while
    // the first one, stored above, keeps its own.
    handle.SetChannelLabels(2, nullptr, "ABC,rev2", nullptr);

    std::array<std::string, 3> labels;
    EXPECT_EQ(handle.GetChannelLabels(2, labels[0], labels[1], labels[2]), Result::Ok);
    EXPECT_THAT(labels, ElementsAre("Maker, Inc.", "ABC", "fine"));
}

}  // namespace
}  // namespace legacy
