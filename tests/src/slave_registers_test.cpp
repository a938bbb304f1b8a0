/*
 * Drives slave register access, by control communication and by the master, against simulated
 * sensors over the interfaces that the roads stand for. A call goes in at the bench's handle; the
 * tests then look at the sensor's registers, the register writes the master recorded, or the bits
 * sent on the line. Where a complete list is expected, recording has to start, or earlier writes
 * have to be cleared, right before the call under test. Later tests cover accesses carried along
 * by readFrame, a bit per frame, and commands to several slaves.
 */
#include "src/BISS/register_transfer.h"
#include "tests/src/line_bench.h"

namespace legacy {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Write = sim::RegisterWrite;

constexpr auto cdm = RegisterMode::controlCommunication;
constexpr auto byMaster = RegisterMode::byMaster;
const std::vector<sim::Channel> oneChannel{{13, 0x43}};

Words pattern(std::size_t size) {
    Words words(size);
    // Neighbours differ by 37, which is odd, so 256 values pass before one repeats. The first four
    // are A5, CA, EF and 14.
    for (std::size_t i = 0; i < size; ++i) words[i] = (0xA5 + 37 * i) & 0xFF;
    return words;
}

Words registersOf(sim::Sensor& sensor, std::uint8_t first, int size) {
    const auto bytes = sensor.registers.get(first, size);
    return {bytes.begin(), bytes.end()};
}

std::string bitsOf(std::uint32_t value, int count) {
    sim::BitStream bits;
    bits.append(value, count);
    return bits.text();
}

std::vector<int> valuesWritten(const sim::Master& master, std::uint8_t address) {
    std::vector<int> values;
    for (const auto& write : master.writes) {
        if (write.address == address) values.push_back(write.value);
    }
    return values;
}

/// Two slaves, so that an access can reach the wrong one.
class ChainBench : public LineBench {
public:
    explicit ChainBench(const Road& road) : LineBench(road) {
        for (std::uint32_t index = 0; index < 2; ++index) {
            add(oneChannel);
            describe(index, oneChannel[0]);
        }
        start();
        // Switched on after start(), so that the recorded writes are those of the calls a test
        // makes itself.
        master().recording = true;
    }
};

TEST(SlaveRegisters, AreWrittenAndReadInBothModesOnEveryRoad) {
    for (const auto& road : {road::portA, road::portB, road::serial, road::kv1u, road::firstGeneration,
                             road::patientKv1u, road::engine, road::extended, road::kv2u, road::kv3u}) {
        for (const auto mode : {cdm, byMaster}) {
            SCOPED_TRACE(static_cast<int>(mode));
            ChainBench bench{road};
            const Words data{0x80, 0x7F, 0xA5};

            EXPECT_EQ(bench.write(mode, 1, 0x48, data), (Transfer{Result::Ok, data}));
            EXPECT_EQ(registersOf(bench.sensor(1), 0x48, 3), data);
            EXPECT_THAT(bench.sensor(0).registers.writes, IsEmpty());

            // Changed behind the handle's back, so the read has to fetch the byte from the sensor
            // and cannot repeat what was written.
            bench.sensor(1).registers[0x4B] = 0x3C;
            EXPECT_EQ(bench.read(mode, 1, 0x4A, 2), (Transfer{Result::Ok, {0xA5, 0x3C}}));
            EXPECT_EQ(bench.read(mode, 1, 0x48, 1), (Transfer{Result::Ok, {0x80}}));
        }
    }
}

TEST(SlaveRegisters, TravelInChunksThatTheMasterCanHold) {
    const struct {
        Road road;
        RegisterMode mode;
        std::vector<int> starts;
    } cases[]{
        {road::kv1u, byMaster, {0, 32, 64}},
        {road::engine, cdm, {0, 32, 64}},
        {road::kv2u, cdm, {0, 64}},
    };
    // A road with room for 32 bytes splits 70 into 32 + 32 + 6, one with room for 64 into 64 + 6.
    // Each chunk puts its first address into 0xE2, which is what the last check collects.
    for (const auto& [road, mode, starts] : cases) {
        ChainBench bench{road};
        Words data = pattern(70);
        data[0x40] = 0;  // the bank stays selected

        EXPECT_EQ(bench.write(mode, 0, 0, data), (Transfer{Result::Ok, data}));
        // Leaves only the read's own values in 0xE2 to compare.
        bench.master().writes.clear();
        EXPECT_EQ(bench.read(mode, 0, 0, 70), (Transfer{Result::Ok, data}));
        EXPECT_EQ(valuesWritten(bench.master(), 0xE2), starts);
    }
}

TEST(SlaveRegisters, CheckTheirArguments) {
    LineBench bench{road::kv1u, oneChannel};
    // The order of the checks shows here: with slave, address and count all wrong the slave is
    // reported, with a valid slave the address, and the count comes last.
    EXPECT_EQ(bench.read(cdm, 8, 0x100, 0).result, Result::InvalidParameter);
    EXPECT_EQ(bench.read(cdm, 7, 0x100, 0).result, Result::InvalidAddress);
    EXPECT_EQ(bench.write(byMaster, 0, 0, {}).result, Result::InvalidNumberOfBytes);
    EXPECT_EQ(bench.write(RegisterMode{2}, 0, 0, {1}).result, Result::InvalidParameter);

    bench.handle.SetComParam(ComParam::Protocol, line_protocol::ssi);
    bench.record();
    EXPECT_EQ(bench.read(cdm, 0, 0, 1), (Transfer{Result::CommFailed, {}}));
    EXPECT_THAT(bench.wire().writes, IsEmpty());
}

TEST(SlaveRegisters, NeedAnIdentifiedMasterForChunks) {
    HandleBench bench{InterfaceType::kv1u};
    Words data(1);
    std::uint32_t count = 0;
    EXPECT_EQ(bench.handle.ReadSlaveRegister(byMaster, 0, 0, data, count), Result::MasterCommFailed);
    EXPECT_EQ(bench.handle.WriteSlaveRegister(byMaster, 0, 0, data, count), Result::MasterCommFailed);
}

TEST(SlaveRegisters, AReadAboveTheLastAddressWritesNothing) {
    for (const auto& road : {road::engine, road::kv2u}) {
        ChainBench bench{road};
        // In 0xE2 of the kv2u, 0x90 is what a write to 0x10 uses (see LoadTheMasterInOneRequest),
        // so passing this address on as it stands would change a register.
        bench.read(cdm, 0, 0x90, 1);
        EXPECT_THAT(bench.sensor().registers.writes, IsEmpty());
    }
}

TEST(SlaveRegisters, ReportAFailureWithTheBytesBeforeIt) {
    enum class Fault { refused, badCrc, noSlave };
    const struct {
        Road road;
        RegisterMode mode;
        Fault fault;
        Result read;
        Result write;
        std::size_t moved;
    } cases[]{
        {road::kv1u, cdm, Fault::refused, Result::RegError, Result::RegError, 2},
        {road::portA, cdm, Fault::badCrc, Result::RegCommFailed, Result::Ok, 2},
        {road::kv1u, cdm, Fault::noSlave, Result::RegCommFailed, Result::RegError, 0},
        {road::engine, cdm, Fault::refused, Result::RegError, Result::RegError, 2},
        {road::engine, cdm, Fault::badCrc, Result::RegCommFailed, Result::RegCommFailed, 2},
        {road::kv2u, cdm, Fault::refused, Result::RegError, Result::RegError, 2},
        {road::kv2u, cdm, Fault::badCrc, Result::RegCommFailed, Result::RegCommFailed, 2},
        {road::portA, byMaster, Fault::refused, Result::RegError, Result::RegError, 2},
        {road::kv2u, byMaster, Fault::refused, Result::RegError, Result::RegError, 2},
        {road::kv1u, byMaster, Fault::noSlave, Result::RegError, Result::RegError, 0},
    };
    // The fault sits at 0x4A, so an access from 0x48 moves two bytes before it. Slave 2 does not
    // exist in a chain of two, so nothing moves. The registers are preset to pattern(4), which
    // makes pattern(moved) the expected data for reads and writes alike.
    for (const auto& [road, mode, fault, read, write, moved] : cases) {
        SCOPED_TRACE(static_cast<int>(fault));
        ChainBench bench{road};
        auto& registers = bench.sensor().registers;
        registers.set(0x48, std::vector<std::uint8_t>{0xA5, 0xCA, 0xEF, 0x14});
        if (fault != Fault::noSlave) {
            (fault == Fault::refused ? registers.refused : registers.badCrc) = {0x4A};
        }
        const std::uint32_t slave = fault == Fault::noSlave ? 2 : 0;

        EXPECT_EQ(bench.read(mode, slave, 0x48, 4), (Transfer{read, pattern(moved)}));
        // On port A a bad CRC fails only the read, so that row has no failing write to check.
        if (failed(write)) {
            EXPECT_EQ(bench.write(mode, slave, 0x48, pattern(4)), (Transfer{write, pattern(moved)}));
        }
        // A failed access must not spoil the next one, here to a register before the fault.
        EXPECT_EQ(bench.read(mode, 0, 0x49, 1), (Transfer{Result::Ok, {0xCA}}));
    }
}

TEST(SlaveRegisters, CountNoByteThatIsNotDelivered) {
    ChainBench bench{road::engine};
    bench.sensor().registers.refused = {0x4A};
    bench.read(cdm, 0, 0x48, 4);
    EXPECT_EQ(bytesTransferred(bench.handle, 4), 2U);
    EXPECT_EQ(bytesTransferred(bench.handle, 1), 1U);

    bench.master().forcedErrors = status_bit::nSENSERR;
    EXPECT_EQ(bench.read(cdm, 0, 0x48, 2), (Transfer{Result::CommFailed, {}}));
}

TEST(RegistersByMaster, MergeAMaskedWrite) {
    ChainBench bench{road::kv1u};
    bench.sensor().registers[0x48] = 0xA5;
    // The mask 0x0F takes the low half from 0x3C and keeps the high half of 0xA5, which gives
    // 0xAC.
    EXPECT_EQ(bench.write(byMaster, 0, 0x48, {0x3C}, 0x0F).result, Result::Ok);
    EXPECT_EQ(bench.sensor().registers[0x48], 0xAC);
}

TEST(RegistersByMaster, RepeatAnInstructionThatAStrobedPortNeverShows) {
    ChainBench bench{road::portA};
    bench.master().stuck[0xF4] = true;
    EXPECT_EQ(bench.write(byMaster, 0, 0x48, {1}), (Transfer{Result::CommFailed, {}}));
    EXPECT_THAT(valuesWritten(bench.master(), 0xF4), ElementsAre(8, 8));
}

TEST(UsbSlaveRegisters, LoadTheMasterInOneRequest) {
    ChainBench bench{road::kv2u};
    bench.add(oneChannel);
    bench.handle.SetComParam(ComParam::FreqScd, 3);
    bench.record();
    bench.read(cdm, 2, 0x40, 4);
    // Six pairs of address and value make the 12 in the first byte. 0xE2 gets the start address
    // and 0xE3 the count less one, 4 - 1 = 3.
    EXPECT_THAT(bench.wire().writes.at(0), ElementsAre(12, 0, 0x25, 0x1F, 0xE2, 0x40, 0xE3, 3, 0xE4, 1, 0xE5,
                                                       0xD0, 0xE6, 0x43, 0xE8, 124, 0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_THAT(valuesWritten(bench.master(), 0xF4), ElementsAre(9, 0));

    bench.master().writes.clear();
    bench.handle.SetComParam(ComParam::EnMo, 1);
    bench.handle.SetComParam(ComParam::KeepFramesRunning, 1);
    bench.write(cdm, 0, 0x10, {7, 8});
    // For a write 0x80 is added to the start address, so 0x10 becomes 0x90. Both data bytes are in
    // place before 9 goes to 0xF4, and no 0 follows it as it did after the read above.
    EXPECT_THAT(bench.master().writes,
                ElementsAre(Write{0xE2, 0x90}, Write{0xE3, 1}, Write{0xE4, 1}, Write{0xE5, 0xC2},
                            Write{0xE8, 124}, Write{0x80, 7}, Write{0x81, 8}, Write{0xF4, 9}));
}

TEST(UsbSlaveRegisters, BreakATransferThatNeverEnds) {
    ChainBench bench{road::kv2u};
    bench.master().hangs = true;
    EXPECT_EQ(bench.read(cdm, 0, 0x40, 1), (Transfer{Result::Timeout, {}}));
    // After the 9 that began the transfer, 0x80 is written to end it, and no byte is delivered.
    EXPECT_THAT(valuesWritten(bench.master(), 0xF4), ElementsAre(9, 0x80));
}

TEST(BitMachine, SendsTheControlFrameBitByBit) {
    const std::string readHeader =
        "11"
        "001"
        "1000001" +
        bitsOf(sim::controlCrc(0b1'001'1000001, 11), 4);
    ChainBench bench{road::kv1u};
    bench.line().startRecording();
    bench.read(cdm, 1, 0x41, 1);
    // After an idle bit comes the start bit, which the CRC leaves out, then the eleven bits it
    // covers (a 1, slave 001, address 0x41) and the four CRC bits. 10 asks for a read, the next 1
    // starts the byte, and 15 zeros follow. Without the idle bit that is 16 + 3 + 15 = 34 frames.
    EXPECT_EQ(bench.line().cdmBits(), '0' + readHeader + "10" + '1' + std::string(15, '0'));

    bench.line().startRecording();
    bench.master().writes.clear();
    bench.write(cdm, 1, 0x41, {0x5A});
    // A write has 01 instead of 10 and sends the byte with a CRC of its own before the zeros: 16 +
    // 3 + 8 + 4 + 15 = 46 frames.
    EXPECT_EQ(bench.line().cdmBits(), '0' + readHeader + "01" + '1' + "01011010" +
                                          bitsOf(sim::controlCrc(0x5A, 8), 4) + std::string(15, '0'));
    // One idle bit and 19 bits up to the start of the byte come first, so index 20 belongs to the
    // first data bit.
    EXPECT_EQ(valuesWritten(bench.master(), 0xF4).at(1 + 19), 6);
}

TEST(BitMachine, WaitsAHundredFramesForTheStartBit) {
    for (const auto& [road, busyFrames, expected] : {std::tuple{road::kv1u, 5, Result::Ok},
                                                     {road::kv1u, 101, Result::RegError},
                                                     {road::patientKv1u, 300, Result::Ok}}) {
        ChainBench bench{road};
        bench.sensor().control.busyFrames = busyFrames;
        bench.line().startRecording();

        // The first data bit is repeated meanwhile, and a one keeps the control frame alive.
        EXPECT_EQ(bench.write(cdm, 0, 0x48, {0xC3}).result, expected);
        // A refused write sends 19 bits, waits 101 frames for the sensor and closes with 14 more.
        // A successful one takes the usual 46 frames and as many extra as the sensor was busy, so
        // 5 busy frames make 51.
        const std::size_t frames = failed(expected) ? 19 + 101 + 14 : 46 + busyFrames;
        EXPECT_EQ(bench.line().cdmBits().size(), 1 + frames);
        EXPECT_EQ(bench.sensor().registers[0x48], failed(expected) ? 0 : 0xC3);
    }
}

TEST(BitMachine, StopsAWriteAtAFailedFrame) {
    ChainBench bench{road::kv1u};
    const auto start = bench.sensor().frameCount();
    bench.sensor().beforeFrame = [start](sim::Sensor& sensor) {
        // The first byte is through after 46 - 15 = 31 frames, so frame 38 falls into the second
        // byte and one byte counts as written.
        if (sensor.frameCount() == start + 38) sensor.corruptCrc(1);
    };

    EXPECT_EQ(bench.write(cdm, 0, 0x48, pattern(3)), (Transfer{Result::RegError, pattern(1)}));

    // Nothing of it is left for the next reads to send.
    bench.line().startRecording();
    for (int frame = 0; frame < 10; ++frame) bench.readFrame();
    EXPECT_EQ(bench.line().cdmBits(), std::string(10, '0'));
}

TEST(BitMachine, DeliversWhatItReadBeforeTheLinkBroke) {
    ChainBench bench{road::kv1u};
    bench.sensor().registers[0x48] = 0xA5;
    const auto start = bench.sensor().frameCount();
    bench.sensor().beforeFrame = [&](sim::Sensor& sensor) {
        // A read of one byte takes 34 frames in all, so the first byte has arrived by frame 38 and
        // must be delivered along with the error.
        if (sensor.frameCount() == start + 38) bench.ftdi().silent = true;
    };
    EXPECT_EQ(bench.read(cdm, 0, 0x48, 3), (Transfer{Result::UsbError, {0xA5}}));
}

TEST(BitMachine, WritesToASensorInSsiMode) {
    for (const auto& road : {road::kv1u, road::kv2u}) {
        LineBench bench{road, {{13, 0}}};
        bench.sensor().setProtocol(sim::Protocol::ssi);
        bench.handle.SetComParam(ComParam::SsiWrite, 1);
        bench.handle.SetComParam(ComParam::SsiWriteTimeout, 20);

        EXPECT_EQ(bench.write(cdm, 0, 0x48, {0x5A, 0xC3}), (Transfer{Result::Ok, {0x5A, 0xC3}}));
        EXPECT_THAT(bench.sensor().registers.writes, ElementsAre(Write{0x48, 0x5A}, Write{0x49, 0xC3}));
        // The access leaves the caller's setting as it was.
        EXPECT_EQ(bench.comParam(ComParam::SsiWrite), 1U);
    }
}

TEST(BitMachine, KeepsTheSsiWriteSettingWhenItsFirstFrameTimesOut) {
    LineBench bench{road::kv1u, {{13, 0}}};
    bench.handle.SetComParam(ComParam::SsiWrite, 1);
    bench.master().forcedErrors = status_bit::nWDERR;

    EXPECT_EQ(bench.write(cdm, 0, 0x48, {0x5A}), (Transfer{Result::Timeout, {}}));
    EXPECT_EQ(bench.comParam(ComParam::SsiWrite), 1U);
}

/// Reads frames of a moving sensor until the access has ended; gives their number, or 0 after a failure.
int runInterleaved(LineBench& bench, bool write) {
    bench.handle.SetComParam(ComParam::Wnr, write ? 1 : 0);
    for (int frames = 1; frames < 100; ++frames) {
        bench.sensor().moveTo(frames);
        bool ended = false;
        // The first frame alone asks for the access. The position equals the frame number, so a
        // repeated or lost frame shows at once.
        const Frame frame = bench.readFrame(frames == 1, &ended);
        EXPECT_THAT(frame.positions, ElementsAre(frames));
        if (failed(frame.result)) break;
        if (ended) return frames;
    }
    // Also reached when 99 frames pass without the access ending.
    return 0;
}

TEST(ReadScd, CarriesARegisterAccessAlong) {
    for (const auto& road : {road::portA, road::kv1u, road::kv2u}) {
        LineBench bench{road, oneChannel};
        bench.handle.SetComParam(ComParam::RegisterAdr, 0x48);
        bench.handle.SetComParam(ComParam::RegisterValue, 0x5A);
        EXPECT_EQ(runInterleaved(bench, true), 46);
        EXPECT_EQ(bench.sensor().registers[0x48], 0x5A);

        // A new value, so that the read cannot pass by returning the 0x5A just written.
        bench.sensor().registers[0x48] = 0xC3;
        EXPECT_EQ(runInterleaved(bench, false), 34);
        EXPECT_EQ(bench.comParam(ComParam::RegisterValue), 0xC3U);

        bench.sensor().registers.badCrc = {0x48};
        EXPECT_EQ(runInterleaved(bench, false), 0);
        // The 0xC3 of the read before must not remain as if it were the result of the failed one.
        EXPECT_EQ(bench.comParam(ComParam::RegisterValue), 0U);
    }
}

TEST(ReadScd, RestartsTheLineForARequestThatInterruptsAnother) {
    LineBench bench{road::kv1u, oneChannel};
    bench.sensor().registers[0x48] = 0xC3;
    bench.readFrame(true);
    for (int frame = 0; frame < 5; ++frame) bench.readFrame();

    bench.handle.SetComParam(ComParam::RegisterAdr, 0x48);
    // The first request is six frames old here. A full 34 frames for the second show that it
    // starts afresh and does not continue the old control frame.
    EXPECT_EQ(runInterleaved(bench, false), 34);
    EXPECT_EQ(bench.comParam(ComParam::RegisterValue), 0xC3U);
}

TEST(Commands, ReachTheSelectedSlavesOnBothPaths) {
    for (const auto& road : {road::kv1u, road::kv2u}) {
        ChainBench bench{road};
        // A mask of 0 addresses all slaves, so both receive command 1; 0b10 selects slave 1 alone.
        EXPECT_EQ(bench.handle.SendCommand(0, 1), Result::Ok);
        EXPECT_EQ(bench.handle.SendCommand(0b10, 2), Result::Ok);

        EXPECT_THAT(bench.sensor(0).control.commands, ElementsAre(sim::Command{0, 1}));
        EXPECT_THAT(bench.sensor(1).control.commands, ElementsAre(sim::Command{0, 1}, sim::Command{0b10, 2}));
    }
}

TEST(Commands, AreNotExecutedWithoutAcknowledgement) {
    for (const auto& [road, expected] : {std::pair{road::kv1u, Result::Ok}, {road::kv2u, Result::RegError}}) {
        ChainBench bench{road};
        // The mask names slaves 0 and 2, but the chain ends at 1. With one acknowledgement absent
        // slave 0 must not act either, and only the kv2u reports it.
        EXPECT_EQ(bench.handle.SendCommand(0b101, 3), expected);
        EXPECT_THAT(bench.sensor(0).control.commands, IsEmpty());
    }
}

TEST(Commands, AreClockedOutOnTheKv1uOnly) {
    {
        ChainBench bench{road::kv1u};
        EXPECT_EQ(bench.handle.SendCommand(0x100, 0), Result::InvalidParameter);
        EXPECT_EQ(bench.handle.SendCommand(0, 4), Result::InvalidParameter);
        EXPECT_THAT(bench.master().writes, IsEmpty());

        bench.line().startRecording();
        bench.handle.SendCommand(0, 2);
        const std::string idle(14, '0');
        // The 0 after the start bit marks a command, where a register access has a 1. It forms the
        // eleven bits of the CRC together with the eight mask bits and the two command bits, here
        // with the value 2.
        EXPECT_EQ(bench.line().cdmBits(),
                  idle + "10" + "00000000" + "10" + bitsOf(sim::controlCrc(2, 11), 4) + "11" + idle);

        bench.master().hangs = true;
        EXPECT_EQ(bench.handle.SendCommand(0, 2), Result::Timeout);
    }
    EXPECT_EQ(LineBench{road::portA}.handle.SendCommand(0, 0), Result::InvalidInterface);
}

TEST(TranslateStatus, MapsEveryNumber) {
    std::vector<int> codes;
    for (std::uint32_t status = 0; status <= 16; ++status) {
        codes.push_back(static_cast<int>(LegacyBissHandle::TranslateStatus(status)));
    }
    // Numbers are compared instead of names, which also fixes the numeric values of these results.
    // 16 gives 12, as 8 to 11 do.
    EXPECT_THAT(codes, ElementsAre(0, 1, 3, 3, 2, 7, 7, 7, 12, 12, 12, 12, 4, 9, 10, 11, 12));
}

}  // namespace
}  // namespace legacy
