/*
 * Tests how the KV1 driver reads frames, against a simulated master and sensor. The `Kv1Formats`
 * tests run over a table of channel layouts and compare values and CRC results with what the
 * sensor was set to send. The `Kv1Frames` tests compare the exact bytes sent to the master, where
 * `02` writes and `03` reads registers from the address that follows. There `frames()` hands out
 * what was sent since it was last asked, so the order of calls and checks matters. The last test
 * replaces the link by a mock that has no packages.
 */
#include "tests/master/kv1/rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
namespace exception = biss::exception;

using Kv1Frames = Kv1Test;

// Channel n carries n times this value, wrapping at 64 bits, so that values of swapped channels do
// not match.
constexpr std::uint64_t pattern = 0xC3A5'96E1'7B2D'48F0;

struct Format {
    const char* name;
    std::vector<sim::Channel> channels;
    Protocol protocol = Protocol::bissC;
};

// The layouts turn on whether data and CRC fit the 64 bits that the master has for a channel. 48
// bits with the 16 CRC bits of 0x190D9 fill them exactly; 60 bits with the same CRC need 76, and
// 60 bits with the six of 0x43 need 66. One test picks its formats by index, so a new row belongs
// at the end.
const Format formats[] = {
    {"checked by the master", {{16, 0x43}, {41, 0x13, 0, false}, {56, 0x89}}},
    {"checked in software", {{16, 0x43, 1}, {48, 0x190D9}, {7, 0x12F, 0x55, false}}},
    {"CRC in the next channel", {{60, 0x190D9, 0x1234}, {9, 0x43}}},
    {"64 bits", {{64, 0x43}, {64, 0x43, 1}}},
    {"BiSS-B", {{26, 0x43}}, Protocol::bissB},
    {"SSI", {{24, 0x43}}, Protocol::ssi},
    {"too long for the master's CRC", {{9, 0x43}, {60, 0x43}}},
};

void setUp(Kv1Rig& rig, const Format& format) {
    rig.useProtocol(format.protocol);
    rig.sensor.setChannels(format.channels);
    // The list starts with a channel of no data bits, which yields no value in a frame. It also
    // makes `channels.size()` one more than the index of the sensor channel in hand: the first
    // gets `pattern` times 1 at index 0, the second `pattern` times 2 at index 1.
    std::vector<biss::DataChannel> channels{channel(0, 0x43)};
    for (const sim::Channel& sent : format.channels) {
        rig.sensor.moveTo(pattern * channels.size(), channels.size() - 1);
        channels.push_back(
            channel(sent.dataBits, sent.crcPolynomial, sent.crcStart, sent.crcInverted ? 0xFFFF : 0));
    }
    rig.configure(channels);
}

// `steps` is how far the sensor had moved when it sent the frame; every channel moves by the same
// amount. A sensor that stands still is checked with 0.
void expectValues(const biss::SingleCycleDataFrame& frame, const Format& format, std::uint64_t steps) {
    ASSERT_EQ(frame.values.size(), format.channels.size());
    for (std::size_t i = 0; i < frame.values.size(); ++i) {
        EXPECT_EQ(frame.values[i].data, BitVector(format.channels[i].dataBits, pattern * (i + 1) + steps));
        EXPECT_TRUE(frame.values[i].crcOk);
        EXPECT_FALSE(frame.values[i].error);
    }
}

TEST(Kv1Formats, AreReadSinglyAndInRuns) {
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        Kv1Rig rig;
        setUp(rig, format);
        rig.master.busyReads = 3;
        expectValues(rig.driver.readSingleCycleData(), format, 0);

        rig.master.busyReads = 0;
        rig.sensor.stepPerFrame = 1;
        const auto run = rig.driver.readSingleCycleDataFrames(3);
        ASSERT_EQ(run.size(), 3U);
        // The sensor steps after it has sent a frame, so the newest frame lags one step behind its
        // position. If it has taken 4 steps, the three frames must hold 1, 2 and 3: consecutive,
        // oldest first and ending with the newest, whatever was sent before them.
        const std::uint64_t stepsTaken = rig.sensor.position() - pattern;
        for (std::size_t i = 0; i < run.size(); ++i) {
            expectValues(run[i], format, stepsTaken - run.size() + i);
        }
        EXPECT_FALSE(rig.master.automaticFramesOn());
    }
}

// Where a CRC spills into the master's next channel, its failure must still be put down to the
// sensor's channel it belongs to. A new rig for each channel keeps one spoilt frame from touching
// the next case.
TEST(Kv1Formats, AWrongCrcMarksItsOwnChannelOnly) {
    for (const Format& format : formats) {
        for (std::size_t bad = 0; bad < format.channels.size(); ++bad) {
            SCOPED_TRACE(std::string(format.name) + ", channel " + std::to_string(bad));
            Kv1Rig rig;
            setUp(rig, format);
            rig.sensor.corruptCrc(1, bad);
            const auto frame = rig.driver.readSingleCycleData();
            for (std::size_t i = 0; i < format.channels.size(); ++i) {
                EXPECT_EQ(frame.values.at(i).crcOk, i != bad);
            }
        }
    }
}

// The master checks the CRC when the frame comes in; a bit spoilt on its way from the master to the FTDI chip
// is caught by the CRC that the master hands out with the data, or, where data and CRC do not fit one of its
// channels, by the software.
TEST(Kv1Formats, ABitSpoiltBehindTheMastersCheckFailsTheCrc) {
    // Formats 0, 4 and 6 are "checked by the master", "BiSS-B" and "too long for the master's
    // CRC". Their channels start eight registers apart, which `firstRegister` relies on.
    for (const Format& format : {formats[0], formats[4], formats[6]}) {
        std::uint8_t firstRegister = 0;
        for (std::size_t spoilt = 0; spoilt < format.channels.size(); ++spoilt, firstRegister += 8) {
            const sim::Channel& sent = format.channels[spoilt];
            const int crcBit = 8 - sent.crcBits();
            const int lastDataRegister = (sent.dataBits - 1) / 8;
            // The bits tried are the lowest and the highest data bit and one in the block's last
            // register, where a CRC stored there has its lowest bit. For 41 bits with the four CRC
            // bits of 0x13, these are register 0 bit 0, register 5 bit 0 and register 7 bit 4.
            const std::pair<int, int> bits[] = {
                {0, 0}, {lastDataRegister, (sent.dataBits - 1) % 8}, {7, crcBit}};
            for (const auto& [offset, bit] : bits) {
                SCOPED_TRACE(testing::Message() << format.name << ", channel " << spoilt << ", register "
                                                << offset << ", bit " << bit);
                Kv1Rig rig;
                setUp(rig, format);
                rig.bench.ftdi().spoilReads(static_cast<std::uint8_t>(firstRegister + offset),
                                            static_cast<std::uint8_t>(1 << bit));
                const auto frame = rig.driver.readSingleCycleData();
                ASSERT_EQ(frame.values.size(), format.channels.size());
                for (std::size_t i = 0; i < frame.values.size(); ++i) {
                    EXPECT_EQ(frame.values[i].crcOk, i != spoilt) << i;
                    EXPECT_FALSE(frame.values[i].error);
                }
                // The same rig must read well again, so neither the spoilt byte nor the failed
                // check may leave anything behind.
                expectValues(rig.driver.readSingleCycleData(), format, 0);
            }
        }
    }
}

// A polynomial below 2 has no CRC bits for the software to check; the master still tells a silent slave.
TEST(Kv1Formats, APolynomialBelowTwoIsNoCrc) {
    // The start value of one channel and the inversion of the other must have no effect, as there
    // is no CRC for them to act on.
    for (const Protocol protocol : {Protocol::bissC, Protocol::ssi}) {
        SCOPED_TRACE(protocol == Protocol::ssi ? "SSI" : "BiSS C");
        const Format format{"", {{8, 1, 5}, {13, 1, 0, true}}, protocol};
        Kv1Rig rig;
        setUp(rig, format);
        expectValues(rig.driver.readSingleCycleData(), format, 0);
        for (const auto& frame : rig.driver.readSingleCycleDataFrames(2)) expectValues(frame, format, 0);
        if (protocol == Protocol::ssi) continue;

        // The master still holds the good frame here, and without a CRC nothing in the data
        // betrays that it is old. The failure has to come from the master's own report that no
        // slave answered.
        rig.master.keepsDataWithoutAnswer = true;
        rig.sensor.present = false;
        for (const auto& value : rig.driver.readSingleCycleData().values) EXPECT_FALSE(value.crcOk);
    }
}

// Where no slave answers, a master may keep the last frame, CRC and all. It cannot tell an SSI slave that is
// silent.
TEST(Kv1Formats, ASensorThatDoesNotAnswerGivesNoGoodValue) {
    for (const Format& format : formats) {
        if (format.protocol == Protocol::ssi) continue;
        for (const bool keepsData : {false, true}) {
            SCOPED_TRACE(std::string(format.name) + (keepsData ? ", last frame kept" : ""));
            Kv1Rig rig;
            setUp(rig, format);
            rig.master.keepsDataWithoutAnswer = keepsData;
            expectValues(rig.driver.readSingleCycleData(), format, 0);

            rig.sensor.present = false;
            // Single frames and runs are read in different ways, so both must flag the silence.
            std::vector frames{rig.driver.readSingleCycleData()};
            for (auto& frame : rig.driver.readSingleCycleDataFrames(2)) frames.push_back(std::move(frame));
            for (const auto& frame : frames) {
                ASSERT_EQ(frame.values.size(), format.channels.size());
                for (const auto& value : frame.values) {
                    EXPECT_TRUE(value.error);
                    EXPECT_FALSE(value.crcOk);
                }
            }

            // The sensor comes back without a new configuration, so a flagged frame must not spoil
            // the ones after it.
            rig.sensor.present = true;
            expectValues(rig.driver.readSingleCycleData(), format, 0);
        }
    }
}

TEST_F(Kv1Frames, ReadsOnlyTheRegistersOfItsChannelsAndReportsTheCrc) {
    sensor.setChannels({{10, 0x43}, {10, 0x43, 0x15, false}, {24}});
    sensor.moveTo(0x2A5, 0);
    sensor.moveTo(0x2A5, 1);
    configure({channel(10, 0x43), channel(10, 0x43, 0x15, 0), channel(24)});
    bench.record();

    const auto values = driver.readSingleCycleData().values;
    // A read frame carries one zero byte for each register. Registers 0 and 1 hold the ten bits of
    // the first channel and 7 its CRC; 8 and 9 have room for the second channel's ten data and six
    // CRC bits, and 0x10 to 0x12 hold the 24 bits of the third. Since 7, 8 and 9 adjoin, they
    // share a frame.
    EXPECT_THAT(frames(), ElementsAre("02 F4 04", "03 F4 00", "03 F0 00", "03 00 00 00", "03 07 00 00 00",
                                      "03 10 00 00 00", "03 F0 00 00"));
    EXPECT_EQ(values.at(0).crc, 0x31 ^ 0x3F);  // From before the slave inverted it.
    EXPECT_EQ(values.at(1).crc, 0x2F);
    EXPECT_EQ(values.at(2).crc, 0);
}

TEST_F(Kv1Frames, AMissingSensorIsFlagged) {
    configure({channel(13, 0x43)});
    sensor.present = false;
    const auto value = driver.readSingleCycleData().values.at(0);
    EXPECT_TRUE(value.error);
    EXPECT_FALSE(value.crcOk);
}

TEST_F(Kv1Frames, AChannelThatTheMasterWasNotToldOfIsNotMadeUp) {
    // The channel is added to the driver without configuring the master. The lookup of its data
    // must throw instead of giving a value; the message is the standard library's own.
    driver.addDataChannel(channel(8));
    EXPECT_THAT([&] { driver.readSingleCycleData(); }, failsWith<std::out_of_range>("map::at"));
}

TEST_F(Kv1Frames, AFrameThatNeverEndsIsBrokenOff) {
    master.hangs = true;
    // Giving up on a wait must end with writing 0x80 to register 0xF4, which breaks off the
    // master.
    EXPECT_THAT([&] { driver.readSingleCycleData(); },
                failsWith<exception::CommunicationFailed>(
                    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout"));
    EXPECT_EQ(frames().back(), "02 F4 80");

    EXPECT_THAT([&] { driver.sendCdm(1, 1); },
                failsWith<exception::CommunicationFailed>(
                    "send CDM: wait for EOT (in the BiSS Master IP) has a timeout"));
    EXPECT_EQ(frames().back(), "02 F4 80");

    std::uint8_t bit = 0;
    // This call reports the unfinished frame as a failed configuration, not as a timeout.
    EXPECT_THAT([&] { driver.transferCdmSequence(&bit, &bit, 1); },
                failsWith<exception::ConfigurationFail>("GETSENS (in the BiSS Master IP) is not completed"));
}

TEST_F(Kv1Frames, ARunStopsTheAutomaticFramesHoweverItEnds) {
    // No channels are configured here, so a run shows just its skeleton: start with 0x21, two
    // rounds of status and registers 0xF0 and 0xF1 for the one frame, then stop with 0.
    EXPECT_EQ(driver.readSingleCycleDataFrames(1).size(), 1U);
    EXPECT_THAT(frames(),
                ElementsAre("02 F4 21", "05 00", "03 F0 00 00", "05 00", "03 F0 00 00", "02 F4 00"));

    // A count that no vector can hold has to fail before the first write, while there are no
    // automatic frames to stop.
    EXPECT_THROW(driver.readSingleCycleDataFrames(0xFFFFFFFF), std::length_error);
    EXPECT_THAT(frames(), IsEmpty());

    // The start itself fails here, yet stop and break must still go out.
    bench.ftdi().writeErrors = {4};
    EXPECT_THAT([&] { driver.readSingleCycleDataFrames(1); },
                failsWith<exception::CommunicationFailed>("starting AGS fail"));
    EXPECT_THAT(frames(), ElementsAre("02 F4 00", "02 F4 80"));

    // The first two reads succeed and the third fails, so the error falls into a run that is
    // already going.
    bench.ftdi().readErrors = {0, 0, 7};
    EXPECT_THAT([&] { driver.readSingleCycleDataFrames(5); },
                failsWith<communication_interface::Exception>("Ftdi error: 7"));
    EXPECT_FALSE(master.automaticFramesOn());

    // A frame that does not end within a second stops the master, as every wait does.
    master.dead = true;
    EXPECT_THAT([&] { driver.readSingleCycleDataFrames(5); }, failsWith<exception::Timeout>(""));
    // How many polls fit into the wait is left open, so just the last two frames are compared.
    const Texts sent = frames();
    EXPECT_THAT(Texts(sent.end() - 2, sent.end()), ElementsAre("02 F4 00", "02 F4 80"));
}

TEST(Kv1Unplugged, EveryMomentOfARunEndsInATransportFailure) {
    // A trial run counts the calls, so the loop below follows the driver when it needs more or
    // fewer of them. Each moment gets a new rig, as the one before has lost its adapter.
    const auto callsOfARun = [] {
        Kv1Rig rig;
        rig.driver.readSingleCycleDataFrames(1);
        return rig.bench.wire().calls.size();
    }();
    for (std::size_t call = 1; call <= callsOfARun; ++call) {
        Kv1Rig rig;
        rig.bench.world().unplugAtCall(call);
        EXPECT_THROW(rig.driver.readSingleCycleDataFrames(1), communication_interface::Exception) << call;
    }
}

// Request and control bit choose the value for register 0xF4: (1, 1) gives 2, (0, 0) gives 4 and
// (1, 0) gives 6. The pause before the result is read is 2.5 + 40 - 3 = 39.5 us, which makes 237
// clocks.
TEST_F(Kv1Frames, ControlBitsChooseTheInstruction) {
    driver.sendCdm(1, 1);
    driver.sendCdm(0, 0);
    driver.sendCdm(1, 0);
    EXPECT_THAT(frames(),
                ElementsAre("02 F4 02", "03 F3 00 00", "02 F4 04", "03 F3 00 00", "02 F4 06", "03 F3 00 00"));
    // Five bits at 2 MHz and 40 us, less 3 us, in clocks of 6 MHz.
    EXPECT_EQ(bench.ftdi().idleClocks(), 3U * 237);

    configure({channel(13, 0x43), channel(0)});
    // 26 bits at 2 MHz take 13 us, and with the 40 us of the time-out the frame lasts 53 us.
    EXPECT_DOUBLE_EQ(driver.frameDuration(), 26 / 2e6 + 40e-6);
}

TEST_F(Kv1Frames, AFrameOnTheMaLineWaitsForTheSlavesTimeOut) {
    // 20 us less 3 us are 17 us, or 102 clocks of 6 MHz, and the frame waits that long twice.
    driver.setSlaveTimeout(20e-6);
    driver.sendCdmDirect(true);
    EXPECT_THAT(frames(), ElementsAre("02 F5 10", "02 F5 30", "02 F5 10", "02 F5 30", "02 F5 10", "02 F5 10",
                                      "02 F5 30"));
    EXPECT_EQ(bench.ftdi().idleClocks(), 2U * 102);

    useProtocol(Protocol::bissB);
    // The refusal must come before the line is touched, hence no frames.
    EXPECT_THAT([&] { driver.sendCdmDirect(true); }, failsWith<exception::ProtocolNotSupported>(""));
    EXPECT_THAT(frames(), IsEmpty());
}

/// A register communication that has no packages.
class PlainLink : public biss::master::RegisterCommunication<chip::RegisterMap> {
public:
    using Image = chip::RegisterMap;
    MOCK_METHOD(void, initialize, (), (override));
    MOCK_METHOD(void, writeRegisters, (const Image&), (override));
    MOCK_METHOD(Image, readRegisters, (const Addresses&), (override));
    MOCK_METHOD(std::vector<Image>, readRegistersRepeated, (const Addresses&, std::uint32_t), (override));
    MOCK_METHOD(void, writeRegisterSequence, (const std::vector<Image>&), (override));
    MOCK_METHOD(void, writeRegisterSequenceTimed, (const std::vector<Image>&, double), (override));
};

TEST(Kv1WithoutPackages, PollsASingleFrameAndRefusesTheRest) {
    PlainLink link;
    Kv1 driver(&link);
    EXPECT_CALL(link, writeRegisters(chip::RegisterMap{{0xF4, 0x02}}));
    // The first reply still shows the instruction in register 0xF4, so its 0xF3 must be ignored.
    // The second shows it cleared, and bit 0x40 of 0xF3 is then the answer, 1. A third read would
    // fail the test.
    EXPECT_CALL(link, readRegisters(Bytes{0xF3, 0xF4}))
        .WillOnce(testing::Return(chip::RegisterMap{{0xF3, 0x00}, {0xF4, 0x02}}))
        .WillOnce(testing::Return(chip::RegisterMap{{0xF3, 0x40}, {0xF4, 0x00}}));
    EXPECT_EQ(driver.transferCdm(1, 1), 1);

    const auto refused = failsWith<std::runtime_error>("only supported in FtdiMpsseKv1RegisterCommunication");
    EXPECT_THAT([&] { driver.sendCdmDirect(true); }, refused);
    // The null pointers do no harm, as the call is refused before it looks at them.
    EXPECT_THAT([&] { driver.transferCdmSequence(nullptr, nullptr, 0); }, refused);
}

}  // namespace
