// On Linux the library allocates through the program's operator new, so a test can take its memory away.

#include <cstdlib>
#include <new>

#include "tests/support/tpz_host.h"

namespace {

std::size_t largestAllocation = sim::unlimited;

template <typename Call>
int withAllocationsUpTo(std::size_t bytes, Call call) {
    largestAllocation = bytes;
    const int result = call();
    largestAllocation = sim::unlimited;
    return result;
}

TEST(NoMemory, OpensNoHandleAndUsesUpNoSlot) {
    int handle = support::untouched;
    EXPECT_EQ(withAllocationsUpTo(0, [&] { return TPZ_Open(&handle); }), 13);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(support::TpzHost{}, 1);
}

TEST(NoMemory, FailsTheCallAndLeavesTheHandleUsable) {
    const support::Bench bench{sim::AdapterKind::kv2u, sim::TpzFormat{}};
    bench.tpz().moveTo(77);
    const support::TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), 0);

    const auto readLongRun = [&] {
        return TPZ_ReadSensCycles(host, nullptr, nullptr, nullptr, nullptr, nullptr, (1 << 29) - 1);
    };
    EXPECT_EQ(withAllocationsUpTo(1 << 20, readLongRun), 13);
    EXPECT_EQ(host.position(), 77);
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return size <= largestAllocation ? std::malloc(size) : nullptr;
}

void* operator new(std::size_t size) {
    if (void* memory = operator new(size, std::nothrow)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
