// Puts one fault after another into a host's calls, each time at another driver call.
//
// By default a few driver calls of each step are tried. TPZ_SWEEP=k/n tries every nth call from the kth on,
// so that 0/1 is the whole sweep and n processes can share it.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <span>
#include <sstream>

#include "platform/timing.h"
#include "tests/faults/host_sequences.h"

namespace faults {
namespace {

using sim::AdapterKind;

/// Far above what any call takes, even in an emulator.
constexpr std::chrono::seconds patience{30};

/// A driver call of a step that runs without faults.
struct Point {
    std::size_t step;
    std::size_t call;  ///< From 0 in each step.
    std::string function;
    std::size_t earlierCalls;  ///< Of this function, in this step.
};

std::ostream& operator<<(std::ostream& out, const Point& point) {
    return out << "driver call " << point.call << ", " << point.function;
}

std::vector<std::size_t> chooseCalls(std::size_t callCount, std::size_t wanted) {
    std::size_t stride = callCount / wanted | 1;  // Odd, so as to meet both writes and reads.
    std::size_t first = stride / 2;
    if (const char* share = std::getenv("TPZ_SWEEP")) {
        char slash = 0;
        std::istringstream{share} >> first >> slash >> stride;
    }
    std::vector<std::size_t> calls;
    for (std::size_t call = first; call < callCount; call += stride) calls.push_back(call);
    return calls;
}

int runInTime(const Step& step, Rig& rig) {
    SCOPED_TRACE(step.name);
    const platform::Deadline deadline{patience};
    const int result = step.run(rig);
    EXPECT_FALSE(deadline.passed());
    return result;
}

class Sweep : public testing::TestWithParam<std::tuple<AdapterKind, Sequence (*)()>> {
protected:
    /// Calls `strike` for each point, with a rig that has run the steps before it.
    template <typename Strike>
    void sweep(Strike strike) {
        for (const auto& point : findPoints()) {
            SCOPED_TRACE(testing::Message() << "fault in " << steps_[point.step].name << " at " << point);
            Rig rig{kind_, sequence_.sensorCount, sequence_.answersOutsideBissC};
            for (const auto& step : steps_.first(point.step)) ASSERT_EQ(runInTime(step, rig), 0);
            strike(rig, point);
        }
    }

    const AdapterKind kind_ = std::get<0>(GetParam());
    const Sequence sequence_ = std::get<1>(GetParam())();
    const std::span<const Step> steps_ = sequence_.steps;

private:
    std::vector<Point> findPoints() const {
        // Opening the KV1U and its bit-by-bit register access take real time.
        const std::size_t pointsPerStep = kind_ == AdapterKind::kv1u ? 1 : 3;
        std::vector<Point> points;
        Rig rig{kind_, sequence_.sensorCount, sequence_.answersOutsideBissC};
        for (std::size_t step = 0; step < steps_.size(); ++step) {
            rig.bench.record();
            EXPECT_EQ(runInTime(steps_[step], rig), 0) << steps_[step].name;
            if (step < sequence_.firstSwept) continue;

            const auto& calls = rig.bench.wire().calls;
            for (const std::size_t call : chooseCalls(calls.size(), pointsPerStep)) {
                const std::size_t earlier = std::count(calls.data(), &calls[call], calls[call]);
                points.push_back({step, call, calls[call], earlier});
            }
        }
        return points;
    }
};

INSTANTIATE_TEST_SUITE_P(
    , Sweep,
    testing::Combine(testing::ValuesIn(support::tpzAdapters),
                     testing::Values(chainSequence, ssiSequence, answeringSsiSequence)),
    [](const auto& info) {
        return support::interfaceName({std::get<0>(info.param), 0}) + std::get<1>(info.param)().name;
    });

TEST_P(Sweep, AnUnpluggedAdapterFailsEveryCallUntilItIsSelectedAgain) {
    sweep([&](Rig& rig, const Point& point) {
        rig.bench.world().unplugAtCall(point.call + 1);
        runInTime(steps_[point.step], rig);
        ASSERT_FALSE(rig.bench.adapter().plugged());
        for (const auto& step : steps_.subspan(point.step + 1))
            EXPECT_NE(runInTime(step, rig), 0) << step.name;

        rig.bench.adapter().replug();
        EXPECT_EQ(select(rig), 0);
        if (sequence_.steps.back().changesFormat) return;
        EXPECT_EQ(readParams(rig), 0);
        EXPECT_EQ(readOne(rig), 0);
    });
}

// A read that fails takes nothing from the adapter, so its reply comes late.
TEST_P(Sweep, OneFailedTransferSpoilsNoOtherCall) {
    constexpr int usbIoError = -1;
    constexpr int usbTimeout = -7;
    constexpr int ftdiError = 4;
    const auto errors =
        kind_ == AdapterKind::kv1u ? std::vector{ftdiError} : std::vector{usbTimeout, usbIoError};
    for (const int error : errors) {
        SCOPED_TRACE(error);
        sweep([&](Rig& rig, const Point& point) {
            if (kind_ != AdapterKind::kv1u && !point.function.ends_with("_transfer")) return;
            const Step& step = steps_[point.step];
            rig.bench.world().failCall(point.function, error, 1, point.earlierCalls);
            const bool failed = runInTime(step, rig) != 0;
            if (step.changesFormat) return;

            const bool chainKnown =
                std::ranges::count(steps_.first(point.step + 1), &readParams, &Step::run) > 0;
            if (failed) {
                readOne(rig);
                EXPECT_EQ(runInTime(step, rig), 0) << "when repeated";
            }
            if (!chainKnown) {
                ASSERT_EQ(readParams(rig), 0);
            }
            EXPECT_EQ(readOne(rig), 0);
            EXPECT_EQ(readRun(rig), 0);
        });
    }
}

}  // namespace
}  // namespace faults
