#include "tests/support/heap_meter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

support::HeapMeter* meter = nullptr;

void count(void* block, int sign) {
    if (meter == nullptr || block == nullptr) return;
    meter->growth += sign * static_cast<std::int64_t>(malloc_usable_size(block) + sizeof(std::size_t));
    meter->peakGrowth = std::max(meter->peakGrowth, meter->growth);
}

}  // namespace

support::HeapMeter::HeapMeter() {
    meter = this;
}

support::HeapMeter::~HeapMeter() {
    meter = nullptr;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (meter != nullptr && size > meter->largestAllocation) return nullptr;
    void* block = std::malloc(size);
    count(block, 1);
    return block;
}

void* operator new(std::size_t size) {
    void* block = operator new(size, std::nothrow);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept {
    count(block, -1);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
