/*
 * Supplies the host calls, and the sequences made of them, that fault tests run against simulated
 * sensors. Each step makes one driver call and hands back its result; only when the driver claims
 * success does the step compare the chip, the image or the values delivered with what they should
 * be. The steps share one Rig and build on each other: the interface is selected first, then the
 * parameters are read, and only then do position reads follow.
 */
#include "tests/faults/host_sequences.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <array>

namespace faults {
namespace {

using testing::Each;

constexpr sim::TpzFormat format{.lengthCode = 4, .extensionCode = 1, .compact = true};
// Must fit the position length that `format` gives, since readOne compares the wrapped position
// with what the sensor delivers.
constexpr int positionCount = 1 << 12;
constexpr int extension = 0x5A;

constexpr int bankSelect = sim::SlaveRegisters::bankSelect;
constexpr int checkByte = 15;
constexpr int firstIdentification = 120;
/// Has no reserved bits and no bearing on the frame.
constexpr int freeRegister = 4;

// Each call gives a position different from the last, so a stale reply cannot pass for a new one:
// 4080 + 37 wraps to 21. The other sensors stand 1000 apart, so that a value taken from the wrong
// one shows as well.
int moveSensors(Rig& rig) {
    const int position = static_cast<int>(rig.chip().position() + 37) % positionCount;
    for (std::size_t i = 0; i < rig.bench.line().size(); ++i) rig.bench.tpz(i).moveTo(position + 1000 * i);
    return position;
}

/// Expects `count` registers of the chip from `address` to hold those of the image from `imageAddress`.
void expectImage(Rig& rig, int address, int count, int imageAddress) {
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rig.chip().registers[address + i], rig.host.imageRegister(imageAddress + i)) << address + i;
    }
}

// The driver call is an argument and has therefore finished before `checkWork` looks at the
// outcome. Any result but TPZ_OK passes through unchecked and fails no test here; judging it is up
// to the caller.
template <typename Check>
int checked(int result, Check checkWork) {
    if (result == TPZ_OK) checkWork();
    return result;
}

int initialize(Rig& rig) {
    const auto frames = rig.chip().frameCount();
    return checked(TPZ_Initialize(rig.host), [&] { EXPECT_GT(rig.chip().frameCount(), frames); });
}

int writeParams(Rig& rig) {
    // Changes the image first, so that a call that claims success without writing leaves a visible
    // difference. setRegister uses another value for the same reason.
    TPZ_SetRegister(rig.host, freeRegister, 0x21, TPZ_MODE_IMAGE);
    return checked(TPZ_WriteParams(rig.host, 0, nullptr), [&] { expectImage(rig, 0, 16, 0); });
}

int setRegister(Rig& rig) {
    return checked(TPZ_SetRegister(rig.host, freeRegister, 0x42, TPZ_MODE_VERIFY),
                   [&] { EXPECT_EQ(rig.chip().registers[freeRegister], 0x42); });
}

int readRegisters(Rig& rig) {
    std::array<int, 2> values{};
    int count = values.size();
    return checked(TPZ_ReadRegister(rig.host, firstIdentification, &count, values.data()), [&] {
        EXPECT_THAT(rig.chip().registers.get(firstIdentification, 2), testing::ElementsAreArray(values));
    });
}

int writeEeprom(Rig& rig) {
    TPZ_SetRegister(rig.host, firstIdentification + 7, 0x77, TPZ_MODE_IMAGE);
    return checked(TPZ_WriteEeprom(rig.host), [&] {
        // The stored copy is compared with image registers 0 to 15, not with the image's own
        // stored copy, which holds what was last read from the chip.
        expectImage(rig, sim::TpzSensor::storedCopy, 16, 0);
        expectImage(rig, firstIdentification, 8, firstIdentification);
        expectImage(rig, 0, checkByte, 0);
    });
}

int dump(Rig& rig) {
    const auto file = rig.folder.path("master.txt");
    return checked(TPZ_SaveMasterConfig(rig.host, file.c_str()), [&] {
        const auto text = support::readFile(file);
        EXPECT_EQ(std::ranges::count(text, '\n'), 49);
        const bool kv1 = rig.bench.adapter().kind() == sim::AdapterKind::kv1u;
        EXPECT_THAT(text, testing::HasSubstr(kv1 ? "EB\tValue: 0x83" : "EB\tValue: 0x52"));
    });
}

// The parameter id is a template argument because Step holds a plain function pointer, which has
// no room for a captured value.
template <unsigned id>
int switchOn(Rig& rig) {
    // Comparing all registers below the check byte also reveals a write that disturbed a
    // neighbouring parameter.
    return checked(TPZ_SetParam(rig.host, id, 1, TPZ_MODE_WRITE), [&] { expectImage(rig, 0, checkByte, 0); });
}

int switchToBiss(Rig& rig) {
    int wasSsi = 0;
    int wasBissC = 0;
    return checked(TPZ_SwitchToBiss(rig.host, &wasSsi, &wasBissC), [&] {
        EXPECT_EQ(rig.chip().protocol(), sim::Protocol::bissC);
        EXPECT_EQ(rig.chip().format().lengthCode, format.lengthCode);
        // Holds only if an earlier step has put the chip into SSI, as enterSsi does in
        // ssiSequence.
        EXPECT_EQ(wasSsi, 1);
    });
}

}  // namespace

Rig::Rig(sim::AdapterKind kind, std::size_t sensorCount, bool answersOutsideBissC) : bench(kind) {
    for (std::size_t i = 0; i < sensorCount; ++i) {
        auto& sensor = bench.add<sim::TpzSensor>(format);
        sensor.extension = extension;
        sensor.answersOutsideBissC = answersOutsideBissC;
    }
    // chip() needs a sensor on the line, so this follows the loop and `sensorCount` must be at
    // least 1.
    chip().registers.setIdentity({.manufacturerId = 0x1234, .deviceId = 0xA1B2C3D4E5F6});
    // Another program has left the chip in a bank that does not hold the configuration.
    chip().registers[bankSelect] = 1;
}

int select(Rig& rig) {
    const unsigned type = support::interfaceOf(rig.bench.adapter().kind());
    return checked(TPZ_SetInterface(rig.host, type, ""), [&] {
        EXPECT_EQ(rig.host.config(TPZ_CONFIG_MASTER_VERSION), rig.bench.master().version);
    });
}

int readParams(Rig& rig) {
    return checked(TPZ_ReadParams(rig.host), [&] {
        // The Rig starts with bank 1 selected, so a 0 here proves that the driver switched banks
        // before reading the configuration.
        EXPECT_EQ(rig.chip().registers[bankSelect], 0);
        expectImage(rig, 0, checkByte, 0);
        expectImage(rig, sim::TpzSensor::storedCopy, 16, sim::TpzSensor::storedCopy);
        expectImage(rig, firstIdentification, 8, firstIdentification);
    });
}

int readOne(Rig& rig) {
    const int position = moveSensors(rig);
    support::SensorValues values{};
    return checked(TPZ_ReadSens(rig.host, values.data()), [&] {
        EXPECT_EQ(values[TPZ_SENS_POSITION], position);
        EXPECT_EQ(values[TPZ_SENS_EXTENSION], extension);
    });
}

int readRun(Rig& rig) {
    const int position = moveSensors(rig);
    std::array<int, 3> positions{};
    const int result =
        TPZ_ReadSensCycles(rig.host, nullptr, positions.data(), nullptr, nullptr, nullptr, positions.size());
    // The sensors stand still during the run, so all three cycles must give the same position.
    return checked(result, [&] { EXPECT_THAT(positions, Each(position)); });
}

Sequence chainSequence() {
    return {.name = "Chain",
            .sensorCount = 2,
            .steps = {{"select", select},
                      {"initialize", initialize},
                      {"readParams", readParams},
                      {"firstRead", readOne},
                      {"readOne", readOne},
                      {"readRun", readRun},
                      {"writeParams", writeParams},
                      {"setRegister", setRegister},
                      {"readRegisters", readRegisters},
                      {"writeEeprom", writeEeprom},
                      {"dump", dump}}};
}

// The third value marks steps after whose failure host and chip may disagree about the frame.
// `firstSwept` is 2, the index of enterSsi: selecting and reading parameters already get their
// faults in chainSequence. switchToBiss comes last because it ends the SSI state that the steps
// before it rely on.
Sequence ssiSequence() {
    return {.name = "Ssi",
            .sensorCount = 1,
            .steps = {{"select", select},
                      {"readParams", readParams},
                      {"enterSsi", switchOn<TPZ_PARAM_SSI>, true},
                      {"firstRead", readOne},
                      {"readOne", readOne},
                      {"readRun", readRun},
                      {"sendThreeCopies", switchOn<TPZ_PARAM_STATUS_FORM>, true},
                      {"writeEeprom", writeEeprom, true},
                      {"switchToBiss", switchToBiss, true}},
            .firstSwept = 2};
}

Sequence answeringSsiSequence() {
    // The steps stay the same; only the chip's behaviour differs, and it takes effect when the
    // flag is passed to the Rig's constructor.
    Sequence sequence = ssiSequence();
    sequence.name = "AnsweringSsi";
    sequence.answersOutsideBissC = true;
    return sequence;
}

}  // namespace faults
