// On Linux the library allocates through the program's operator new, so a test can take its memory away.

#include "tests/support/heap_meter.h"
#include "tests/support/tpz_host.h"

namespace {

// The meter is a local, so it lasts for the whole call and is gone before the caller checks the
// result.
template <typename Call>
int withAllocationsUpTo(std::size_t bytes, Call call) {
    support::HeapMeter heap;
    heap.largestAllocation = bytes;
    return call();
}

TEST(NoMemory, OpensNoHandleAndUsesUpNoSlot) {
    int handle = support::untouched;
    EXPECT_EQ(withAllocationsUpTo(0, [&] { return TPZ_Open(&handle); }), TPZ_COMM_FAILED);
    EXPECT_EQ(handle, 0);
    // A host opened next still gets handle 1, so the failed open kept no slot.
    EXPECT_EQ(support::TpzHost{}, 1);
}

TEST(NoMemory, FailsTheCallAndLeavesTheHandleUsable) {
    const support::Bench bench{sim::AdapterKind::kv2u, sim::TpzFormat{}};
    bench.tpz().moveTo(77);
    const support::TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), TPZ_OK);

    const auto readLongRun = [&] {
        // Asks for 536,870,911 cycles: even one byte for each comes to almost 512 MiB, far above
        // the 1 MiB (1 << 20) allowed below.
        return TPZ_ReadSensCycles(host, nullptr, nullptr, nullptr, nullptr, nullptr, (1 << 29) - 1);
    };
    EXPECT_EQ(withAllocationsUpTo(1 << 20, readLongRun), TPZ_COMM_FAILED);
    EXPECT_EQ(host.position(), 77);
}

}  // namespace
