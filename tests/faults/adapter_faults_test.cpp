// Adapters that send what they should not, or send it late.

#include <chrono>
#include <random>

#include "platform/timing.h"
#include "tests/src/haldrik_library.h"
#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::Bytes;
using sim::TpzFormat;
using support::Bench;
using support::TpzHost;

/// Far above what any call takes, even in an emulator.
constexpr std::chrono::seconds patience{30};
/// A time-out of libusb; to D2XX just a failure.
constexpr int timeout = -7;

Bytes randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random{seed};
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

/// What an adapter may send over and over.
std::vector<Bytes> endlessNoises(AdapterKind kind) {
    // To a KV1U driver this is a master whose frame is over and good, to the others a run that never ends.
    const Bytes plausible = kind == AdapterKind::kv1u
                                ? Bytes{0xF1}
                                : Bytes{1, 0, 0x92, 0, 0, 0, 0, 1, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return {plausible, randomBytes(251, 1)};
}

template <typename Call>
void expectFailureInTime(const char* name, Call call) {
    const platform::Deadline deadline{patience};
    EXPECT_NE(call(), 0) << name;
    EXPECT_FALSE(deadline.passed()) << name;
}

/// Moves the sensor and reads it; a result of 0 must come with the new position.
int readMoved(const Bench& bench, const TpzHost& host) {
    bench.tpz().moveTo(bench.tpz().position() + 1);
    support::SensorValues values{};
    const int result = TPZ_ReadSens(host, values.data());
    if (result == 0) {
        EXPECT_EQ(values[TPZ_SENS_POSITION], static_cast<int>(bench.tpz().position()));
    }
    return result;
}

/// Once a fault is over, a read or two may still fail, but none is wrong.
void expectRecovery(const Bench& bench, const TpzHost& host) {
    readMoved(bench, host);
    readMoved(bench, host);
    EXPECT_EQ(readMoved(bench, host), 0);
}

class AdapterFaults : public testing::TestWithParam<AdapterKind> {
protected:
    const unsigned type_ = support::interfaceOf(GetParam());
    const Bench bench_{GetParam(), TpzFormat{}};
};
INSTANTIATE_TEST_SUITE_P(, AdapterFaults, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(AdapterFaults, EndlessNoiseFailsEveryCallUntilItEnds) {
    const TpzHost host;
    for (const auto& noise : endlessNoises(GetParam())) {
        SCOPED_TRACE(noise.size());
        ASSERT_EQ(TPZ_SetInterface(host, type_, ""), 0);
        ASSERT_EQ(TPZ_ReadParams(host), 0);
        ASSERT_EQ(readMoved(bench_, host), 0);

        bench_.stream().endless = noise;
        std::array<int, 4> values{};
        int count = 1;
        expectFailureInTime("one cycle", [&] { return TPZ_ReadSens(host, values.data()); });
        expectFailureInTime("a run", [&] {
            return TPZ_ReadSensCycles(host, nullptr, values.data(), nullptr, nullptr, nullptr, values.size());
        });
        bench_.stream().endless.clear();
        expectRecovery(bench_, host);

        bench_.stream().endless = noise;
        expectFailureInTime("initialize", [&] { return TPZ_Initialize(host); });
        expectFailureInTime("register", [&] { return TPZ_ReadRegister(host, 0, &count, values.data()); });
        expectFailureInTime("select", [&] { return TPZ_SetInterface(host, type_, ""); });
        bench_.stream().endless.clear();
    }
}

TEST_P(AdapterFaults, EndlessNoiseFailsTheDriverCheck) {
    const support::HaldrikLibrary haldrik;
    auto noises = endlessNoises(GetParam());
    noises.insert(noises.end(), {{0x00}, {0xFF}});
    for (const auto& noise : noises) {
        SCOPED_TRACE(testing::PrintToString(noise));
        bench_.stream().endless = noise;
        expectFailureInTime("check", [&] { return haldrik.check(type_).result; });
    }
    bench_.stream().endless.clear();
    EXPECT_EQ(haldrik.check(type_).result, 0);
}

TEST_P(AdapterFaults, AHandleClosesWheneverItsAdapterIsUnplugged) {
    for (std::size_t call = 1;; ++call) {
        SCOPED_TRACE(call);
        {
            const TpzHost host{bench_};
            bench_.world().unplugAtCall(call);
        }
        EXPECT_EQ(bench_.world().leftOpen(), std::vector<std::string>{});
        if (bench_.adapter().plugged()) break;
        bench_.adapter().replug();
    }
}

TEST_P(AdapterFaults, StrayBytesShiftNoLaterReply) {
    const TpzHost host{bench_};
    ASSERT_EQ(TPZ_ReadParams(host), 0);
    // In SSI no verdict of the master stands between a misplaced byte and the host.
    ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), 0);
    ASSERT_EQ(readMoved(bench_, host), 0);
    for (unsigned size = 1; size < 40; ++size) {
        SCOPED_TRACE(size);
        bench_.stream().send(randomBytes(size, size));
        expectRecovery(bench_, host);
    }
}

TEST_P(AdapterFaults, LateRepliesAreNotTakenForThoseOfLaterRequests) {
    const TpzHost host{bench_};
    ASSERT_EQ(TPZ_ReadParams(host), 0);
    ASSERT_EQ(readMoved(bench_, host), 0);

    // Every pattern of good and failing reads, after which the adapter works again.
    constexpr int patternLength = 6;
    for (int pattern = 1; pattern < 1 << patternLength; ++pattern) {
        SCOPED_TRACE(pattern);
        auto& errors = bench_.stream().readErrors;
        for (int bit = 0; bit < patternLength; ++bit) errors.push_back((pattern >> bit & 1) * timeout);
        while (!errors.empty()) readMoved(bench_, host);
        expectRecovery(bench_, host);
    }
}

TEST_P(AdapterFaults, ATimeOutIsNotTakenForTheEndOfTheChain) {
    bench_.line().add<sim::TpzSensor>().moveTo(1000);
    const TpzHost host{bench_};
    bool failing = true;
    bench_.tpz().beforeFrame = [&](sim::Sensor& first) {
        const bool firstIsKnown = first.registers.reads.size() == 2;
        if (firstIsKnown && std::exchange(failing, false)) bench_.stream().readErrors = {0, 0, 0, 0, timeout};
    };
    EXPECT_EQ(TPZ_ReadParams(host), TPZ_COMM_FAILED);
    EXPECT_EQ(readMoved(bench_, host), TPZ_COMM_FAILED);
}

// The transfer that the walk and the fixed cases fail is the one that carries the adapter's bytes: each read
// goes through it, and while it fails, so does the call. A single time-out may be retried.
TEST_P(AdapterFaults, TheFailingTransferIsTheOneThatCarriesTheBytes) {
    const auto [transfer, failure] = support::transferFailureOf(GetParam());
    const TpzHost host{bench_};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
    const auto before = sim::world().driverCalls(transfer);
    EXPECT_EQ(readMoved(bench_, host), TPZ_OK);
    EXPECT_GT(sim::world().driverCalls(transfer), before);

    sim::world().failCall(transfer, failure);
    EXPECT_NE(readMoved(bench_, host), TPZ_OK);
    EXPECT_GT(sim::world().failuresGiven(transfer), 0U);
    sim::world().failCall(transfer, 0, 0);
    expectRecovery(bench_, host);
}

// The bench reports a read that would never return.
TEST(Kv1uFaults, ARefusedTimeLimitDoesNotBlockTheSelection) {
    const Bench bench{AdapterKind::kv1u, TpzFormat{}};
    bench.world().failCall("FT_SetTimeouts", 4, 1);
    const TpzHost host{bench};
    EXPECT_EQ(TPZ_ReadParams(host), 0);
}

}  // namespace
