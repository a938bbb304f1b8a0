// A host may call in a loop for months.

#include "tests/support/heap_meter.h"
#include "tests/support/tpz_host.h"

namespace {

class Repetition : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);
        // This first read leaves the master set up, so the reads that a test counts show the cost
        // of a further one.
        host.readSens();
    }

    void expectNoGrowthWhileReadingGives(int expected) {
        const auto read = [&](int times) {
            support::SensorValues values{};
            while (times-- > 0) ASSERT_EQ(TPZ_ReadSens(host, values.data()), expected);
        };
        // The connection's list of failures fills up first.
        read(1000);
        // Metering starts after the first thousand reads, so what they leave allocated does not
        // count as growth.
        const support::HeapMeter heap;
        read(100'000);
        EXPECT_GT(heap.peakGrowth, 0) << "the meter does not see the library";
        // A leak of one byte a read would add 100,000 bytes; 4096 allows less than a twentieth of
        // a byte for each.
        EXPECT_LT(heap.growth, 4096);
    }

    support::Bench bench{sim::AdapterKind::kv2u, sim::TpzFormat{}};
    support::TpzHost host{bench};
};

TEST_F(Repetition, AFurtherReadIsTwoExchangesAndProgramsNothing) {
    bench.record();
    bench.master().recording = true;
    host.readSens();
    EXPECT_EQ(bench.wire().writes.size(), 2U);
    EXPECT_EQ(bench.wire().calls.size(), 4U);
    EXPECT_EQ(bench.master().writes, (std::vector<sim::RegisterWrite>{{0xF4, 0x04}}));
}

TEST_F(Repetition, ReadsDoNotGrowTheProcess) {
    expectNoGrowthWhileReadingGives(0);
}

TEST_F(Repetition, FailingReadsDoNotGrowTheProcess) {
    bench.adapter().unplug();
    expectNoGrowthWhileReadingGives(13);
}

}  // namespace
