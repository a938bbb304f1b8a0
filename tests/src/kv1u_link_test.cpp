/*
 * Tests the USB link down to the bytes it sends, using a simulated adapter whose answers can be
 * scripted, shortened or made to fail. Register accesses and RAM transfers are packed into command
 * streams, and the answers are cut up again by position, so a lost or stray byte must fail the
 * whole exchange. Low-level transfers throw LinkFailure, while register and RAM calls turn the
 * same trouble into a result code. The tests also check that the caller's data is changed only
 * when a transfer delivers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/usb/legacy_usb_link.h"
#include "tests/support/bench.h"

namespace legacy {
namespace {

using sim::Bytes;
using testing::ElementsAre;
using Setting = LegacyFtdiDevice::Setting;
using Queue = LegacyFtdiDevice::Queue;

const Bytes ram{1, 2, 3, 4, 5, 6, 7, 8};
// A pattern that differs from ram in all positions, so that a partial copy is noticed.
const Bytes untouched(8, 0xEE);

class Kv1uLink : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(link.openAdapter("KV1U A", false));
        // Clears the traffic of opening, so that index 0 in the log is the first write of the
        // test.
        bench.record();
    }

    /// Scripts the answers to the read frames of the next stream.
    void answer(Bytes values, const Bytes& more = {}) {
        for (const auto value : more) values.push_back(value);
        // Each read frame returns three bytes with the value in the last one. The filler 0xAA
        // makes a wrong offset visible: the answer 0x83 arrives as AA AA 83.
        Bytes reply(3 * values.size(), 0xAA);
        for (std::size_t i = 0; i < values.size(); ++i) reply[3 * i + 2] = values[i];
        bench.stream().scriptReply(reply);
    }

    Result readFrames(const LegacyUsbLink::Cycle& cycle, std::uint32_t* regFlag = nullptr) {
        return link.readRamFrames(data, validMask, 1, cycle, regFlag);
    }

    // Returns the values written to register F5 since the last recording. It also insists that
    // nothing else was sent and that all went out in one USB write, then restarts the log for the
    // next call.
    Bytes lineControlWrites() {
        Bytes values;
        for (const auto& frame : bench.wire().spiFrames) {
            EXPECT_THAT(frame, ElementsAre(2, 0xF5, testing::_));
            values.push_back(frame.back());
        }
        EXPECT_EQ(bench.wire().writes.size(), 1U);
        bench.record();
        return values;
    }

    support::Bench bench{sim::AdapterKind::kv1u};
    LegacyUsbLink link;
    Bytes data = untouched;
    std::uint32_t validMask = 0;
};

TEST(FtdiDevice, SettingsAndOpening) {
    const support::Bench bench{sim::AdapterKind::kv1u};
    LegacyFtdiDevice device;
    std::uint32_t value = 1;
    // Setting 10 is unknown: reading it gives status 6 and still overwrites the value with 0.
    EXPECT_EQ(static_cast<int>(device.getSetting(static_cast<Setting>(10), value)), 6);
    EXPECT_EQ(value, 0U);
    EXPECT_EQ(static_cast<int>(device.setSetting(static_cast<Setting>(10), 1)), 6);
    // Closing a device that was not opened succeeds without reaching the driver.
    EXPECT_EQ(device.closeDevice(), FtdiStatus::ok);
    EXPECT_EQ(bench.world().driverCalls(), 0U);

    bench.record();
    ASSERT_EQ(device.openByDescription("KV1U A"), FtdiStatus::ok);
    EXPECT_EQ(device.initMpsse(2), FtdiStatus::ok);
    EXPECT_THAT(bench.wire().calls,
                ElementsAre("FT_OpenEx", "FT_GetDriverVersion", "FT_SetLatencyTimer", "FT_SetBitMode",
                            "FT_SetBitMode", "FT_SetTimeouts", "FT_Write", "FT_Purge"));
    // A new device has all its settings at zero, so pins and divisor go out as zeros.
    EXPECT_THAT(bench.wire().writes, ElementsAre(Bytes{0x80, 0, 0, 0x82, 0, 0, 0x86, 0, 0, 0x85}));
    EXPECT_EQ(bench.ftdi().latencyMs, 16);
    EXPECT_EQ(bench.ftdi().readTimeoutMs, 1000U);

    // The two bytes of the levels arrive by different ways: 0xA0 through getBitMode, and 0x12 as a
    // setting that readPins refreshes.
    bench.ftdi().inputLevels = 0x12A0;
    std::uint8_t levels = 0;
    EXPECT_EQ(device.getBitMode(levels), FtdiStatus::ok);
    EXPECT_EQ(levels, 0xA0);
    EXPECT_EQ(device.readPins(), FtdiStatus::ok);
    device.getSetting(Setting::PortValueH, value);
    EXPECT_EQ(value, 0x12U);
    EXPECT_EQ(device.getDeviceInfo(), FtdiStatus::ok);
    EXPECT_TRUE(device.purgeTransmit());

    // A failed purge makes the whole setup fail with status 18, yet the device can still be
    // closed.
    bench.world().failCall("FT_Purge", 4);
    EXPECT_EQ(static_cast<int>(device.initMpsse(2)), 18);
    EXPECT_EQ(device.closeDevice(), FtdiStatus::ok);
}

TEST_F(Kv1uLink, GenericTransfers) {
    // Generic transfers take their command bytes from these settings, so both must be set before
    // the first transfer.
    link.setSetting(Setting::MpsseWriteCommand, 0x11);
    link.setSetting(Setting::MpsseReadCommand, 0x35);
    EXPECT_EQ(link.mpsseWrite(Bytes{2, 0xE8, 0x5C}, true), FtdiStatus::ok);
    Bytes frame{3, 0xE8, 0};
    EXPECT_EQ(link.mpsseRead(frame, true), FtdiStatus::ok);
    EXPECT_EQ(frame[2], 0x5C);
    // Level 0x10 clears the select bit 0x08 around the frame, and 0x18 sets it again. The length
    // is sent minus one, low byte first, so 2, 0 stands for three bytes. 0x87 makes the adapter
    // return its answer at once.
    EXPECT_EQ(bench.wire().writes.at(1), (Bytes{0x80, 0x10, 0x1B, 0x82, 0, 0x0A, 0x35, 2, 0, 3, 0xE8, 0, 0x87,
                                                0x80, 0x18, 0x1B, 0x82, 0, 0x0A}));

    // The frame needs exactly three bytes back. One too few and one too many both give status 19,
    // and leftovers are discarded so that they cannot shift the next answer.
    for (const Bytes& reply : {Bytes(2), Bytes(4)}) {
        frame = {3, 0xE8, 0};
        bench.stream().scriptReply(reply);
        EXPECT_EQ(static_cast<int>(link.mpsseRead(frame, true)), 19);
        EXPECT_EQ(bench.stream().waitingBytes(), 0U);
    }
}

TEST_F(Kv1uLink, RegisterFrames) {
    std::uint8_t value = 0;
    EXPECT_EQ(link.writeMasterRegister(0xF4, 0x80), Result::Ok);
    EXPECT_EQ(link.readMasterRegister(0xEB, value), Result::Ok);
    EXPECT_EQ(value, 0x83);
    // Unlike the generic transfers, these streams leave the high pins alone, and the read sends
    // 0x87 after the select line is released.
    EXPECT_THAT(bench.wire().writes,
                ElementsAre(Bytes{0x80, 0x10, 0x1B, 0x11, 2, 0, 2, 0xF4, 0x80, 0x80, 0x18, 0x1B},
                            Bytes{0x80, 0x10, 0x1B, 0x35, 2, 0, 3, 0xEB, 0, 0x80, 0x18, 0x1B, 0x87}));
}

TEST_F(Kv1uLink, StrayBytesFailOneReadAndAreGone) {
    std::uint8_t value = 0;
    // The extra byte would shift the answer by one position. The read fails without touching the
    // value and empties the queue, so the next read works.
    bench.stream().send({0x55});
    EXPECT_EQ(link.readMasterRegister(0xEB, value), Result::UsbError);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(link.readMasterRegister(0xEB, value), Result::Ok);
    EXPECT_EQ(value, 0x83);
}

TEST_F(Kv1uLink, MixedFrames) {
    // The second list marks reads with 1, and the third supplies the values for the writes in
    // turn. E8 gets 0x11 and reads it back, E6 gets 0x22, EB answers 0x83 and E6 reads 0x22, so
    // the three reads give three answers.
    const auto answers = link.transferMixedFrames(Bytes{0xE8, 0xE8, 0xE6, 0xEB, 0xE6}, Bytes{0, 1, 0, 1, 1},
                                                  Bytes{0x11, 0x22});
    EXPECT_EQ(answers, (Bytes{0x11, 0x83, 0x22}));
    EXPECT_EQ(bench.wire().writes.size(), 1U);

    bench.stream().send({0x55});
    EXPECT_THROW(link.transferMixedFrames(Bytes{0xEB}, Bytes{1}, {}), LinkFailure);
}

TEST_F(Kv1uLink, AShortReadIsALinkFailureInEveryOperation) {
    const Bytes addresses{0xEB, 0xEA};
    std::uint8_t value = 0;
    // Each read returns at most two bytes, fewer than even a single frame needs.
    bench.stream().readLimit = 2;
    EXPECT_EQ(link.readMasterRegister(0xEB, value), Result::UsbError);
    EXPECT_THROW(link.transferReadFrames(addresses, Queue::general, std::nullopt), LinkFailure);
    EXPECT_THROW(link.transferMixedFrames(addresses, Bytes{1, 1}, {}), LinkFailure);
    EXPECT_EQ(readFrames({.instruction = 4}), Result::UsbError);
    EXPECT_EQ(link.readRamFramesRestart(data, validMask, 1), Result::UsbError);
    EXPECT_EQ(data, untouched);

    // With nothing left over, only the length shows the loss.
    bench.stream().readLimit = sim::unlimited;
    bench.stream().discardWaiting();
    // One answer is scripted for two read frames, so three of six bytes arrive.
    answer({0x83});
    EXPECT_THROW(link.transferReadFrames(addresses, Queue::general, std::nullopt), LinkFailure);
    answer({0x83});
    EXPECT_THROW(link.transferMixedFrames(addresses, Bytes{1, 1}, {}), LinkFailure);
}

TEST_F(Kv1uLink, ACycleIsOneStreamThatWaitsAsLongAsTheClockNeeds) {
    // Pairs a clock code with the filler reads expected between the start and the status. They
    // keep the bus busy while the cycle runs: code 0 needs 4, and 0x1F needs 600.
    for (const auto& [clockCode, fillers] : {std::pair{0U, 4U}, {4, 16}, {0x10, 0}, {0x1F, 600}}) {
        std::vector<Bytes> frames{{2, 0xF4, 1}};
        // The start frame is followed by the fillers, then by F4, F0, F3 and the eight RAM bytes.
        // For code 0 that makes 1 + 4 + 11 = 16 frames.
        frames.resize(1 + fillers, Bytes{3, 0xF0, 0});
        for (const std::uint8_t address : {0xF4, 0xF0, 0xF3, 0, 1, 2, 3, 4, 5, 6, 7}) {
            frames.push_back({3, address, 0});
        }

        bench.record();
        readFrames({.clockCode = clockCode, .instruction = 1});
        EXPECT_EQ(bench.wire().spiFrames, frames) << clockCode;
        EXPECT_EQ(bench.wire().writes.size(), 1U);
    }
}

TEST_F(Kv1uLink, RetainsAStreamUntilItIsInvalidatedOrThePinsChange) {
    const auto& writes = bench.wire().writes;
    answer({0, 0, 0, 0, 0, 0xD0, 0}, ram);
    readFrames({.instruction = 2});
    answer({0, 0, 0, 0, 0, 0xD0, 0}, ram);
    // Code 4 alone would call for 16 fillers, but the retained stream with 4 is sent again.
    // Whoever changes the clock therefore has to invalidate the streams.
    readFrames({.clockCode = 4, .instruction = 2});
    EXPECT_EQ(writes.at(1), writes.at(0));

    link.invalidateStreams();
    readFrames({.clockCode = 4, .instruction = 2});
    EXPECT_GT(writes.at(2).size(), writes.at(0).size());

    // The stream contains pin levels, so sending an old one would set the user's pin back. A pin
    // change must therefore rebuild it.
    link.setUserPins(0x20, 0x20, true);
    readFrames({.clockCode = 4, .instruction = 2});
    EXPECT_EQ(bench.ftdi().levels() & 0x20, 0x20);
}

// One status byte and what a transfer has to make of it. Where delivered is false, the caller's
// data must keep its old content even though the RAM bytes arrived. validLow is the first of the
// two flag bytes.
struct Verdict {
    std::uint8_t status;
    Result result;
    std::uint32_t validMask;
    bool delivered;
    std::uint8_t validLow = 0x0A;
};

TEST_F(Kv1uLink, JudgesTheStatusOfACycle) {
    // Single bits decide: 0x72 and 0x52 differ in bit 5, and only the first delivers data. 0x52
    // and 0x42 differ in bit 4; without it the flags are read to find the valid slaves. 0xBF lacks
    // bit 6 and is a timeout. 0x60 delivers its data although the result is a failure.
    const Verdict verdicts[] = {
        {0xD0, Result::Ok, 0xFF, true},          {0x72, Result::Ok, 0xFF, true},
        {0x52, Result::CommFailed, 0xFF, false}, {0x42, Result::CommFailed, 0x83, false},
        {0x60, Result::CommFailed, 0x83, true},  {0xBF, Result::Timeout, 0, false}};
    for (const auto& verdict : verdicts) {
        SCOPED_TRACE(int{verdict.status});
        data = untouched;
        validMask = 0;
        std::uint32_t regFlag = 0;
        // The four nines answer the fillers and are ignored. Then come F4, the status from F0, and
        // F3, whose bit 0x40 sets the register flag even on a timeout.
        answer({9, 9, 9, 9, 0, verdict.status, 0x40}, ram);
        // The flags come in two separate reads, hence two replies. Every second bit counts: 0x0A
        // has bits 1 and 3 for slaves 0 and 1, and bit 7 of the second byte stands for slave 7,
        // which gives 0x83.
        if (verdict.validMask == 0x83) {
            answer({verdict.validLow});
            answer({0x80});
        }
        EXPECT_EQ(readFrames({.instruction = 4}, &regFlag), verdict.result);
        EXPECT_EQ(validMask, verdict.validMask);
        EXPECT_EQ(data, verdict.delivered ? ram : untouched);
        EXPECT_EQ(regFlag, 1U);
    }
    // F4 still shows the instruction 4, so the cycle has not ended and even the good status 0xD0
    // is a timeout.
    answer({0, 0, 0, 0, 4, 0xD0, 0}, ram);
    EXPECT_EQ(readFrames({.instruction = 4}), Result::Timeout);
}

TEST_F(Kv1uLink, TheThreeChannelMasterSwitchesBanksBeforeItShowsItsValidFlags) {
    answer({0, 0, 0, 0, 0, 0x60, 0}, ram);
    EXPECT_EQ(readFrames({.instruction = 4, .masterVersion = 0x83}), Result::CommFailed);
    const auto& frames = bench.wire().spiFrames;
    // The write of 0x20 to F4 has to come before the reads of F1 and F2.
    EXPECT_THAT(std::vector(frames.end() - 3, frames.end()),
                ElementsAre(Bytes{2, 0xF4, 0x20}, Bytes{3, 0xF1, 0}, Bytes{3, 0xF2, 0}));
}

TEST_F(Kv1uLink, JudgesTheStatusOfAFreeRunningMaster) {
    // Here 0x62 is a success as long as bit 0 is in the mask: low flags 0x0A give 0x83 and Ok,
    // 0x08 gives 0x82 and a failure. 0x70 differs from 0x72 only in bit 1 and yields code 26.
    const Verdict verdicts[] = {{0x72, Result::Ok, 0xFF, true},
                                {0x62, Result::Ok, 0x83, true},
                                {0x62, Result::CommFailed, 0x82, true, 0x08},
                                {0x52, Result::CommFailed, 0xFF, false},
                                {0x70, static_cast<Result>(26), 0, false},
                                {0x30, Result::Timeout, 0, false}};
    for (const auto& verdict : verdicts) {
        SCOPED_TRACE(int{verdict.status});
        data = untouched;
        validMask = 0;
        bench.record();
        answer({0x41, verdict.status}, ram);
        if (verdict.status == 0x62) {
            answer({verdict.validLow});
            answer({0x80});
        }
        EXPECT_EQ(link.readRamFramesRestart(data, validMask, 1), verdict.result);
        EXPECT_EQ(validMask, verdict.validMask);
        EXPECT_EQ(data, verdict.delivered ? ram : untouched);

        const auto& frames = bench.wire().spiFrames;
        // F4 goes to 0x41 before the ten reads and back to 1 right after them, at index 12.
        EXPECT_THAT((std::vector{frames.at(0), frames.at(1), frames.at(12)}),
                    ElementsAre(Bytes{2, 0xF4, 1}, Bytes{2, 0xF4, 0x41}, Bytes{2, 0xF4, 1}));
    }
}

TEST_F(Kv1uLink, ARamTransferFailsWithAnyOfItsExchanges) {
    // With a slave that is not valid, the cycle takes four writes and the restart five.
    for (const bool restart : {false, true}) {
        for (std::size_t failing = 0; failing < (restart ? 5U : 4U); ++failing) {
            SCOPED_TRACE(testing::Message() << "restart " << restart << ", write " << failing);
            // A reply is scripted only if the stream itself gets through. It is write 0 of a cycle
            // but write 1 of a restart, which sends one frame ahead of it.
            const bool streamSent = failing > (restart ? 1U : 0U);
            if (streamSent) answer(restart ? Bytes{0x41, 0x62} : Bytes{0, 0, 0, 0, 0, 0x62, 0}, ram);
            // Zeros let the earlier writes pass: failing 2 gives 0, 0, 4.
            bench.stream().writeErrors.assign(failing, 0);
            bench.stream().writeErrors.push_back(4);
            EXPECT_EQ(restart ? link.readRamFramesRestart(data, validMask, 1)
                              : readFrames({.instruction = 4, .masterVersion = 0x83}),
                      Result::UsbError);
            // Holds for the late failures too, when the RAM bytes had already arrived, so data may
            // be filled only after the last exchange.
            EXPECT_EQ(data, untouched);
        }
    }
}

TEST_F(Kv1uLink, PulsesTheClockLine) {
    // The base value stays in every write to F5: 0x11 and 0x31 both keep bit 0, and the line
    // toggles through 0x20.
    link.setRegister0xF5Base(1);
    link.pulseMaLine(0, 0, 0);
    EXPECT_EQ(lineControlWrites(), Bytes{0x01});
    link.pulseMaLine(2, 4, 1);
    EXPECT_EQ(lineControlWrites(), (Bytes{0x11, 0x31, 0x11, 0x31, 0x31}));
    // Excessive times and counts are refused before anything is sent; the single write that the
    // next lineControlWrites() expects belongs to the accepted call alone.
    EXPECT_EQ(readFrames({.pulseMode = 1, .holdTime = 0xFFFFFFFF}), Result::InvalidValue);
    EXPECT_EQ(readFrames({.pulseMode = 1, .pulseCount = 0xFFFFFFFF}), Result::InvalidValue);
    // In pulse mode the instruction 2 is not sent: the helper accepts only frames for F5.
    EXPECT_EQ(readFrames({.instruction = 2, .pulseMode = 1, .holdTime = 29, .pulseCount = 0}), Result::Ok);
    EXPECT_EQ(lineControlWrites(), (Bytes{0x11, 0x31, 0x11, 0x31, 0x11, 0x11, 0x11, 0x31}));

    bench.adapter().unplug();
    // The direct call throws on a lost adapter, while the RAM transfer reports the same failure as
    // a result code.
    EXPECT_THROW(link.pulseMaLine(0, 0, 0), LinkFailure);
    EXPECT_EQ(readFrames({.pulseMode = 1}), Result::UsbError);
}

}  // namespace
}  // namespace legacy
