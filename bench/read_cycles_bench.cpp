// What TPZ_ReadSensCycles costs per cycle on a KV2U, beside the least that any program would have to do.

#include <TPZ7LX_interface.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "simulator/tpz_sensor.h"
#include "simulator/world.h"
#include "tests/support/heap_meter.h"

namespace {

constexpr int positionBits = 13;
constexpr int statusBits = 2;
constexpr int crcBits = 6;
constexpr std::uint32_t crcPolynomial = 0x43;
// Shared by the generated packages, the simulated sensor and the check, so both benchmarks are
// held to the same sequence.
constexpr int stepPerFrame = 7;

// Compares neighbours only, so a run may start at any position. Positions wrap at 8192: after 8190
// comes (8190 + 7) % 8192 = 5. The -1 that `floorLoop` stores for a bad CRC breaks the sequence
// too, since only 6 may follow it.
bool advancesStepByStep(const std::vector<int>& positions) {
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (positions[i] != (positions[i - 1] + stepPerFrame) % (1 << positionBits)) return false;
    }
    return true;
}

void reportPerCycle(benchmark::State& state, const std::vector<int>& positions) {
    using benchmark::Counter;
    if (!advancesStepByStep(positions)) state.SkipWithError("wrong positions");
    // The two flags turn the number of cycles per iteration into time per cycle: 10,000 cycles in
    // 1 ms show as 100 ns.
    state.counters["per_cycle"] =
        Counter(positions.size(), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

/// An adapter's package for one frame. The values of the data registers stand at every other byte.
using Package = std::array<std::uint8_t, 32>;
// Lowest byte first: byte 13 holds bits 0 to 7 of the word, byte 15 bits 8 to 15, byte 17 the
// rest.
constexpr std::array dataOffsets{13, 15, 17};

std::vector<Package> packagesOfARun(std::size_t count) {
    const sim::Channel channel{positionBits + statusBits, crcPolynomial};
    std::vector<Package> packages(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The two status bits stay zero. Frame 1171 wraps to position 8197 % 8192 = 5, which gives
        // data 20.
        const auto data = (i * stepPerFrame % (1 << positionBits)) << statusBits;
        auto word = data << crcBits | channel.crcOf(data);
        // Each pass stores the low byte and shifts the next one down.
        for (const int offset : dataOffsets) packages[i][offset] = std::exchange(word, word >> 8);
    }
    return packages;
}

// Runs the 15 data bits through the CRC from the top, bit 20 down to bit 6, and compares the
// inverted remainder with the low six bits. Because of the inversion an all-zero word fails: its
// remainder 0 becomes 63.
bool crcHolds(std::uint32_t word) {
    constexpr std::uint32_t crcMask = (1 << crcBits) - 1;
    std::uint32_t crc = 0;
    for (int bit = positionBits + statusBits + crcBits - 1; bit >= crcBits; --bit) {
        const std::uint32_t feedback = ((word >> bit) ^ (crc >> (crcBits - 1))) & 1;
        crc = ((crc << 1) ^ (feedback * crcPolynomial)) & crcMask;
    }
    return (crc ^ crcMask) == (word & crcMask);
}

void floorLoop(benchmark::State& state) {
    const auto sent = packagesOfARun(state.range(0));
    std::vector<int> positions(sent.size());
    for (auto _ : state) {
        // The copy is part of the measured time. Letting its address escape keeps the compiler
        // from reading `sent` directly.
        const std::vector<Package> received = sent;
        benchmark::DoNotOptimize(received.data());
        for (std::size_t i = 0; i < received.size(); ++i) {
            const Package& package = received[i];
            const std::uint32_t word =
                package[dataOffsets[0]] | package[dataOffsets[1]] << 8 | package[dataOffsets[2]] << 16;
            // Shifting by 8 drops the CRC and the status, leaving the position.
            positions[i] = crcHolds(word) ? static_cast<int>(word >> (crcBits + statusBits)) : -1;
        }
    }
    reportPerCycle(state, positions);
}

/// A handle that is ready to read a moving simulated sensor.
class SensorHandle {
public:
    explicit SensorHandle(const sim::TpzFormat& format) {
        sim::world().reset();
        auto& sensor = sim::world().plug(sim::AdapterKind::kv2u).line().add<sim::TpzSensor>();
        sensor.stepPerFrame = stepPerFrame;
        TPZ_Open(&handle_);
        TPZ_SetInterface(handle_, TPZ_INTERFACE_KV2U, "");
        TPZ_Initialize(handle_);
        TPZ_ReadParams(handle_);
        TPZ_SetParam(handle_, TPZ_PARAM_SSI_GRAY, format.gray, TPZ_MODE_WRITE);
        TPZ_SetParam(handle_, TPZ_PARAM_STATUS_FORM, format.safeguarded, TPZ_MODE_WRITE);
        if (format.ssi) TPZ_SetParam(handle_, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    SensorHandle(const SensorHandle&) = delete;
    SensorHandle& operator=(const SensorHandle&) = delete;
    ~SensorHandle() { TPZ_Close(handle_); }

    // All three vectors need the same size, because the count passed on is that of `positions`.
    int read(std::vector<int>& positions, std::vector<int>& status, std::vector<int>& index) const {
        return TPZ_ReadSensCycles(handle_, nullptr, positions.data(), status.data(), nullptr, index.data(),
                                  static_cast<int>(positions.size()));
    }

private:
    int handle_ = 0;
};

void readSensCycles(benchmark::State& state, const sim::TpzFormat& format) {
    const SensorHandle sensor{format};
    std::vector<int> positions(state.range(0)), status = positions, index = positions;
    {
        // Measured apart from the timed loop, and after the vectors are allocated, so these don't
        // count. The peak covers two reads but is divided by the cycles of one.
        const support::HeapMeter heap;
        sensor.read(positions, status, index);
        sensor.read(positions, status, index);
        state.counters["peak_bytes_per_cycle"] = static_cast<double>(heap.peakGrowth) / positions.size();
    }
    for (auto _ : state) {
        // Held by reference because the value changes during the read; a copy would stay 0.
        // Subtracting it leaves the time outside the simulator: 12 ms in total with 9 ms simulated
        // gives 3 ms.
        const auto& simulatorTime = sim::world().driverTime.emplace(0);
        const auto start = std::chrono::steady_clock::now();
        if (sensor.read(positions, status, index) != TPZ_OK) return state.SkipWithError("the run failed");
        const std::chrono::duration<double> own = std::chrono::steady_clock::now() - start - simulatorTime;
        state.SetIterationTime(own.count());
    }
    reportPerCycle(state, positions);
}

void runLengths(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);
}

BENCHMARK(floorLoop)->Apply(runLengths)->UseRealTime();
// Manual time makes the benchmark use the value given to `SetIterationTime`; the measured wall
// time would include the simulator.
BENCHMARK_CAPTURE(readSensCycles, bissC, {.safeguarded = true})->Apply(runLengths)->UseManualTime();
BENCHMARK_CAPTURE(readSensCycles, graySsi, (sim::TpzFormat{.ssi = true, .gray = true}))
    ->Apply(runLengths)
    ->UseManualTime();

}  // namespace
