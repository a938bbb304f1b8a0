/*
 * Drives the KV2 driver against a simulated master and sensors, and compares both the results and
 * the raw transfers and instructions on the wire. Kv2Slave holds the rig and three ready-made
 * accesses, so that the failure tests can loop over them. Kv2Queue adds asynchronous accesses,
 * which advance with the sensor frames that are read, or are finished by the next other operation,
 * and report through callbacks. Tests that set up the driver first call rig.record() afterwards,
 * so that the setup does not appear in what they compare.
 */
#include <numeric>
#include <optional>

#include "tests/master/kv2/rig.h"

namespace kv2_test {
namespace {

using namespace biss::exception;

const std::string instrTimeout =
    "send command: wait for reset parameter INSTR (in the BiSS Master IP) has a timeout";

class Kv2Slave : public testing::Test {
protected:
    // Sensor and driver have to speak the same protocol, so both are switched together.
    void useBissB() {
        rig.sensor().setProtocol(sim::Protocol::bissB);
        kv2.setProtocol(Kv2::Protocol::bissB);
        kv2.setRegisterCommunicationProtocol(Kv2::RegisterCommunicationProtocol::bissB);
        rig.record();
    }

    // Stands first because the references and closures below are initialised from it.
    Rig<> rig;
    Kv2& kv2 = rig.driver;
    sim::SlaveRegisters& registers = rig.sensor().registers;
    // These three drop their results, so that they share one type and can be run in one loop.
    std::function<void()> write = [this] { kv2.writeSlaveRegisters(0, 0x2A, {1}); };
    std::function<void()> read = [this] { kv2.readSlaveRegisters(0, 0x2A, 1); };
    std::function<void()> command = [this] { kv2.sendCommand(1, 2); };
};

TEST_F(Kv2Slave, TakesCommands) {
    kv2.sendCommand(0x01, 2);
    // Each Bytes is one transfer of addresses and values in turn. The settings go out first, then
    // once more with instruction 9 for register 0xF4, and at the end the sequence is switched off.
    EXPECT_THAT(rig.writtenPairs(),
                ElementsAre(Bytes{0x80, 0x80, 0xE5, 0x6A, 0xE8, 124},
                            Bytes{0x80, 0x80, 0xE5, 0x6A, 0xE8, 124, 0xF4, 0x09}, Bytes{0xF4, sequenceOff}));
    kv2.sendCommandUnchecked(0, 3);
    EXPECT_THAT(rig.sensor().control.commands, ElementsAre(sim::Command{1, 2}, sim::Command{0, 3}));

    EXPECT_THAT([&] { kv2.sendCommand(0x04, 1); }, failsWith<RegisterCommunicationFailed>(""));
}

TEST_F(Kv2Slave, IsWrittenAndReadInBissC) {
    // Has no data channels, yet it counts as slave 1 on the bus.
    sim::Sensor& second = rig.add(std::vector<sim::Channel>{});
    EXPECT_EQ(kv2.writeSlaveRegistersUnchecked(1, 0x12, {0xAA, 0xBB}), 2U);
    EXPECT_THAT(second.registers.get(0x12, 2), ElementsAre(0xAA, 0xBB));
    // Starts one register before the written ones, so the first byte is the untouched 0.
    EXPECT_THAT(kv2.readSlaveRegisters(1, 0x11, 3), ElementsAre(0, 0xAA, 0xBB));
    // A write adds 0x80 to the register address (0x12 becomes 0x92) and a read does not. Register
    // 0xE3 takes the byte count less one: 1 for the two bytes written, 2 for the three read.
    EXPECT_THAT(
        rig.writtenPairs(),
        ElementsAre(Bytes{0x80, 0xAA, 0x81, 0xBB}, Bytes{0xE2, 0x92, 0xE3, 1, 0xE5, 0xC8, 0xE8, 124},
                    Bytes{0xE2, 0x92, 0xE3, 1, 0xE5, 0xC8, 0xE8, 124, 0xF4, 0x09}, Bytes{0xF4, sequenceOff},
                    Bytes{0xE2, 0x11, 0xE3, 2, 0xE5, 0xC8, 0xE8, 124},
                    Bytes{0xE2, 0x11, 0xE3, 2, 0xE5, 0xC8, 0xE8, 124, 0xF4, 0x09}, Bytes{0xF4, sequenceOff}));
}

TEST_F(Kv2Slave, IsWrittenAndReadInBissB) {
    useBissB();
    EXPECT_EQ(kv2.writeSlaveRegisters(0, 0x12, {0xAA, 0xBB}), 2U);
    EXPECT_THAT(kv2.readSlaveRegisters(0, 0x12, 2), ElementsAre(0xAA, 0xBB));
    EXPECT_THAT(registers.get(0x12, 2), ElementsAre(0xAA, 0xBB));
    // The read ends with a single transfer that holds the settings and instruction 8. Unlike in
    // BiSS C, no sequenceOff comes after it.
    EXPECT_EQ(rig.writtenPairs().back(), (Bytes{0xE2, 0x12, 0xE3, 1, 0xE5, 0x80, 0xE8, 124, 0xF4, 0x08}));

    registers.refused = {0x2A};
    EXPECT_THAT(write, failsWith<RegisterCommunicationFailed>(""));
    // With BiSS B a refused read gives an empty result, while a refused write throws.
    EXPECT_THAT(kv2.readSlaveRegisters(0, 0x2A, 1), IsEmpty());
    // A slave that does not answer at all is reported by an exception, for a read too, and the
    // driver ends with a stop.
    rig.sensor().answersBissBAccess = false;
    EXPECT_THAT(read, failsWith<RegisterCommunicationFailed>("No reaction from BiSS-B slave (timeout)"));
    EXPECT_EQ(rig.instructions().back(), stop);
}

TEST_F(Kv2Slave, IsWrittenBitByBitByAnOldMasterThatHoldsCdm) {
    // Revision and hold setting are in place before initBissCommunication(), and the record starts
    // after it, so the count below covers the write alone.
    rig.master().revision = 3;
    kv2.enableHoldCdm();
    kv2.initBissCommunication();
    rig.record();
    // Two bytes take 1 + 17 + 2 * 14 = 46 frames. The breaks double that to 92 instructions, and
    // the final switch-off makes 93.
    EXPECT_EQ(kv2.writeSlaveRegisters(0, 0x10, {0x5A, 0xC3}), 2U);
    EXPECT_THAT(registers.get(0x10, 2), ElementsAre(0x5A, 0xC3));
    // The start bit and 17 + 14 frames a byte, each with a break of its own;
    // then the sequence is switched off.
    EXPECT_EQ(rig.instructions().size(), 2U * (1 + 17 + 28) + 1);
    EXPECT_EQ(rig.writtenPairs().at(2), (Bytes{0xE2, 0x90, 0xE3, 1, 0xE5, 0xC1, 0xE8, 124}));

    rig.master().hangs = true;
    EXPECT_THROW(write(), Kv2::WaitForParameterTimeout);
}

TEST_F(Kv2Slave, LongTransfersGoInBlocksOf64) {
    Bytes bytes(100);
    std::iota(bytes.begin(), bytes.end(), 1);
    // The range 0x10 to 0x73 includes the bank select register. It gets 0, so that the write does
    // not switch to another bank on its way.
    bytes[sim::SlaveRegisters::bankSelect - 0x10] = 0;
    EXPECT_EQ(kv2.writeSlaveRegisters(0, 0x10, bytes), 100U);
    EXPECT_EQ(registers.get(0x10, 100), bytes);
    // A count of 0 from address 0 reads all 128 registers.
    EXPECT_EQ(kv2.readSlaveRegisters(0, 0, 0), registers.get(0, 128));
    // 0x40 + 100 is 164, beyond the 128 registers. The message names the first address outside,
    // not the start address.
    EXPECT_THAT([&] { kv2.writeSlaveRegisters(0, 0x40, bytes); },
                failsWith<std::invalid_argument>("Invalid BiSS register address (is 128)"));

    // A refusal ends the transfer with what has been done, in the first block or the second, or between them.
    for (const int done : {5, 64, 70}) {
        // The refused register is the one after the last success: 0x15 in the first block, 0x50 as
        // the first of the second block, and 0x56 within it.
        registers.refused = {0x10 + done};
        EXPECT_EQ(kv2.writeSlaveRegisters(0, 0x10, bytes), static_cast<std::uint32_t>(done));
        EXPECT_EQ(kv2.readSlaveRegisters(0, 0x10, 100), Bytes(bytes.begin(), bytes.begin() + done));
    }
    // With the very first register refused there is no partial result to return, so both calls
    // throw.
    registers.refused = {0x10};
    EXPECT_THROW(kv2.writeSlaveRegisters(0, 0x10, bytes), RegisterAccessFailed);
    EXPECT_THROW(kv2.readSlaveRegisters(0, 0x10, 100), RegisterAccessFailed);
    EXPECT_THAT([&] { kv2.readSlaveRegisters(3, 0, 100); }, failsWith<RegisterCommunicationFailed>(""));
}

TEST_F(Kv2Slave, FailuresAreToldApartByTheMastersStatus) {
    EXPECT_THAT([&] { kv2.writeSlaveRegisters(3, 0, {1}); }, failsWith<RegisterCommunicationFailed>(""));
    // A short read from an absent slave returns nothing, whereas the read of 100 registers from it
    // in the block test throws.
    EXPECT_THAT(kv2.readSlaveRegisters(3, 0, 1), IsEmpty());

    registers.refused = {0x2A};
    EXPECT_THAT(write, failsWith<RegisterAccessFailed>("Write access fail to register address: 0x2A"));
    EXPECT_THAT(read, failsWith<RegisterAccessFailed>("Read access fail to register address: 0x2A"));

    // Without this, the refusal of 0x2A would still be in play beside the forced errors.
    registers.refused.clear();
    for (const std::uint8_t error : {sim::reg::watchdogError, sim::reg::delayError, sim::reg::dataError}) {
        rig.master().forcedErrors = error;
        for (const auto& access : {write, read, command}) {
            EXPECT_THAT(access, failsWith<CommunicationFailed>(""));
        }
    }
}

TEST_F(Kv2Slave, AnExchangeThatDoesNotEndIsAborted) {
    rig.master().hangs = true;
    for (const auto& access : {command, write, read}) {
        EXPECT_THAT(access, failsWith<CommunicationFailed>(instrTimeout));
    }
    // Each of the three accesses sends 9, sequenceOff and stop; init follows after the last one.
    EXPECT_THAT(rig.instructions(),
                ElementsAre(9, sequenceOff, stop, 9, sequenceOff, stop, 9, sequenceOff, stop, init));

    rig.record();
    // A dead master fails at an earlier point than a hanging one: the wait is for REGEND, not for
    // INSTR. Here one failed access already ends with init.
    rig.master().dead = true;
    EXPECT_THAT(write,
                failsWith<CommunicationFailed>(
                    "send command: wait for set parameter REGEND (in the BiSS Master IP) has a timeout"));
    EXPECT_THAT(rig.instructions(), ElementsAre(9, sequenceOff, stop, init));
}

TEST_F(Kv2Slave, BadArgumentsAndEmptyWritesSendNothing) {
    using std::invalid_argument;
    // Queued first, to show that the calls below are turned down before the driver sends anything
    // for a waiting access.
    kv2.startAsynchronousWriteSlaveRegisters(0, 0, {1}, {});
    EXPECT_THAT([&] { kv2.sendCommand(0, 4); }, failsWith<invalid_argument>("Invalid BiSS command (is 4)"));
    EXPECT_THAT([&] { kv2.writeSlaveRegisters(8, 0, {1}); },
                failsWith<invalid_argument>("Invalid BiSS slave ID (is 8)"));
    EXPECT_THAT([&] { kv2.readSlaveRegisters(0, 128, 1); },
                failsWith<invalid_argument>("Invalid BiSS register address (is 128)"));
    EXPECT_THAT(
        [&] { kv2.sendCdmFrame(false, true); },
        failsWith<CommunicationFailed>("Control communication: CDS dependent CDM mode not supported"));
    EXPECT_EQ(kv2.writeSlaveRegisters(0, 0, {}), 0U);
    EXPECT_THAT(rig.wire().writes, IsEmpty());
}

// Queues accesses to slave 0 and keeps what their callbacks deliver. Both optionals stay empty
// until a callback runs, so a test can tell an access that has not reported from one that reported
// 0 or no bytes.
class Kv2Queue : public Kv2Slave {
protected:
    void queueWrite(std::uint8_t address, const Bytes& bytes) {
        kv2.startAsynchronousWriteSlaveRegisters(0, address, bytes, [this](auto count) { written = count; });
    }

    void queueRead(std::uint8_t address, std::uint8_t count) {
        kv2.startAsynchronousReadSlaveRegisters(0, address, count,
                                                [this](Bytes bytes) { received = std::move(bytes); });
    }

    // Also checks that the position still arrives intact in every frame while register bits travel
    // along.
    void readFrames(int count) {
        rig.sensor().moveTo(77);
        while (count-- > 0) EXPECT_EQ(kv2.readSingleCycleData().values.at(0).data.word(0), 77U);
    }

    std::optional<std::uint32_t> written;
    std::optional<Bytes> received;
};

TEST_F(Kv2Queue, AWriteRidesOnTheSensorFramesAndTheNextAccessStartsAtOnce) {
    queueWrite(0x10, {0x5A});
    queueRead(0x10, 1);
    // The 14 leading zeros, the start bit and the 17 + 14 frames of one byte make 46, so after 45
    // the write is still open.
    readFrames(14 + 1 + 30);
    EXPECT_FALSE(written);
    readFrames(2);
    EXPECT_EQ(written, 1U);
    EXPECT_EQ(registers[0x10], 0x5A);

    const Bytes instructions = rig.instructions();
    EXPECT_EQ(Bytes(instructions.begin(), instructions.begin() + 14), Bytes(14, cdm0));
    EXPECT_EQ(instructions.at(14), cdm1);
    // The last of the 47 frames already carries the start bit of the queued read, which needs no
    // leading zeros of its own.
    EXPECT_EQ(instructions.back(), cdm1);
}

TEST_F(Kv2Queue, AReadWaitsForABusySlave) {
    registers.set(0x20, Bytes{0xA5, 0x3C});
    rig.sensor().control.busyFrames = 3;
    queueRead(0x20, 2);
    readFrames(80);
    EXPECT_EQ(received, (Bytes{0xA5, 0x3C}));
}

TEST_F(Kv2Queue, ARefusedAccessFailsOnceAndDoesNotSpoilTheNext) {
    registers.refused = {0x10};
    registers[0x20] = 0xA5;
    queueWrite(0x10, {1});
    queueRead(0x20, 1);
    // The refusal comes out of the frame read that meets it and ends readFrames() early, so the
    // read that follows in the queue needs the second batch of frames.
    EXPECT_THROW(readFrames(50), RegisterAccessFailed);
    readFrames(50);
    EXPECT_FALSE(written);
    EXPECT_EQ(received, Bytes{0xA5});
}

TEST_F(Kv2Queue, AFailingCallbackFailsOnce) {
    kv2.startAsynchronousWriteSlaveRegisters(0, 0x10, {1}, {});
    // Calling an empty std::function throws. By then the register is written, as the read below
    // shows, and the access has left the queue, so the error does not come again.
    EXPECT_THROW(readFrames(50), std::bad_function_call);
    queueRead(0x10, 1);
    readFrames(50);
    EXPECT_EQ(received, Bytes{1});
}

TEST_F(Kv2Queue, ACallbackMayUseTheDriver) {
    // The nested read first finishes the oldest access, so the completed write must be off the
    // queue before its callback runs.
    kv2.startAsynchronousWriteSlaveRegisters(0, 0x10, {7},
                                             [this](auto) { received = kv2.readSlaveRegisters(0, 0x10, 1); });
    readFrames(50);
    EXPECT_EQ(received, Bytes{7});
}

TEST_F(Kv2Queue, OtherOperationsFinishTheOldestAccessFirst) {
    const std::function<void()> operations[] = {
        write,
        read,
        command,
        [this] { kv2.readSingleCycleDataFrames(1); },
        [this] { kv2.initMeasurement(); },
        [this] { kv2.setRegisterCommunicationProtocol(Kv2::RegisterCommunicationProtocol::bissB); },
    };
    for (const auto& operation : operations) {
        // Otherwise the count from the round before would satisfy the check.
        written.reset();
        queueWrite(0x10, {1, 2});
        // 20 frames stop in the middle of the write, just after its 14 leading zeros and start
        // bit.
        readFrames(20);
        operation();
        EXPECT_EQ(written, 2U) << &operation - operations;
    }
}

TEST_F(Kv2Queue, AnAccessIsDroppedSilentlyWhenItCannotBeFinishedOrTheProtocolChanges) {
    registers.refused = {0x10};
    queueWrite(0x10, {1});
    // The read has to finish the refused write first, and its own success must not be spoiled by
    // that failure.
    EXPECT_NO_THROW(read());

    queueWrite(0x11, {1});
    // A real change of protocol drops the waiting write, so register 0x11 keeps its 0.
    kv2.setProtocol(Kv2::Protocol::ssi);
    kv2.setProtocol(Kv2::Protocol::bissC);
    queueRead(0x11, 1);
    // Sets the protocol that is already in use, which leaves the queued read alive.
    kv2.setProtocol(Kv2::Protocol::bissC);
    readFrames(50);
    EXPECT_FALSE(written);
    EXPECT_EQ(received, Bytes{0});
}

}  // namespace
}  // namespace kv2_test
