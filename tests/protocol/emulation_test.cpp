/*
 * Drives ControlCommunicationEmulation against simulated sensors and checks both the results and
 * the way frames are grouped. The emulation calls LineMaster, which passes each CDM bit to the
 * sim::Line and logs the kind and size of most calls in exchanges. The sensors on the line answer
 * with CDS bits and record the registers and commands that reach them. Tests change the sensors or
 * packageLimit first, then run an operation and look at its result, the sensors or the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "protocol/control_emulation.h"
#include "protocol/exceptions.h"
#include "simulator/line.h"
#include "tests/support/failure.h"

namespace biss {
namespace {

using exception::RegisterAccessFailed;
using testing::ElementsAre;
using testing::IsEmpty;
using Bytes = std::vector<std::uint8_t>;

/// Runs frames straight on a simulated line and notes how they were grouped.
class LineMaster final : public PackageBasedMultiCycleDataI {
public:
    explicit LineMaster(sim::Line& line) : line_(line) {}

    void sendCdm(std::uint8_t onCds0, std::uint8_t onCds1) override {
        exchanges += "single ";
        cds_ = line_.exchangeControlBits(onCds0, onCds1);
    }

    std::uint8_t lastCds() override { return cds_; }

    // This call leaves no entry in exchanges and does not update lastCds, which is how a test can
    // tell it from the other ways of sending.
    void sendCdmDirect(bool cdm) override { line_.exchangeControlBits(cdm, cdm); }

    void sendCdmSequence(const CdmChoice* cdm, std::uint32_t count) override {
        exchanges += "sequence:" + std::to_string(count) + ' ';
        for (std::uint32_t i = 0; i < count; ++i) line_.exchangeControlBits(cdm[i].onCds0, cdm[i].onCds1);
    }

    std::uint32_t transferCdmSequence(const std::uint8_t* cdm, std::uint8_t* cds,
                                      std::uint32_t count) override {
        // The requested count is logged before packageLimit cuts it, so a request for 19 frames
        // reads package:19 even if only 5 are run. The caller learns the real number from the
        // return value and has to send the rest itself.
        exchanges += "package:" + std::to_string(count) + ' ';
        count = std::min(count, packageLimit);
        for (std::uint32_t i = 0; i < count; ++i) cds[i] = line_.exchangeControlBits(cdm[i], cdm[i]);
        return count;
    }

    std::string exchanges;
    std::uint32_t packageLimit = 64;

private:
    sim::Line& line_;
    bool cds_ = false;
};

class Emulation : public testing::Test {
protected:
    static constexpr std::uint8_t address = 0x50;

    std::uint32_t write() { return emulation.writeSlaveRegisters(1, address, bytes); }
    Bytes read() { return emulation.readSlaveRegisters(1, address, 3); }

    const Bytes bytes{0xA5, 0x00, 0x7E};
    sim::Line line;
    // The order of the add calls fixes the slave numbers: first is slave 0 and slave is slave 1,
    // the one that write and read address. The line must also be declared before the members that
    // use it, as members are built in declaration order.
    sim::Sensor& first = line.add();
    sim::Sensor& slave = line.add();
    LineMaster master{line};
    ControlCommunicationEmulation emulation{master};
};

TEST_F(Emulation, ReachesTheAddressedSlaveHoweverBusyItIsAndHoweverShortThePackages) {
    for (const int busyFrames : {0, 1, 19}) {
        for (const std::uint32_t packageLimit : {64, 5, 1}) {
            SCOPED_TRACE(testing::Message() << busyFrames << " busy frames, packages of " << packageLimit);
            // Resetting the registers to 0xFF makes sure that every round proves its own write and
            // does not see the bytes of the round before.
            slave.registers.set(address, Bytes(3, 0xFF));
            slave.control.busyFrames = busyFrames;
            master.packageLimit = packageLimit;

            EXPECT_EQ(write(), 3U);
            EXPECT_EQ(emulation.acknowledges(), 0b11);
            EXPECT_EQ(slave.registers.get(address, 3), bytes);
            EXPECT_EQ(read(), bytes);
        }
    }
    EXPECT_THAT(first.registers.writes, IsEmpty());
}

TEST_F(Emulation, BatchesEveryFrameThatDoesNotDependOnAnAnswer) {
    // After 14 lead-in frames, the package of 19 holds a 1 and the 18 opening bits of the flow.
    // The start bit of the slave has to be awaited in a single frame; the remaining 7 data bits, 4
    // CRC bits and the following bit make the package of 12.
    const std::string firstByte = "sequence:14 package:19 single package:12 ";
    emulation.writeSlaveRegisters(0, address, {1, 2});
    EXPECT_EQ(std::exchange(master.exchanges, ""), firstByte + "single single package:12 ");
    emulation.readSlaveRegisters(0, address, 1);
    EXPECT_EQ(std::exchange(master.exchanges, ""), firstByte + "single package:1 ");
    emulation.sendCommand(1, 2);
    emulation.sendCommand(0, 2);
    // A command with a selection takes 1 + 25 frames. Without one it is 7 frames shorter, 1 + 18.
    EXPECT_EQ(master.exchanges, "sequence:14 package:26 sequence:14 package:19 ");
}

TEST_F(Emulation, FailsWhenTheSlaveRefusesTheFirstAddressOrStaysBusy) {
    const auto expectBothToFail = [&](const std::string& text) {
        EXPECT_THAT([&] { write(); }, failsWith<RegisterAccessFailed>(text));
        EXPECT_THAT([&] { read(); }, failsWith<RegisterAccessFailed>(text));
    };
    slave.registers.refused = {address};
    expectBothToFail("");

    slave.registers.refused = {};
    slave.control.busyFrames = 20;
    expectBothToFail("Wait for slave busy timeout. CDS S bit set not set to high");
}

TEST_F(Emulation, ReportsTheBytesBeforeALaterFault) {
    // The fault hits the third byte, so both operations report the two bytes before it instead of
    // throwing.
    for (auto* fault : {&slave.registers.refused, &slave.registers.badCrc}) {
        *fault = {address + 2};
        EXPECT_EQ(write(), 2U);
        EXPECT_THAT(read(), ElementsAre(0xA5, 0x00));
        fault->clear();
    }

    // The hook makes the slave busy again before each frame as long as exactly one register has
    // been read, so the second byte runs into the timeout.
    slave.beforeFrame = [](sim::Sensor& sensor) {
        if (sensor.registers.reads.size() == 1) sensor.control.busyFrames = 30;
    };
    // Reads from the loop above would keep the size from being 1, and the hook would not act.
    slave.registers.reads.clear();
    EXPECT_THAT(read(), ElementsAre(0xA5));
}

TEST_F(Emulation, DeliversNothingFromAnAbsentSlaveOrWithABadFirstCrc) {
    slave.registers.badCrc = {address};
    // With nothing transferred, a write throws while a read returns an empty result.
    EXPECT_THAT([&] { write(); },
                failsWith<RegisterAccessFailed>("Register write fail: send CRC bit != received CRC bit"));
    EXPECT_THAT(read(), IsEmpty());

    slave.present = false;
    EXPECT_THAT([&] { write(); }, failsWith<RegisterAccessFailed>(""));
    EXPECT_THAT(read(), IsEmpty());
    EXPECT_EQ(emulation.acknowledges(), 0b01);
}

TEST_F(Emulation, SendsCommandsToTheSelectedSlaves) {
    // Selection 0b110 names slaves 1 and 2, but only slave 1 exists and answers, giving 0b010.
    // Selection 0 below reaches both sensors and returns 0.
    EXPECT_EQ(emulation.sendCommand(0b110, 2), 0b010);
    EXPECT_EQ(emulation.acknowledges(), 0b11);
    EXPECT_EQ(emulation.sendCommand(0, 3), 0);
    EXPECT_THAT(first.control.commands, ElementsAre(sim::Command{0, 3}));
    EXPECT_THAT(slave.control.commands, ElementsAre(sim::Command{0b110, 2}, sim::Command{0, 3}));
}

TEST_F(Emulation, FailsACommandWhosePackageBreaksOffAfterTheAcknowledges) {
    // Ten frames are the leading 1 and the nine frames in which acknowledges are collected, out of
    // the 26 that the command needs.
    master.packageLimit = 10;
    EXPECT_THAT([&] { emulation.sendCommand(0b10, 2); }, failsWith<std::runtime_error>("not implemented"));
    EXPECT_THAT(slave.control.commands, IsEmpty());
}

TEST_F(Emulation, WritesWithoutLookingAtAnswers) {
    const Bytes block{1, 2, 3, 4, 0x85, 6, 7, 8};
    slave.registers.badCrc = {address};
    ControlCommunicationEmulation unchecked{master, true};
    EXPECT_EQ(unchecked.writeSlaveRegisters(1, address, block), 8U);
    EXPECT_EQ(unchecked.acknowledges(), 0);
    EXPECT_EQ(slave.registers.get(address, 8), block);
    // Eight bytes take 1 + 18 opening frames, 8 * 12 data and CRC frames, 7 * 2 between the bytes
    // and 1 at the end: 130 = 64 + 64 + 2.
    EXPECT_EQ(std::exchange(master.exchanges, ""), "sequence:14 package:64 package:64 package:2 ");

    emulation.writeSlaveRegistersUnchecked(1, address, bytes);
    EXPECT_EQ(slave.registers.get(address, 3), bytes);
    // The empty log shows that these frames went through sendCdmDirect.
    EXPECT_EQ(master.exchanges, "");
}

TEST_F(Emulation, RunsNoFrameForNoBytesAndOnlyTheLeadInForAnUncheckedCommand) {
    line.startRecording();
    EXPECT_EQ(emulation.writeSlaveRegisters(0, address, {}), 0U);
    emulation.writeSlaveRegistersUnchecked(0, address, {});
    EXPECT_THAT([&] { emulation.sendCommandUnchecked(0, 1); },
                failsWith<std::runtime_error>("not implemented"));
    // The recording covers all three calls, so the 14 zeros and the 1 of the command also prove
    // that the empty writes ran no frame.
    EXPECT_EQ(line.cdmBits(), "000000000000001");
}

}  // namespace
}  // namespace biss
