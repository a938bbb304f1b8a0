/*
 * Checks how the driver turns data channels into slot settings of the master and turns registers
 * back into channel values, for single frames and for runs. `Rig` gives the simulated sensor and
 * the driver the same channel list, configures the master and then clears the log. A test moves
 * the sensor or injects a fault, reads frames, and judges the values, the exception and the
 * instructions that reached the master. The error tests also fix the order in which the master is
 * stopped and reset afterwards.
 */
#include "tests/master/kv2/rig.h"

namespace kv2_test {
namespace {

using namespace biss::exception;
using biss::master::Kv2_Kv3u;

// Asks the simulated master itself, so the values are what arrived there and not what the driver
// believes it wrote.
Bytes masterRegisters(const Bench& bench, std::uint8_t first, int count) {
    Bytes values;
    while (count-- > 0) values.push_back(bench.master().readRegister(first++));
    return values;
}

TEST(Kv2Channels, AreProgrammedByWhoChecksTheirCrc) {
    // A slot has four bytes from 0xC0 on. In the first, 0x40 switches it on and the low six bits
    // are the length less one: 0x57 is 24 bits. When the master checks the CRC, 0xA1 holds the
    // polynomial 0x43 without its lowest bit, and register 7 is fetched for the CRC. Otherwise the
    // CRC bits count as data: 24 + 6 gives 0x5D and four data registers. With 60 + 16 bits the CRC
    // moves to a second slot, 0x7B and 0x4F.
    const struct {
        sim::Channel channel;
        Bytes settings;  // of the first two slots
        Bytes fetched;
    } cases[] = {
        {{24, 0x43, 0x1234}, {0x57, 0xA1, 0x34, 0x12, 0, 0, 0, 0}, {0xF1, 0, 1, 2, 7}},
        {{24, 0x43, 0, false}, {0x5D, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0, 1, 2, 3}},
        {{8, 0x42}, {0x4D, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0, 1}},
        {{8, 0}, {0x47, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0}},
        // A polynomial of 1 has no CRC bits, so there is nothing to check, whatever the XOR mask.
        {{8, 1}, {0x47, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0}},
        {{8, 1, 0, false}, {0x47, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0}},
        {{48, 0x190D9}, {0x7F, 0, 0, 0, 0, 0, 0, 0}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{60, 0x190D9}, {0x7B, 0, 0, 0, 0x4F, 0, 0, 0}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& [channel, settings, fetched] : cases) {
        Rig rig({channel});
        EXPECT_EQ(masterRegisters(rig, 0xC0, 8), settings);
        EXPECT_EQ(rig.driver.singleCycleDataRegisters(), fetched);
    }
}

TEST(Kv2Channels, TheKv3uVariantLetsTheMasterCheckLongCrcs) {
    Rig<Kv2_Kv3u> rig({{40, 0x190D9}});
    // 0x67 is a slot of 40 bits without the CRC, and the next byte gives the CRC length of 16. The
    // data fills registers 0 to 4, and the two CRC bytes lie at the top of the slot in 6 and 7.
    EXPECT_THAT(masterRegisters(rig, 0xC0, 2), ElementsAre(0x67, 16));
    EXPECT_THAT(rig.driver.singleCycleDataRegisters(), ElementsAre(0xF1, 0, 1, 2, 3, 4, 6, 7));
    rig.sensor().moveTo(0x123456789A);
    const auto value = rig.driver.readSingleCycleData().values.at(0);
    EXPECT_EQ(value.data, BitVector(40, 0x123456789A));
    EXPECT_TRUE(value.crcOk);
}

TEST(Kv2Channels, CarryTheirActuatorStopAndGrayBits) {
    Rig rig({{8, 0}, {8, 0}, {8, 0}});
    rig.driver.dataChannel(0).setActuator(true).setLstop(true);
    rig.driver.dataChannel(1).setLstop(true).setFlag(true);
    rig.driver.dataChannel(2).setActuator(true);
    rig.driver.configureDataChannels();
    // Channel 0, an actuator with stop, gets 0x80 on top of 0x47. Channel 1 has the stop but is no
    // actuator, and channel 2 the reverse, so neither gets it. The 0x05 in 0xEF marks channels 0
    // and 2 as actuators.
    EXPECT_THAT(masterRegisters(rig, 0xC0, 9), ElementsAre(0xC7, 0, 0, 0, 0x47, 0, 0, 0, 0x47));
    EXPECT_EQ(rig.master().readRegister(0xEF), 0x05);

    rig.driver.setProtocol(Kv2::Protocol::ssi);
    rig.driver.configureDataChannels();
    // In SSI the same bit is set for channel 1, which was left without it before.
    EXPECT_EQ(rig.master().readRegister(0xC4), 0xC7);
}

TEST(Kv2Channels, ThatDoNotFitLeaveTheMasterUntouched) {
    Rig rig(std::vector<sim::Channel>(8, {64, 0}));
    const auto configure = [&] { rig.driver.configureDataChannels(); };
    const auto tooMany = failsWith<UnsupportedCountOfDataChannels>("Unsupported count of DataChannels");
    // Eight channels of 64 bits fill the eight slots. A ninth without a length needs no slot, so
    // this still configures; one bit in it is too much.
    rig.driver.addDataChannel();
    configure();
    rig.record();

    rig.driver.dataChannel(8).setLength(1);
    EXPECT_THAT(configure, tooMany);
    rig.driver.removeDataChannel(8);
    // 65 bits need two slots, which makes nine with the other seven channels. The count is checked
    // first, so the length is reported once a channel has been removed and the slots suffice.
    rig.driver.dataChannel(7).setLength(65);
    EXPECT_THAT(configure, tooMany);
    rig.driver.removeDataChannel(0);
    EXPECT_THAT(configure, failsWith<UnsupportedDataChannelLength>("Unsupported DataChannel data bit count"));
    EXPECT_THAT(rig.wire().writes, IsEmpty());
    // Still the list of the last layout that was accepted: eight registers for each of eight
    // slots, plus 0xF1 and 0xF2.
    EXPECT_EQ(rig.driver.singleCycleDataRegisters().size(), 66U);
}

// The rows cover a CRC checked by the master, one checked in software, one that spills into a
// second slot, channels without a CRC, and mixtures of these.
const std::vector<sim::Channel> frameFormats[] = {
    {{24, 0x43}},
    {{13, 0x25, 0x0B}},
    {{24, 0x43, 0x15, false}},
    {{48, 0x190D9, 0x1234}},
    {{60, 0x190D9}, {13, 0x43}},
    {{64, 0x12F}, {1, 0}, {56, 0x89}, {10, 0x13}},
    {{8, 1}, {13, 1, 0, false}, {24, 0x43}},
};

// All eight bytes differ, so bytes put together in the wrong order change the value.
constexpr std::uint64_t somePosition = 0xF1E2D3C4B5A69788;

// Expects channel i to hold `position` + i, as the caller has set the sensor. A failed ASSERT
// leaves this function but not the calling test.
void expectValues(const biss::SingleCycleDataFrame& frame, const std::vector<sim::Channel>& channels,
                  std::uint64_t position) {
    ASSERT_EQ(frame.values.size(), channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(frame.values[i].data,
                  BitVector(static_cast<std::uint32_t>(channels[i].dataBits), position + i))
            << i;
        EXPECT_TRUE(frame.values[i].crcOk) << i;
        EXPECT_FALSE(frame.values[i].error) << i;
    }
}

TEST(Kv2Frames, HoldTheSensorsValuesInEveryFormat) {
    for (const auto& channels : frameFormats) {
        SCOPED_TRACE(&channels - frameFormats);
        Rig rig(channels);
        for (std::size_t i = 0; i < channels.size(); ++i) rig.sensor().moveTo(somePosition + i, i);
        rig.sensor().stepPerFrame = 1;
        expectValues(rig.driver.readSingleCycleData(), channels, somePosition);

        // One frame runs when the sequence starts, and the first of the run is dropped.
        const auto frames = rig.driver.readSingleCycleDataFrames(40);
        ASSERT_EQ(frames.size(), 40U);
        for (std::uint32_t i = 0; i < frames.size(); ++i) {
            // The single read took `somePosition`. The frame at the start is + 1 and the dropped
            // one + 2, so the first frame returned is + 3.
            expectValues(frames[i], channels, somePosition + 3 + i);
            EXPECT_EQ(frames[i].headerWord, frames[0].headerWord + i);
        }
        EXPECT_THAT(rig.instructions(), ElementsAre(cdm0, sequenceOn, sequenceOff));
    }
}

TEST(Kv2Frames, ShowAWrongCrcInTheChannelThatHasIt) {
    for (const auto& channels : frameFormats) {
        for (std::size_t bad = 0; bad < channels.size(); ++bad) {
            // Polynomials 0 and 1 have no CRC bits that could be corrupted.
            if (channels[bad].crcPolynomial < 2) continue;
            Rig rig(channels);
            rig.sensor().corruptCrc(1, bad);
            const auto values = rig.driver.readSingleCycleData().values;
            for (std::size_t i = 0; i < values.size(); ++i) {
                // The CRC verdict belongs to one channel, but the error flag is shared by the
                // whole frame. It is raised when the master does the check; a CRC checked in
                // software passes the master as plain data.
                EXPECT_EQ(values[i].crcOk, i != bad) << &channels - frameFormats << ": " << i;
                EXPECT_EQ(values[i].error,
                          !rig.driver.softwareCrc(rig.driver.dataChannel(static_cast<std::uint32_t>(bad))));
            }
        }
    }
}

TEST(Kv2Frames, AreCutOutOfTheirRegisters) {
    Rig rig({{10, 0x43, 0x15, false}, {9, 0x43}});
    // This channel has no length: it takes no slot and yields no value, so two values come out of
    // three channels.
    rig.driver.dataChannels().emplace(rig.driver.dataChannels().begin() + 1);
    // 0x2A5 with its CRC 0x2F below it; then nine bits, with the master's CRC at the top of the second slot.
    const auto frame = rig.driver.decodeFrame(
        {{0, 0x6F}, {1, 0xA9}, {8, 0x34}, {9, 0xFF}, {0x0F, 0xEA}, {0xF0, 0xFF}, {0xF1, 0x08}});
    EXPECT_THAT(frame.values,
                ElementsAre(biss::DataChannelValue{.data = BitVector(10, 0x2A5), .crc = 0x2F, .crcOk = true},
                            biss::DataChannelValue{.data = BitVector(9, 0x134), .crc = 0x2A, .crcOk = true}));
    // A register missing from the map is an error and is not taken as zero.
    EXPECT_THAT([&] { rig.driver.decodeFrame({{0, 0x6F}}); }, failsWith<std::out_of_range>("map::at"));
}

TEST(Kv2Frames, ASingleOneCostsOneWriteAndOneRead) {
    Rig rig;
    rig.driver.readSingleCycleData();
    // The read asks for the instruction register 0xF4 next to the data, so one reply tells both
    // the values and whether the frame has finished.
    EXPECT_THAT(rig.wire().writes, ElementsAre(Bytes{2, 0, 0x25, 0x19, 0xF4, cdm0, 0xFF, 0xFF, 0xFF, 0xFF},
                                               Bytes{12, 0, 0x15, 0x19, 0xF1, 0, 0,    0,    1,    0,
                                                     2,  0, 7,    0,    0xF4, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Kv2Frames, AnUnfinishedOneIsReadOnceMoreAndThenGivenUp) {
    Rig rig;
    // Every reply polls the status, and these also the instruction.
    rig.master().busyReads = 4;
    rig.driver.readSingleCycleData();
    // The instruction, the read that finds the frame unfinished, and its repetition.
    EXPECT_EQ(rig.wire().writes.size(), 3U);

    rig.record();
    rig.master().hangs = true;
    EXPECT_THAT([&] { rig.driver.readSingleCycleData(); },
                failsWith<CommunicationFailed>(
                    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout"));
    // The instruction and two reads as before, then a stop so that the hanging master is not left
    // with the instruction.
    EXPECT_EQ(rig.wire().writes.size(), 4U);
    EXPECT_THAT(rig.instructions(), ElementsAre(cdm0, stop));
}

class Kv2Run : public testing::Test {
protected:
    Rig<> rig;
    // Clears the log first, so the instructions checked after a failure are those of the latest
    // run.
    std::function<void()> run = [this] {
        rig.record();
        rig.driver.readSingleCycleDataFrames(20);
    };
};

TEST_F(Kv2Run, NeedsAFrameRateThatLeavesRoomForAFrame) {
    EXPECT_THAT(rig.driver.readSingleCycleDataFrames(0), IsEmpty());
    rig.driver.setFrameRate(0);
    EXPECT_THAT(run, failsWith<FrameRateFail>(""));
    EXPECT_THAT(rig.wire().writes, IsEmpty());

    // The frame takes 18 microseconds.
    rig.driver.setFrameRate(1e6 / 18);
    EXPECT_NO_THROW(run());
    rig.driver.setFrameRate(1e6 / 17);
    EXPECT_THAT(run, failsWith<FrameRateFail>(""));
}

TEST_F(Kv2Run, FailsOnAnErrorInAnyFrameAndResetsTheMaster) {
    // With both errors present the watchdog decides, and the run is blamed on the frame rate.
    rig.master().forcedErrors = sim::reg::watchdogError | sim::reg::dataError;
    EXPECT_THAT(run, failsWith<FrameRateFail>(""));
    rig.master().forcedErrors = sim::reg::delayError;
    EXPECT_THAT(run, failsWith<CommunicationFailed>(""));

    rig.master().forcedErrors = 0;
    // `bad` is worked out once, when the hook is set, and lies within the run. A single wrong CRC
    // among good frames must fail all of it.
    rig.sensor().beforeFrame = [bad = rig.sensor().frameCount() + 12](sim::Sensor& sensor) {
        if (sensor.frameCount() == bad) sensor.corruptCrc(1);
    };
    EXPECT_THAT(run, failsWith<CommunicationFailed>(""));
    // The first sequenceOff is the regular end of the run; the second belongs to the reset that
    // follows the error.
    EXPECT_THAT(rig.instructions(), ElementsAre(sequenceOn, sequenceOff, sequenceOff, stop, init));
}

TEST_F(Kv2Run, ReportsAFailedStartOrTransfer) {
    rig.usb().writeErrors = {ioError};
    EXPECT_THAT(run, failsWith<CommunicationFailed>("starting AGS fail"));
    // The failed write never reached the master, so no sequenceOn appears, but the sequence is
    // switched off all the same.
    EXPECT_THAT(rig.instructions(), ElementsAre(sequenceOff, stop));

    rig.usb().readLimit = 1100;
    EXPECT_THAT(run, failsWith<CommunicationFailed>("adapter communication error"));
    EXPECT_THAT(rig.instructions(), ElementsAre(sequenceOn, sequenceOff, stop, init));

    rig.world().unplugAtCall(4);
    // This is the exception of the usb layer; the unqualified name in the other checks is the one
    // from biss::exception.
    EXPECT_THAT(run, failsWith<usb::exception::CommunicationFailed>("libusb transfer error: no device"));
}

TEST_F(Kv2Run, ReconnectsWhenTheSequenceCannotBeStopped) {
    // The first write starts the sequence, the second requests the run, and the third, which would
    // stop it, fails. The frames are already there and must still be returned, so the driver opens
    // the adapter again, resets the master and repeats the sequenceOff.
    rig.usb().writeErrors = {0, 0, ioError};
    EXPECT_EQ(rig.driver.readSingleCycleDataFrames(20).size(), 20U);
    EXPECT_EQ(rig.world().driverCalls("libusb_open"), 2U);
    EXPECT_THAT(rig.instructions(), ElementsAre(sequenceOn, stop, init, sequenceOff));
}

}  // namespace
}  // namespace kv2_test
