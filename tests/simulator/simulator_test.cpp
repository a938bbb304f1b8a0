// The products are tested against the simulator, so a mistake made in both would go unseen.
// These cases tie the simulator to bit sequences that were worked out by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "simulator/master.h"
#include "simulator/tpz_sensor.h"
#include "tests/support/sequences.h"

namespace sim {
namespace {

using support::withoutBlanks;
using testing::ElementsAre;
using testing::IsEmpty;

/// Runs one frame per CDM bit and gives the CDS bits, grouped like them.
std::string runFrames(Line& line, std::string bits) {
    for (char& bit : bits) {
        if (bit != ' ') bit = line.exchangeControlBits(bit == '1', bit == '1') ? '1' : '0';
    }
    return bits;
}

void write(Master& master, std::initializer_list<RegisterWrite> writes) {
    for (const auto& [address, value] : writes) master.writeRegister(address, value);
}

// Start bit, header for register 0 of slave 0 and its CRC, R W S, 0xA5 and its CRC, stop bit.
const std::string writeA5 = "1 1 000 0000000 0110 011 10100101 0100 0";

TEST(SimulatedSlave, EchoesAWriteAndSendsTheByteBack) {
    Line line;
    Sensor& sensor = line.add();
    EXPECT_EQ(runFrames(line, writeA5), "0 1 000 0000000 0000 001 11010010 1010 0");
    EXPECT_THAT(sensor.registers.writes, ElementsAre(RegisterWrite{0, 0xA5}));

    runFrames(line, std::string(13, '0'));
    EXPECT_EQ(runFrames(line, "1 1 000 0000000 0110 101 0 00000000 0000"),
              "0 1 000 0000000 0000 010 1 10100101 0100");
}

TEST(SimulatedSlave, TakesNoWriteThatIsDamagedOrComesTooEarly) {
    for (const auto& bits : std::initializer_list<std::string>{
             "1 1 000 0000000 0111 011 10100101 0100 0",
             "1 1 000 0000000 0110 011 10100101 0101 0",
             "1 1 000 0000000 0110 111 10100101 0100 0",
             "1 0000000000000 " + writeA5,
         }) {
        SCOPED_TRACE(bits);
        Line line;
        Sensor& sensor = line.add();
        runFrames(line, bits);
        EXPECT_THAT(sensor.registers.writes, IsEmpty());
    }
}

TEST(SimulatedTpz, SendsTheFrameThatItsRegistersDescribe) {
    const struct {
        TpzFormat format;
        std::uint32_t position;
        const char* frame;
    } cases[] = {
        {{.lengthCode = 8, .safeguarded = true}, 0xA9, "101 0 10101001 01 110001 0"},
        {{.lengthCode = 8, .bissC = false, .compact = true, .safeguarded = true},
         0xA9,
         "101 10101001 01 110001"},
        {{.lengthCode = 12, .extensionCode = 1, .ssi = true}, 0b1101, "10000001 1101 01 0"},
        {{.lengthCode = 12, .ssi = true, .compact = true, .gray = true}, 0b1101, "1011"},
        {{.lengthCode = 13, .ssi = true, .safeguarded = true}, 0b110, "110 01 00 110 01 00 110 01 0"},
    };
    for (const auto& [format, position, frame] : cases) {
        Line line;
        auto& chip = line.add<TpzSensor>(format);
        chip.moveTo(position);
        chip.extension = 0x81;
        chip.status = 0b01;
        line.startFrame();
        EXPECT_EQ(line.lastFrame(), withoutBlanks(frame));
    }
}

TEST(SimulatedTpz, AnswersBissCFramesOutsideBissCOnlyWhenMadeTo) {
    const struct {
        const char* name;
        TpzFormat format;
        Protocol own;
        const char* ownFrame;
        const char* bissCFrame;
    } cases[] = {
        {"BiSS B",
         {.lengthCode = 8, .bissC = false, .safeguarded = true},
         Protocol::bissB,
         "101 10101001 01 110001 0",
         "101 0 10101001 01 110001 0"},
        {"SSI",
         {.lengthCode = 8, .ssi = true, .compact = true, .safeguarded = true},
         Protocol::ssi,
         "10101001 0 10101001 0 10101001",
         "101 0 10101001 01 110001"},
    };
    for (const bool answers : {false, true}) {
        for (const auto& [name, format, own, ownFrame, bissCFrame] : cases) {
            SCOPED_TRACE(std::string(name) +
                         (answers ? ", answering outside BiSS C" : ", silent outside BiSS C"));
            Line line;
            auto& chip = line.add<TpzSensor>(format);
            chip.answersOutsideBissC = answers;
            chip.moveTo(0xA9);
            chip.status = 0b01;
            line.startFrame(own);
            EXPECT_EQ(line.lastFrame(), withoutBlanks(ownFrame));
            line.endFrame(false);
            line.startFrame(Protocol::bissC);
            EXPECT_EQ(line.lastFrame(), withoutBlanks(answers ? bissCFrame : ownFrame));
            line.endFrame(false);
        }
    }
}

// Under the BiSS C frame of a chip nearer the master, a chip outside BiSS C takes control communication
// either way, but answers it only when made to.
TEST(SimulatedTpz, AnswersControlCommunicationOutsideBissCOnlyWhenMadeTo) {
    for (const bool answers : {false, true}) {
        for (const TpzFormat& format : {TpzFormat{.bissC = false}, TpzFormat{.ssi = true}}) {
            SCOPED_TRACE(std::string(format.ssi ? "SSI" : "BiSS B") + (answers ? ", answering" : ", silent"));
            Line line;
            auto& chip = line.add<TpzSensor>(format);
            chip.answersOutsideBissC = answers;
            line.add();
            // The chip behind acknowledges the header in its own slot either way.
            EXPECT_EQ(runFrames(line, writeA5), answers ? "0 1 100 0000000 0000 001 11010010 1010 0"
                                                        : "0 0 100 0000000 0000 000 00000000 0000 0");
            EXPECT_THAT(chip.registers.writes, ElementsAre(RegisterWrite{0, 0xA5}));
        }
    }
}

// Under SSI frames a chip answers only when made to, with the BiSS C frame that carries its CDS, and while no
// access waits for an answer it sends its own frame, which is what sensor reads see.
TEST(SimulatedTpz, AnswersUnderSsiFramesOnlyWhenMadeTo) {
    for (const bool anyFrames : {false, true}) {
        SCOPED_TRACE(anyFrames ? "answering under any frames" : "answering under BiSS C frames");
        Line line;
        Sensor& sensor = line.add({{8}}, Protocol::ssi);
        sensor.answersOutsideBissC = true;
        sensor.answersUnderAnyFrames = anyFrames;
        sensor.moveTo(0xA9);
        line.startRecording();
        std::string cds;
        for (const char bit : withoutBlanks(writeA5)) {
            line.startFrame(Protocol::ssi);
            line.endFrame(bit == '1');
            cds += line.cdsBits().back();
        }
        EXPECT_EQ(cds, withoutBlanks(anyFrames ? "0 1 000 0000000 0000 001 11010010 1010 0"
                                               : "0 0 000 0000000 0000 000 00000000 0000 0"));
        EXPECT_THAT(sensor.registers.writes, ElementsAre(RegisterWrite{0, 0xA5}));
        line.startFrame(Protocol::ssi);
        EXPECT_EQ(line.lastFrame(), "10101001");
    }
}

// The second model: a chip that sends no BiSS C frame keeps the control answers of the chips at higher ids
// off the line, but not those of the chips at lower ids, and an SSI frame that comes first no longer hides
// the start of the others.
TEST(SimulatedLine, HoldsTheControlAnswersBehindAChipOutsideBissC) {
    const std::string answered = "0 1 000 0000000 0000 001 11010010 1010 0";
    const std::string headerOnly = "0 0 100 0000000 0000 000 00000000 0000 0";
    const std::string nothing = "0 0 000 0000000 0000 000 00000000 0000 0";
    const struct {
        bool silentChipFirst;  ///< Whether the silent chip has id 1, and so sends first.
        Line::ChainModel model;
        std::string cds;
    } cases[] = {
        {false, Line::ChainModel::eachAnswers, headerOnly},
        {false, Line::ChainModel::heldBehind, nothing},
        {true, Line::ChainModel::eachAnswers, nothing},
        {true, Line::ChainModel::heldBehind, answered},
    };
    for (const auto& [silentChipFirst, model, cds] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "silent chip at id " << silentChipFirst << ", model " << static_cast<int>(model));
        Line line;
        line.chainModel = model;
        if (silentChipFirst) line.add();
        auto& silent = line.add<TpzSensor>(TpzFormat{.ssi = true});
        if (!silentChipFirst) line.add();
        // The write goes to slave 0.
        EXPECT_EQ(runFrames(line, writeA5), cds);
        EXPECT_EQ(silent.registers.writes.size(), silentChipFirst ? 0U : 1U);
    }
}

TEST(SimulatedLine, SendsAnSsiFrameInItsPlace) {
    const struct {
        Line::ChainModel model;
        const char* frame;
    } cases[] = {
        {Line::ChainModel::eachAnswers, "10101001 1001"},
        {Line::ChainModel::heldBehind, "10 1 0 10101001 1001"},
    };
    for (const auto& [model, frame] : cases) {
        Line line;
        line.chainModel = model;
        line.add({{4}}).moveTo(0x9);
        line.add({{8}}, Protocol::ssi).moveTo(0xA9);
        BitReader reader = line.startFrame(Protocol::bissC);
        EXPECT_EQ(line.lastFrame(), withoutBlanks(frame));
        // Behind the last chip the line stays low until the time-out.
        for (std::size_t bit = 0; bit < line.lastFrame().size(); ++bit) reader.next();
        EXPECT_EQ(reader.take(64), 0U);
        line.endFrame(false);
    }
}

TEST(SimulatedSensor, StandsStillOrLeavesTheLineWhenTold) {
    Line line;
    auto& chip = line.add<TpzSensor>(TpzFormat{.lengthCode = 12, .ssi = true, .compact = true});
    auto& leaving = line.add({{4}}, Protocol::ssi);
    chip.stepPerFrame = 7;
    chip.standStill(0b1101);
    leaving.moveTo(0x9);
    leaving.leaveLineAfter(3);
    std::string frames;
    for (int frame = 0; frame < 4; ++frame) {
        line.startFrame(Protocol::ssi);
        frames += line.lastFrame() + ' ';
        line.endFrame(false);
    }
    EXPECT_EQ(frames, "10011101 10011101 1101 1101 ");
    EXPECT_EQ(chip.position(), 0b1101U);
    leaving.present = true;
    line.startFrame(Protocol::ssi);
    EXPECT_EQ(line.lastFrame(), "10011101");
}

// A chip that stays busy for longer than the master waits for its start bit refuses the write; it has not
// fallen silent.
TEST(SimulatedMaster, TakesAChipBusyForLongerThanItWaitsForARefusal) {
    Line line;
    Sensor& sensor = line.add();
    sensor.control.busyFrames = 150;
    const auto master = Master::create(MasterGeneration::kv2, line);
    write(*master, {{0xED, 0x01}, {0x80, 0xA5}, {0xE2, 0x80}, {0xE5, 0xC0}, {0xF4, 0x09}});
    EXPECT_EQ(master->status(), 0x57);
    EXPECT_THAT(sensor.registers.writes, IsEmpty());
}

TEST(SimulatedMaster, CutsTheStreamByItsOwnRegisters) {
    for (const auto generation : {MasterGeneration::kv1, MasterGeneration::kv2}) {
        Line line;
        line.add({{10, 0x43}}).moveTo(0x2A5);
        line.add({{4}}).moveTo(0x9);
        const auto master = Master::create(generation, line);
        write(*master, {{0xED, 0x01}, {0xC0, 0x43}, {0xC4, 0x49}, {0xC5, 0xA1}, {0xF4, 0x04}});
        EXPECT_EQ(master->status(), 0xFB);
        EXPECT_EQ(master->readRegister(0x00), 0x09);
        EXPECT_EQ(master->readRegister(0x08), 0xA5);
        EXPECT_EQ(master->readRegister(0x09), 0x02);
        EXPECT_EQ(master->readRegister(0x0F), generation == MasterGeneration::kv1 ? 0x31 << 2 : 0x31);

        write(*master, {{0xC0, 0x44}, {0xF4, 0x04}});
        EXPECT_EQ(master->status(), 0x6B);
        EXPECT_EQ(master->readRegister(0xF1), 0x02);
    }
}

TEST(SimulatedMaster, RunsAnAccessBitByBit) {
    Line line;
    Sensor& sensor = line.add();
    const auto master = Master::create(MasterGeneration::kv2, line);
    line.startRecording();
    write(*master, {{0xED, 0x01}, {0x80, 0xA5}, {0xE2, 0x80}, {0xE5, 0xC0}, {0xF4, 0x09}});
    EXPECT_EQ(master->status(), 0xFF);
    EXPECT_THAT(line.cdmBits(), testing::StartsWith(withoutBlanks(writeA5)));

    sensor.registers[1] = 0x3C;
    sensor.registers.refused = {2};
    sensor.control.busyFrames = 3;
    write(*master, {{0x80, 0}, {0xE2, 0x00}, {0xE3, 3}, {0xF4, 0x09}});
    EXPECT_EQ(master->status(), 0x57);
    EXPECT_EQ(master->readRegister(0xF3) & 0x3F, 2);
    EXPECT_EQ(master->readRegister(0x80), 0xA5);
    EXPECT_EQ(master->readRegister(0x81), 0x3C);

    write(*master, {{0x80, 0x80}, {0xE5, 0x68}, {0xF4, 0x09}});
    EXPECT_EQ(master->status(), 0xFF);
    EXPECT_THAT(sensor.control.commands, ElementsAre(Command{0x01, 2}));
}

TEST(SimulatedMaster, MakesFramesOfAForcedClock) {
    Line line;
    line.add();
    const auto master = Master::create(MasterGeneration::kv1, line);
    line.startRecording();
    for (const char level : withoutBlanks("LHLHLLH LHLHHHH LHLHLLH")) {
        master->writeRegister(0xF5, level == 'L' ? 0x10 : 0x30);
    }
    master->writeRegister(0xF5, 0);
    EXPECT_EQ(line.cdmBits(), "101");
}

}  // namespace
}  // namespace sim
