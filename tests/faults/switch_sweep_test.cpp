// On a clean line, a switch of protocol gives TPZ_OK whatever the frames before it and wherever the sensor
// stands. A host opens the handle as the README says, reads frames, takes one 13-bit chip to SSI, reads
// frames, and brings it back with TPZ_SwitchToBiss.
//
//     switch_sweep_test           a few dozen frame counts and positions on every interface and behaviour
//     switch_sweep_test --full    1 to 1,000 frames of a moving sensor, and one standing still at 256
//                                 positions

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/support/tpz_host.h"

namespace {

using support::ChipBehaviour;

bool full = false;

constexpr int positionCount = 256;
constexpr int maxFrames = 1000;
constexpr int shortRuns = 18;
/// As the simulated drivers move their sensor for a host.
constexpr std::uint64_t stepPerFrame = 7;
/// Failures shown in full; the rest are counted.
constexpr int shownFailures = 12;
constexpr int bissCRegister = 0;
constexpr int bissCBit = 0x80;
constexpr int ssiRegister = 2;
constexpr int ssiBit = 0x40;

/// The nth of 256 positions of a 13-bit chip, spread over all its bits.
std::uint64_t positionOf(int n) {
    return (static_cast<std::uint64_t>(n) * 2731U) & 0x1FFFU;
}

struct Run {
    int frames;
    std::uint64_t position;
    bool moving;
};

/// A sensor that moves, after every frame count from 1 to 1,000, and one that stands still at each of 256
/// positions; or a few dozen of them, frame counts small and large.
std::vector<Run> runs() {
    const int count = full ? maxFrames : shortRuns;
    std::vector<Run> all;
    for (int run = 0; run < count; ++run) {
        const int frames = full ? run + 1 : (run < shortRuns / 2 ? 1 + run * 3 : 1 + (run * 157) % 400);
        all.push_back({frames, 0, true});
    }
    for (int run = 0; run < (full ? positionCount : shortRuns); ++run) {
        all.push_back({1 + (run * 37) % (full ? maxFrames : 200), positionOf(full ? run : run * 13), false});
    }
    return all;
}

/// Reads `frames` cycles one at a time: a clean line gives each, and of a sensor that stands still, as it
/// sends it.
std::string readFrames(const support::TpzHost& host, sim::TpzSensor& chip, int frames) {
    const auto expected = support::sentBy(chip);
    for (int frame = 0; frame < frames; ++frame) {
        const auto [result, values] = host.tryReadSens();
        if (result != TPZ_OK || (chip.stepPerFrame == 0 && values != expected)) {
            std::ostringstream what;
            what << "TPZ_ReadSens " << frame << " gave " << result << " with position "
                 << values[TPZ_SENS_POSITION];
            return what.str();
        }
    }
    return {};
}

/// Runs one host sequence; empty when every call gave what it should.
std::string switchAfterFrames(sim::AdapterKind kind, ChipBehaviour behaviour, const Run& run) {
    const support::Bench bench{kind, sim::TpzFormat{}};
    auto& chip = bench.tpz();
    support::applyBehaviour(chip, behaviour);
    chip.standStill(run.position);
    if (run.moving) chip.stepPerFrame = stepPerFrame;
    const support::TpzHost host{bench};
    if (const int result = TPZ_ReadParams(host); result != TPZ_OK) {
        return "TPZ_ReadParams gave " + std::to_string(result);
    }
    if (auto failure = readFrames(host, chip, run.frames); !failure.empty()) return failure;

    if (const int result = TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE); result != TPZ_OK) {
        return "TPZ_SetParam(h, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE) gave " + std::to_string(result);
    }
    if (chip.protocol() != sim::Protocol::ssi) return "TPZ_SetParam gave 0, but the chip did not take SSI";
    if (auto failure = readFrames(host, chip, run.frames); !failure.empty()) return "in SSI, " + failure;

    // A chip that answers reports its registers 2 and 0, one that does not its non-volatile copy of them.
    const auto bits = behaviour == ChipBehaviour::silent ? chip.storedConfiguration() : chip.configuration();
    const int expectedSsi = (bits[ssiRegister] & ssiBit) != 0 ? 1 : 0;
    const int expectedBissC = (bits[bissCRegister] & bissCBit) != 0 ? 1 : 0;
    int wasSsi = support::untouched;
    int wasBissC = support::untouched;
    if (const int result = TPZ_SwitchToBiss(host, &wasSsi, &wasBissC); result != TPZ_OK) {
        return "TPZ_SwitchToBiss gave " + std::to_string(result);
    }
    if (chip.protocol() != sim::Protocol::bissC)
        return "TPZ_SwitchToBiss gave 0, but the chip is not in BiSS C";
    if (wasSsi != expectedSsi || wasBissC != expectedBissC) {
        return "TPZ_SwitchToBiss reported " + std::to_string(wasSsi) + ", " + std::to_string(wasBissC);
    }
    return {};
}

std::string behaviourName(ChipBehaviour behaviour) {
    switch (behaviour) {
        case ChipBehaviour::silent: return "Silent";
        case ChipBehaviour::answersBissCFrames: return "AnsweringBissCFrames";
        case ChipBehaviour::answersAnyFrames: return "AnsweringAnyFrames";
    }
    return {};
}

using AdapterAndChip = std::tuple<sim::AdapterKind, ChipBehaviour>;

class CleanLineSwitch : public testing::TestWithParam<AdapterAndChip> {};

INSTANTIATE_TEST_SUITE_P(, CleanLineSwitch,
                         testing::Combine(testing::ValuesIn(support::tpzAdapters),
                                          testing::ValuesIn(support::allChipBehaviours)),
                         [](const testing::TestParamInfo<AdapterAndChip>& info) {
                             return support::interfaceName({std::get<0>(info.param), info.index}) +
                                    behaviourName(std::get<1>(info.param));
                         });

TEST_P(CleanLineSwitch, GivesOkAfterAnyFramesAtAnyPosition) {
    const auto [kind, behaviour] = GetParam();
    const auto all = runs();
    int failed = 0;
    std::ostringstream shown;
    for (const auto& run : all) {
        const std::string failure = switchAfterFrames(kind, behaviour, run);
        if (failure.empty()) continue;
        if (++failed <= shownFailures) {
            shown << "  after " << run.frames << " frames, ";
            if (run.moving) {
                shown << "moving " << stepPerFrame << " a frame";
            } else {
                shown << "standing at " << run.position;
            }
            shown << ": " << failure << '\n';
        }
    }
    EXPECT_EQ(failed, 0) << failed << " of " << all.size() << " runs failed:\n" << shown.str();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::string_view{argv[i]} != "--full") {
            std::cerr << "unknown argument " << argv[i] << "; give --full or nothing\n";
            return 2;
        }
        full = true;
    }
    return RUN_ALL_TESTS();
}
