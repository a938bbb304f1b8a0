#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

/// Counts what the whole process takes through operator new for as long as it lives. One at a time, and for
/// one thread. Link `heap_meter`.
class HeapMeter {
public:
    HeapMeter();
    HeapMeter(const HeapMeter&) = delete;
    HeapMeter& operator=(const HeapMeter&) = delete;
    ~HeapMeter();

    /// Bytes in use beyond those at construction, the allocator's bookkeeping included.
    std::int64_t growth = 0;
    std::int64_t peakGrowth = 0;

    /// A larger request fails as if the memory had run out.
    std::size_t largestAllocation = SIZE_MAX;
};

}  // namespace support
