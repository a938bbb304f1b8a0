/*
 * Checks register accesses and commands to simulated slaves over BiSS C, SSI and BiSS B, first as
 * blocking calls and then as queued accesses that advance while data frames are read. In BiSS C a
 * control frame is spread over many data frames, one CDM bit in each, after a lead-in of fourteen
 * frames with CDM 0. SSI sends such bits by forcing the MA line through register 0xF5, which must
 * be 0 again afterwards, and BiSS B leaves the transfer to the master's own engine. Several tests
 * break an access off at a chosen point and check that nothing of it spoils the next reading or
 * access.
 */
#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "tests/master/kv1/rig.h"
#include "tests/support/sequences.h"

namespace {

using support::joined;
using testing::ElementsAre;
using testing::IsEmpty;
using Idle = sim::Line::IdleLevel;
namespace exception = biss::exception;

using Kv1SlaveAccess = Kv1Test;

// One frame clocked by hand through register 0xF5, where 10 forces MA low and 30 high: two pulses,
// after which MA stays high to the end of the frame, which makes its CDM 0.
const Texts maLineFrameWithCdm0{"02 F5 10", "02 F5 30", "02 F5 10", "02 F5 30",
                                "02 F5 30", "02 F5 30", "02 F5 30"};

TEST_F(Kv1SlaveAccess, BissCReachesTheAddressedSlaveEvenWhenItIsSlow) {
    sim::Sensor& second = bench.add();
    // A slave that needs extra frames must not be taken for one that refuses.
    second.control.busyFrames = 3;
    EXPECT_EQ(driver.writeSlaveRegisters(1, 0x48, {0x5A, 0x00, 0xFF}), 3U);
    EXPECT_THAT(second.registers.get(0x48, 3), ElementsAre(0x5A, 0x00, 0xFF));
    EXPECT_THAT(sensor.registers.writes, IsEmpty());
    EXPECT_THAT(driver.readSlaveRegisters(1, 0x48, 3), ElementsAre(0x5A, 0x00, 0xFF));
}

TEST_F(Kv1SlaveAccess, BissCReportsWhatGotThrough) {
    sensor.registers.refused = {0x4A};
    // 0x48 and 0x49 are taken and 0x4A is refused, hence 2. A write whose very first register is
    // refused throws instead of returning 0, while a read that gets nothing, as from the absent
    // slave 5, returns an empty list.
    EXPECT_EQ(driver.writeSlaveRegisters(0, 0x48, {1, 2, 3}), 2U);
    EXPECT_THAT(driver.readSlaveRegisters(0, 0x48, 3), ElementsAre(1, 2));
    EXPECT_THROW(driver.writeSlaveRegisters(0, 0x4A, {1}), exception::RegisterAccessFailed);
    EXPECT_THAT(driver.readSlaveRegisters(5, 0x48, 1), IsEmpty());

    // Both arguments are out of range, and the message shows that the slave ID is checked before
    // the address.
    EXPECT_THAT([&] { driver.readSlaveRegisters(8, 0x80, 1); },
                failsWith<std::invalid_argument>("Invalid BiSS slave ID (is 8)"));
    EXPECT_THAT([&] { driver.readSlaveRegisters(0, 0x80, 1); },
                failsWith<std::invalid_argument>("Invalid BiSS register address (is 128)"));
}

TEST_F(Kv1SlaveAccess, AOneByteWriteGoesOutInFourPackages) {
    driver.writeSlaveRegisters(0, 0x48, {0x5A});

    // Each package is one flush, between two changes of the time-outs. Every BiSS frame is one instruction.
    std::vector<int> framesPerPackage;
    auto write = bench.wire().writes.begin();
    int timeoutChanges = 0;
    for (const std::string& call : bench.wire().calls) {
        // The first call of each pair opens a package. It has to come before the first FT_Write,
        // since back() needs an element.
        if (call == "FT_SetTimeouts" && timeoutChanges++ % 2 == 0) framesPerPackage.push_back(0);
        // The iterator moves on with each FT_Write, which keeps the payloads in step with the call
        // names. Counting the byte 0xF4 counts instructions as long as the address and the data,
        // here 0x48 and 0x5A, differ from it.
        if (call == "FT_Write") framesPerPackage.back() += std::ranges::count(*write++, 0xF4);
    }
    // Together 46 frames: 14 of lead-in and 32 for the control frame.
    EXPECT_THAT(framesPerPackage, ElementsAre(14, 19, 1, 12));
}

TEST_F(Kv1SlaveAccess, CommandsReachTheSelectedSlaves) {
    sim::Sensor& second = bench.add();
    // 0x02 is a bit mask that selects slave 1, so the first slave must not see command 3. The next
    // command goes out with mask 0 and reaches both.
    driver.sendCommand(0x02, 3);
    driver.sendCommand1();
    EXPECT_THAT(sensor.control.commands, ElementsAre(sim::Command{0, 1}));
    EXPECT_THAT(second.control.commands, ElementsAre(sim::Command{2, 3}, sim::Command{0, 1}));

    const auto notImplemented = failsWith<std::runtime_error>("not implemented");
    bench.line().startRecording();
    EXPECT_THAT([&] { driver.sendCommandUnchecked(0, 0); }, notImplemented);
    // The exception comes late: the fourteen lead-in frames and the start bit are on the line by
    // then, so the slave has been left within a control frame.
    EXPECT_EQ(bench.line().cdmBits(), "000000000000001");
    EXPECT_THAT([&] { driver.startAsynchronousSendCommand(0, 0); }, notImplemented);
}

TEST_F(Kv1SlaveAccess, SsiWritesBlindlyAndReleasesTheLine) {
    useProtocol(Protocol::ssi);
    // SSI brings no answer back, so the result counts the bytes sent and confirms nothing.
    EXPECT_EQ(driver.writeSlaveRegisters(0, 0x48, {1, 2, 3, 4}), 4U);
    EXPECT_EQ(frames().back(), "02 F5 00");
    EXPECT_EQ(driver.writeSlaveRegistersUnchecked(0, 0x4C, {5, 6}), 2U);
    // The look above emptied the record, so this covers the second write alone, which goes out
    // entirely through the MA register.
    EXPECT_THAT(frames(), testing::Each(testing::StartsWith("02 F5")));
    EXPECT_EQ(master.readRegister(0xF5), 0);
    EXPECT_THAT(sensor.registers.get(0x48, 6), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(Kv1SlaveAccess, SsiReadsAndCommandsReleaseTheLineToo) {
    useProtocol(Protocol::ssi);
    EXPECT_THAT(driver.readSlaveRegisters(0, 0x48, 1), IsEmpty());  // An SSI frame has no acknowledge.
    EXPECT_EQ(frames().back(), "02 F5 00");

    driver.sendCommand(0, 2);
    EXPECT_EQ(frames().back(), "02 F5 00");
    EXPECT_THAT(sensor.control.commands, ElementsAre(sim::Command{0, 2}));
}

// An access that ends short, refused or broken off by the adapter, or a queued one that is dropped, may leave
// a slave within its control frame and the MA line forced: the next data frame or run of frames follows
// fourteen frames with CDM 0, which end it, on a line handed back to the master. A whole access costs none.
TEST_F(Kv1SlaveAccess, AnAccessThatEndsShortIsClosedBeforeTheNextDataFrames) {
    configure({channel(13, 0x43)});
    const auto framesOf = [&](const std::function<void()>& reading) {
        const auto before = sensor.frameCount();
        reading();
        return sensor.frameCount() - before;
    };
    const std::pair<const char*, std::function<void()>> readings[] = {
        {"frame", [&] { driver.readSingleCycleData(); }},
        {"run", [&] { driver.readSingleCycleDataFrames(3); }},
    };
    const auto write = [&] { return driver.writeSlaveRegisters(0, 0x48, {0x5A}); };
    // Counts the transfers of an access that succeeds, so that a later failure can be placed in
    // the middle of one.
    const auto transfersOf = [&](const std::function<void()>& access) {
        const auto before = sim::world().driverCalls("FT_Read");
        access();
        return sim::world().driverCalls("FT_Read") - before;
    };
    const auto writeTransfers = transfersOf([&] { ASSERT_EQ(write(), 1U); });
    const auto commandTransfers = transfersOf([&] { driver.sendCommand(0, 2); });
    std::vector<std::uint32_t> wholeFrames;
    // Measured right after a whole write and a whole command, so the single frame asserted below
    // also proves that these leave nothing to be ended.
    for (const auto& reading : readings) wholeFrames.push_back(framesOf(reading.second));
    ASSERT_EQ(wholeFrames[0], 1U);

    const auto brokenOff = [](std::size_t transfers, const std::function<void()>& access) {
        // Half of the transfers pass and the next one fails with code 4. The last call takes the
        // fault away, so that the following reading runs undisturbed.
        sim::world().failCall("FT_Read", 4, 1, transfers / 2);
        EXPECT_ANY_THROW(access());
        sim::world().failCall("FT_Read", 0, 0);
    };
    const std::pair<const char*, std::function<void()>> shortAccesses[] = {
        {"write refused",
         [&] {
             sensor.registers.refused = {0x48};
             EXPECT_THROW(write(), exception::RegisterAccessFailed);
         }},
        {"write broken off", [&] { brokenOff(writeTransfers, write); }},
        {"short write",
         [&] {
             sensor.registers.refused = {0x4A};
             EXPECT_EQ(driver.writeSlaveRegisters(0, 0x48, {1, 2, 3}), 2U);
         }},
        {"short read",
         [&] {
             // The values 1 and 2 are those that the short write before this case has stored, so
             // the order of the table matters.
             sensor.registers.refused = {0x4A};
             EXPECT_THAT(driver.readSlaveRegisters(0, 0x48, 3), ElementsAre(1, 2));
         }},
        {"command broken off", [&] { brokenOff(commandTransfers, [&] { driver.sendCommand(0, 2); }); }},
        {"unchecked command", [&] { EXPECT_ANY_THROW(driver.sendCommandUnchecked(0, 2)); }},
        {"queue dropped in a frame",
         [&] {
             driver.startAsynchronousWriteSlaveRegisters(0, 0x48, {0x5A}, [](auto) {});
             // Fourteen frames of lead-in and six control bits leave the access in the middle of
             // its control frame.
             for (int frame = 0; frame < 20; ++frame) driver.readSingleCycleData();
             brokenOff(2, [&] { driver.readSingleCycleData(); });
         }},
        {"queue dropped when run to its end",
         [&] {
             // No slave has the ID 3, so the access gets no answer and is dropped.
             driver.startAsynchronousWriteSlaveRegisters(3, 0x48, {0x5A}, [](auto) {});
             driver.runFrontFlow();
         }},
    };
    for (const auto& [name, access] : shortAccesses) {
        // The access is made anew for each kind of reading, because the first reading has already
        // ended the old one.
        for (std::size_t i = 0; i < std::size(readings); ++i) {
            SCOPED_TRACE(testing::Message() << name << ", then a " << readings[i].first);
            access();
            sensor.registers.refused = {};
            // Nothing to write sends no frame, and ends nothing.
            EXPECT_EQ(driver.writeSlaveRegisters(0, 0x48, {}), 0U);
            bench.line().startRecording();
            const auto frames = framesOf(readings[i].second);
            EXPECT_EQ(frames, wholeFrames[i] + 14);
            // A 1 in any of these frames would be the start bit of a new control frame, so the
            // data frames must carry CDM 0 like the fourteen before them.
            EXPECT_EQ(bench.line().cdmBits(), std::string(frames, '0'));
            EXPECT_EQ(master.readRegister(0xF5), 0);
            // The closing frames are sent once; a second reading costs no more than usual.
            EXPECT_EQ(framesOf(readings[i].second), wholeFrames[i]);
        }
    }
}

TEST_F(Kv1SlaveAccess, BissBUsesTheMastersEngine) {
    bench.add();
    sim::Sensor& third = bench.add();
    useProtocol(Protocol::bissB);

    EXPECT_EQ(driver.writeSlaveRegisters(2, 0x10, {0x11, 0x22, 0x33}), 3U);
    // The data must be in the buffer at 0x80 before the write to 0xF4 starts the engine. In 0xE2,
    // 0x90 is the address 0x10 with bit 7 set for a write, and 02 is the count of three less one.
    // The read below sends 0x11 and 01 instead, and fetches the buffer after the transfer.
    EXPECT_THAT(frames(), ElementsAre("03 EA 00", "02 80 11 22 33", "02 E2 90 02", "02 E5 10", "02 E8 9F",
                                      "02 E2 90 02", "02 E5 10", "02 E8 9F", "02 F4 09", "03 F4 00",
                                      "03 F4 00", "03 F0 00", "02 F4 00", "03 F3 00"));
    EXPECT_THAT(third.registers.get(0x10, 3), ElementsAre(0x11, 0x22, 0x33));

    EXPECT_THAT(driver.readSlaveRegisters(2, 0x11, 2), ElementsAre(0x22, 0x33));
    EXPECT_THAT(frames(),
                ElementsAre("02 E2 11 01", "02 E5 10", "02 E8 9F", "02 E2 11 01", "02 E5 10", "02 E8 9F",
                            "02 F4 08", "03 F4 00", "03 F0 00", "03 F3 00", "03 80 00 00"));

    EXPECT_EQ(driver.writeSlaveRegisters(0, 0, {}), 0U);
    EXPECT_THAT(driver.readSlaveRegisters(0, 0, 0), IsEmpty());
    // A write of more than 32 registers is refused whole, whereas a longer read is split into
    // pieces.
    EXPECT_THAT([&] { driver.writeSlaveRegisters(0, 0, Bytes(33)); },
                failsWith<std::invalid_argument>("Invalid number of register: 33, max is 32"));
    EXPECT_THAT(frames(), IsEmpty());
}

TEST_F(Kv1SlaveAccess, BissBReadsInPiecesAndTellsRefusalFromSilence) {
    useProtocol(Protocol::bissB);
    Bytes contents(40);
    std::iota(contents.begin(), contents.end(), 100);
    sensor.registers.set(0, contents);
    EXPECT_EQ(driver.readSlaveRegisters(0, 0, 40), contents);

    // Every piece must end at the last register, 127, or below; none is started otherwise.
    EXPECT_THAT(driver.readSlaveRegisters(0, 88, 40), testing::SizeIs(40));
    frames();
    EXPECT_THAT([&] { driver.readSlaveRegisters(0, 100, 40); },
                failsWith<std::invalid_argument>("Invalid BiSS register address (is 139)"));
    // The last register would be 89 + 39 = 128. A first piece of 32 would still fit, ending at
    // 120, so the whole range has to be checked before the first frame.
    EXPECT_THAT([&] { driver.readSlaveRegisters(0, 89, 40); },
                failsWith<std::invalid_argument>("Invalid BiSS register address (is 128)"));
    EXPECT_THAT(frames(), IsEmpty());

    // A full buffer leaves the engine's five-bit counter at 0.
    EXPECT_EQ(driver.writeSlaveRegisters(0, 0, Bytes(contents.begin(), contents.begin() + 32)), 32U);

    sensor.registers.refused = {5};
    // Register n was filled with 100 + n, so 103 and 104 are the registers before the refused 5.
    EXPECT_THAT(driver.readSlaveRegisters(0, 3, 40), ElementsAre(103, 104));
    EXPECT_EQ(driver.writeSlaveRegisters(0, 3, Bytes(32)), 2U);
    EXPECT_THAT(driver.readSlaveRegisters(0, 5, 1), IsEmpty());
    EXPECT_THAT([&] { driver.writeSlaveRegisters(0, 5, {1}); },
                failsWith<exception::RegisterCommunicationFailed>(""));

    // A refused first register gives an empty list for a read and an exception for a write. An
    // absent slave makes both throw with this text, so silence can be told from refusal.
    const auto silence =
        failsWith<exception::RegisterCommunicationFailed>("No reaction from BiSS-B slave (timeout)");
    EXPECT_THAT([&] { driver.readSlaveRegisters(1, 0, 1); }, silence);
    EXPECT_THAT([&] { driver.writeSlaveRegisters(1, 0, {1}); }, silence);
}

TEST_F(Kv1SlaveAccess, AHangingBissBEngineIsStopped) {
    useProtocol(Protocol::bissB);
    master.hangs = true;
    EXPECT_THAT([&] { driver.writeSlaveRegisters(0, 0, {1}); },
                failsWith<exception::CommunicationFailed>(
                    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout"));
    const Texts sent = frames();
    // Even when it gives up, the driver must still send the two writes that stop the engine.
    EXPECT_THAT(Texts(sent.end() - 2, sent.end()), ElementsAre("02 F4 00", "02 F4 80"));

    EXPECT_THAT([&] { driver.initBissCommunication(); }, failsWith<exception::Timeout>(""));
}

TEST_F(Kv1SlaveAccess, InitialisationFollowsTheProtocol) {
    const Texts stop{"02 F4 80", "03 F0 00"};
    driver.initBissCommunication();
    // Fourteen lead-in frames in all: the first is followed by a poll of the instruction register,
    // the other thirteen go out without one.
    EXPECT_EQ(frames(), joined({stop, {"02 F4 04", "03 F4 00"}, Texts(13, "02 F4 04")}));

    useProtocol(Protocol::ssi);
    driver.initBissCommunication();
    EXPECT_EQ(frames(), joined({stop, {"03 F8 00"}}));
    bench.line().idleLevel = Idle::lowUntilClocked;
    driver.initBissCommunication();
    // The line is read at 0xF8, clocked for one frame by hand, read again to see whether it has
    // come up, and then handed back to the master.
    EXPECT_EQ(frames(), joined({stop, {"03 F8 00"}, maLineFrameWithCdm0, {"03 F8 00", "02 F5 00"}}));
    bench.line().idleLevel = Idle::stuckLow;
    EXPECT_THAT([&] { driver.initBissCommunication(); }, failsWith<exception::CommunicationFailed>(""));
    // The test hands the MA line back itself after the failure. The frames of the failed attempt
    // stay out of the last expectation because useProtocol() restarts the record.
    driver.releaseMaLine();

    bench.line().idleLevel = Idle::high;
    useProtocol(Protocol::bissB);
    driver.initBissCommunication();
    EXPECT_EQ(frames(), joined({stop, {"02 F4 10", "03 F4 00", "03 F0 00"}}));
}

TEST_F(Kv1SlaveAccess, BissCInitialisationClocksAStuckSlaveFree) {
    bench.line().idleLevel = Idle::lowUntilClocked;
    driver.initBissCommunication();
    EXPECT_EQ(bench.line().frameCount(), 1U + 14);

    bench.line().idleLevel = Idle::stuckLow;
    // The stuck line that makes SSI throw CommunicationFailed ends here in a wait time-out. MA
    // must be released before the exception leaves, as the last frame shows.
    EXPECT_THROW(driver.initBissCommunication(), Kv1::WaitForParameterTimeout);
    EXPECT_EQ(frames().back(), "02 F5 00");

    bench.line().idleLevel = Idle::high;
    master.hangs = true;
    EXPECT_THROW(driver.initBissCommunication(), Kv1::WaitForParameterTimeout);
    EXPECT_EQ(frames().back(), "03 F8 00");
}

// Gives the sensor a known position and records the line from the first data frame on, so a place
// in the CDM record is also a frame number. The callbacks store their results here; an empty
// optional means that the callback has not run.
struct Kv1Asynchronous : Kv1Test {
    Kv1Asynchronous() {
        sensor.moveTo(1234);
        configure({channel(13, 0x43)});
        bench.line().startRecording();
    }

    void startWrite(std::uint8_t slaveId) {
        driver.startAsynchronousWriteSlaveRegisters(slaveId, 0x48, {0x5A},
                                                    [this](auto count) { written = count; });
    }

    void startRead() {
        driver.startAsynchronousReadSlaveRegisters(0, 0x48, 1,
                                                   [this](Bytes bytes) { read = std::move(bytes); });
    }

    void runFrames(int count) {
        for (int i = 0; i < count; ++i) {
            // Checking the position in each frame shows that the control bits leave the sensor
            // data alone. A failed ASSERT leaves this helper, not the test that called it.
            ASSERT_EQ(driver.readSingleCycleData().values.at(0).data.word(0), 1234U);
        }
    }

    std::optional<std::uint32_t> written;
    std::optional<Bytes> read;
};

TEST_F(Kv1Asynchronous, AnAccessAdvancesOneBitPerFrame) {
    startWrite(0);
    // Fourteen frames of lead-in, the start bit and 30 more bits make 45; the 46th frame completes
    // the write and runs the callback.
    runFrames(14 + 1 + 30);
    EXPECT_FALSE(written);
    runFrames(1);
    EXPECT_EQ(written, 1U);
    // After the lead-in come the start bit, a 1 for register access, the slave ID 000 and the
    // address 1001000, which is 0x48.
    EXPECT_THAT(bench.line().cdmBits(), testing::StartsWith("00000000000000"
                                                            "1"
                                                            "1"
                                                            "000"
                                                            "1001000"));

    startRead();
    runFrames(50);
    EXPECT_EQ(read, Bytes{0x5A});
}

TEST_F(Kv1Asynchronous, AQueuedAccessFollowsWithoutALeadIn) {
    startWrite(0);
    startRead();
    runFrames(46 + 5);
    EXPECT_EQ(written, 1U);
    // The 46 frames of the write are followed at once by the start bit of the read, its register
    // access bit and the slave ID 000.
    EXPECT_EQ(bench.line().cdmBits().substr(46), "11000");
}

TEST_F(Kv1Asynchronous, AFailureDropsTheWholeQueueButNoSensorData) {
    startWrite(3);
    startRead();
    // Enough frames for both accesses, so the read would have finished if it had stayed in the
    // queue.
    runFrames(100);
    EXPECT_FALSE(written || read);

    startWrite(0);
    runFrames(46);
    EXPECT_EQ(written, 1U);
}

TEST_F(Kv1Asynchronous, AFailingCallbackReachesTheCallerOnce) {
    driver.startAsynchronousWriteSlaveRegisters(0, 0x48, {0x5A},
                                                [](auto) { throw std::runtime_error("callback"); });
    runFrames(45);
    // The callback runs within the 46th frame, so its exception comes out of the call that reads
    // this frame. The frame after it must not throw again.
    EXPECT_THAT([&] { driver.readSingleCycleData(); }, failsWith<std::runtime_error>("callback"));
    runFrames(1);

    startRead();
    runFrames(50);
    EXPECT_EQ(read, Bytes{0x5A});
}

TEST_F(Kv1Asynchronous, TheFrontAccessCanBeRunToItsEnd) {
    startWrite(3);
    driver.runFrontFlow();
    EXPECT_FALSE(written);

    startWrite(0);
    driver.runFrontFlow();
    // With the queue empty, a further run must do nothing.
    driver.runFrontFlow();
    EXPECT_EQ(written, 1U);
    EXPECT_EQ(sensor.registers[0x48], 0x5A);
}

// The access goes on in the frames that it has begun in.
TEST_F(Kv1Asynchronous, EndsBeforeTheRegisterCommunicationChanges) {
    startWrite(0);
    runFrames(20);
    // The change has to run the 26 frames that the write still lacks before it switches, or the
    // slave would be left within its control frame.
    driver.setRegisterCommunicationProtocol(RegisterProtocol::bissB);
    EXPECT_EQ(written, 1U);
    EXPECT_EQ(sensor.registers[0x48], 0x5A);
}

// A frame that never ends ran no control bit: the queued access goes on after it.
TEST_F(Kv1Asynchronous, AFrameThatNeverEndsKeepsTheQueue) {
    startWrite(0);
    runFrames(20);
    master.hangs = true;
    EXPECT_THAT([&] { driver.readSingleCycleData(); },
                failsWith<exception::CommunicationFailed>(
                    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout"));
    EXPECT_EQ(frames().back(), "02 F4 80");
    master.hangs = false;
    // 20 + 25 = 45, so the frame that hung was not counted, and the write completes one frame
    // later.
    runFrames(25);
    EXPECT_FALSE(written);
    runFrames(1);
    EXPECT_EQ(written, 1U);
}

// The adapter fails within a frame that carries a control bit of the queued access, whose answer is lost:
// the queue is dropped, and the next access runs from its lead-in.
TEST_F(Kv1Asynchronous, AnAdapterThatFailsWithinAFrameDropsTheQueue) {
    for (int frame = 14; frame < 46; ++frame) {
        SCOPED_TRACE(frame);
        startWrite(0);
        runFrames(frame);
        const auto before = sim::world().driverCalls("FT_Read");
        // This frame is measured and also carries a control bit, so the failure strikes the frame
        // after it. In the last round 45 + 1 frames complete the write before the failure, which
        // is why written is reset before it is checked.
        driver.readSingleCycleData();
        // The last transfer of the frame brings its data and CDS.
        const auto last = sim::world().driverCalls("FT_Read") - before - 1;
        // All transfers of the frame but the last pass, so the control bit has gone out when the
        // answer is lost.
        sim::world().failCall("FT_Read", 4, 1, last);
        EXPECT_ANY_THROW(driver.readSingleCycleData());
        sim::world().failCall("FT_Read", 0, 0);
        written.reset();
        runFrames(50);
        EXPECT_FALSE(written);

        startWrite(0);
        // Exactly 46 frames are needed again, which shows that no bits of the dropped access were
        // carried over.
        runFrames(46);
        EXPECT_EQ(written, 1U);
        written.reset();
    }
}

}  // namespace
