#include "tests/src/line_bench.h"

namespace legacy {
namespace {

using testing::Each;
using testing::ElementsAre;

constexpr std::uint32_t untouched = 0xDEAD;

/// The caller's side of a run of frames.
struct Frames {
    explicit Frames(std::size_t count) : high(count, untouched), low(high), counters(high), statuses(high) {}

    FrameArrays arrays() { return {high, low, counters, statuses}; }
    Positions positions() const { return joined(high, low); }
    Result acquire(LineBench& bench) {
        return bench.handle.ReadUsbScdFrames(static_cast<std::uint32_t>(low.size()), arrays());
    }

    Words high;
    Words low;
    Words counters;
    Words statuses;
};

Positions rising(std::uint64_t first, std::size_t count) {
    Positions positions(count);
    for (auto& position : positions) position = first++;
    return positions;
}

// Starting the automatic sequence runs one frame, and the first two that are sent are not stored.
constexpr std::uint64_t framesBeforeFirst = 3;

TEST(UsbFrames, StoreEveryChannelOfEveryFrame) {
    const struct {
        const char* name;
        std::vector<sim::Channel> channels;
    } cases[]{
        {"checked by the master", {{18, 0x43}, {32, 0}}},
        {"checked in software", {{18, 0x43, 1}, {32, 0x190D9}}},
        {"a whole block before another", {{64, 0}, {32, 0x43}}},
    };
    for (const auto& road : {road::kv2u, road::kv3u}) {
        for (const auto& [name, channels] : cases) {
            SCOPED_TRACE(name);
            LineBench bench{road, channels};
            bench.sensor().moveTo(0x20000, 0);
            bench.sensor().moveTo(0x80000000, 1);
            bench.sensor().stepPerFrame = 1;

            Frames frames{100};
            ASSERT_EQ(frames.acquire(bench), Result::Ok);
            EXPECT_EQ(frames.positions(), rising(0x20000 + framesBeforeFirst, 100));
            EXPECT_EQ(frames.counters.back() - frames.counters.front(), 99U);
            EXPECT_THAT(frames.statuses, Each(0xFB));
            EXPECT_FALSE(bench.master().automaticFramesOn());

            EXPECT_EQ(bench.handle.GetUsbScdChannelFrames(100, 1, {frames.high, frames.low}), Result::Ok);
            EXPECT_EQ(frames.positions(), rising(0x80000000 + framesBeforeFirst, 100));
        }
    }
}

TEST(UsbFrames, AreRequestedOnceAndReadInPackages) {
    LineBench bench{road::kv2u, {{18, 0x43}}};
    bench.record();
    Frames{100}.acquire(bench);

    EXPECT_THAT(bench.wire().writes.at(0),
                ElementsAre(8, 0, 0xA7, 0x1F, 0xF4, 1, 0, 0, 1, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF));
    const auto isPackage = [](const sim::Bytes& bytes) { return bytes.size() == 23 * 22; };
    EXPECT_EQ(std::ranges::count_if(bench.wire().reads, isPackage), 6);
}

TEST(UsbFrames, PairALongChannelWithItsCrcBlock) {
    for (const std::uint32_t index : {0U, 1U}) {
        std::vector<sim::Channel> channels(index, {8, 0x43, 1});
        channels.push_back({64, 0x43, 5});
        LineBench bench{road::kv2u, channels};
        bench.sensor().moveTo(0x8123456789ABCDEF, index);

        Frames frames{3};
        EXPECT_EQ(frames.acquire(bench), Result::Ok);
        bench.handle.GetUsbScdChannelFrames(3, index, frames.arrays());
        EXPECT_THAT(frames.positions(), Each(0x8123456789ABCDEF));

        bench.sensor().corruptCrc(sim::always, index);
        EXPECT_EQ(frames.acquire(bench), Result::CommFailed);
    }
}

TEST(UsbFrames, CheckACrcThatHasAClosingValue) {
    LineBench bench{road::kv2u, {{18, 0x43}}};
    bench.handle.SetFrameParam(0, FrameParam::ScdCrcInvert, 0);
    bench.handle.SetFrameParam(0, FrameParam::CrcClosingValue, 0x3F);
    bench.start();
    bench.sensor().moveTo(0x3ABCD);

    Frames frames{3};
    EXPECT_EQ(frames.acquire(bench), Result::Ok);
    EXPECT_THAT(frames.positions(), Each(0x3ABCD));

    bench.sensor().corruptCrc();
    EXPECT_EQ(frames.acquire(bench), Result::CommFailed);
}

TEST(UsbFrames, AnswerQueriesByFrameAndByContent) {
    LineBench bench{road::kv2u, {{8, 0}, {18, 0x43}}};
    bench.handle.SetContentInfo(1, 0, {.length = 16});
    bench.handle.SetContentInfo(1, 1, {.length = 2});
    bench.sensor().moveTo(0x1234 << 2, 1);
    bench.sensor().stepPerFrame = 4;
    Frames frames{3};
    Words values(3);
    EXPECT_EQ(bench.handle.GetContentFrameValues(1, 0, values), Result::InvalidParameter);
    frames.acquire(bench);

    EXPECT_EQ(bench.handle.GetContentFrameValues(1, 0, values), Result::Ok);
    EXPECT_THAT(values, ElementsAre(0x1237, 0x1238, 0x1239));
    EXPECT_EQ(bench.handle.GetContentFrameValues(1, 2, values), Result::Ok);
    EXPECT_EQ(values[0], 0x1237U);

    Frames one{2};
    std::uint32_t counter = 0;
    EXPECT_EQ(bench.handle.GetUsbScdFrame(2, one.high, one.low, &counter, nullptr), Result::Ok);
    EXPECT_THAT(one.positions(), ElementsAre(20, 0x1239 << 2));
    EXPECT_EQ(counter, frames.counters[2]);

    EXPECT_EQ(bench.handle.GetUsbScdFrame(3, one.high, one.low, nullptr, nullptr), Result::InvalidParameter);
    EXPECT_EQ(bench.handle.GetUsbScdChannelFrames(2, 0, one.arrays()), Result::InvalidParameter);
    EXPECT_EQ(bench.handle.GetUsbScdChannelFrames(3, 8, frames.arrays()), Result::InvalidParameter);
    EXPECT_EQ(bench.handle.GetContentFrameValues(1, 0, one.low), Result::InvalidParameter);
}

TEST(UsbFrames, ReportWhatWentWrong) {
    const auto badCrcAtFrame = [](std::uint32_t frame) {
        return [frame](LineBench& bench) {
            bench.sensor().beforeFrame = [at = bench.sensor().frameCount() + frame](sim::Sensor& sensor) {
                if (sensor.frameCount() == at) sensor.corruptCrc(1);
            };
        };
    };
    const struct {
        const char* name;
        std::function<void(LineBench&)> fault;
        Result expected;
        bool delivered;
    } cases[]{
        {"one bad frame", badCrcAtFrame(50), Result::CommFailed, true},
        {"no data from the start", [](auto& b) { b.sensor().corruptCrc(); }, Result::CommFailed, false},
        {"frames too fast", [](auto& b) { b.master().forcedErrors = 0x40; }, Result::AgsFailed, false},
        {"lost frames",
         [](auto& b) {
             b.usb().firstLostFrame = 50;
             b.usb().lostFrames = 1;
         },
         Result::UsbDataLoss, true},
        {"a short last package", [](auto& b) { b.usb().runLength = 120; }, Result::MasterCommFailed, false},
        {"a package never arrives", [](auto& b) { b.usb().runLength = 4 * 23; }, Result::Timeout, false},
        {"a read is not submitted", [](auto& b) { b.world().failCall("libusb_submit_transfer", -1, 1, 4); },
         Result::MasterCommFailed, false},
    };
    for (const auto& [name, fault, expected, delivered] : cases) {
        SCOPED_TRACE(name);
        LineBench bench{road::kv2u, {{18, 0x43}}};
        bench.sensor().moveTo(5);
        fault(bench);

        Frames frames{100};
        EXPECT_EQ(frames.acquire(bench), expected);
        EXPECT_THAT(frames.low, Each(delivered ? 5 : untouched));
        EXPECT_FALSE(bench.master().automaticFramesOn());
        EXPECT_EQ(bench.world().openCount(sim::Resource::usbPendingTransfer), 0U);
    }
}

TEST(UsbFrames, RefuseWhatCannotBeAcquired) {
    {
        LineBench bench{road::kv1u};
        EXPECT_EQ(Frames{1}.acquire(bench), Result::InvalidInterface);

        Result code{};
        ErrorClass errorClass{};
        std::string text;
        bench.handle.GetLastErrorRecord(code, errorClass, text);
        EXPECT_EQ(errorClass, ErrorClass{4});
        EXPECT_EQ(
            text,
            "The procedure does not work with an KV1U interface. An KV2U or KV3U interface is required.");
    }
    LineBench bench{road::kv2u, {{18, 0x43}}};
    EXPECT_EQ(Frames{0}.acquire(bench), Result::InvalidValue);
    EXPECT_EQ(bench.handle.ReadUsbScdFrames(3, Frames{2}.arrays()), Result::InvalidParameter);

    bench.handle.SetFrameParam(0, FrameParam::ScdLength, 5000);
    std::uint32_t framesPerPackage = 0;
    EXPECT_EQ(Frames{1}.acquire(bench), Result::InvalidValue);
    EXPECT_EQ(bench.handle.StartUsbScdStream(framesPerPackage), Result::InvalidValue);
}

TEST(UsbFrames, RestoreTheFrameRateAfterARegisterAccess) {
    LineBench bench{road::kv2u, {{18, 0x43}}};
    bench.handle.SetComParam(ComParam::FreqAgsReg, 150);
    bench.read(RegisterMode::controlCommunication, 0, 0, 1);
    ASSERT_EQ(bench.master().readRegister(0xE8), 150);

    EXPECT_EQ(Frames{1}.acquire(bench), Result::Ok);
    EXPECT_EQ(bench.master().readRegister(0xE8), 124);
}

TEST(UsbStream, DeliversEverySecondPackageUntilItIsStopped) {
    LineBench bench{road::kv2u, {{18, 0x43}}};
    bench.sensor().stepPerFrame = 1;
    std::uint32_t size = 0;
    ASSERT_EQ(bench.handle.StartUsbScdStream(size), Result::Ok);
    ASSERT_EQ(size, 23U);

    Frames frames{size};
    EXPECT_EQ(bench.handle.ReadUsbScdStream(false, frames.arrays()), Result::Ok);
    EXPECT_EQ(frames.positions(), rising(1 + 3 * size, size));
    EXPECT_TRUE(bench.master().automaticFramesOn());

    EXPECT_EQ(bench.handle.ReadUsbScdStream(true, frames.arrays()), Result::Ok);
    EXPECT_EQ(frames.positions(), rising(1 + 5 * size, size));
    EXPECT_FALSE(bench.master().automaticFramesOn());
}

TEST(UsbStream, EndsAtAPackageWithoutDataOrAShortOne) {
    LineBench bench{road::kv2u, {{18, 0x43}}};
    std::uint32_t size = 0;
    bench.usb().runLength = 3 * 23 + 5;
    ASSERT_EQ(bench.handle.StartUsbScdStream(size), Result::Ok);

    Frames frames{size};
    EXPECT_EQ(bench.handle.ReadUsbScdStream(false, frames.arrays()), Result::MasterCommFailed);
    EXPECT_THAT(frames.low, Each(untouched));

    bench.sensor().corruptCrc();
    EXPECT_EQ(bench.handle.StartUsbScdStream(size), Result::CommFailed);
    EXPECT_FALSE(bench.master().automaticFramesOn());
}

}  // namespace
}  // namespace legacy
