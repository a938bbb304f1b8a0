// MinGW's thread library, which is linked into each DLL, takes a thread-local storage slot and never gives it
// back. A process has about a thousand, so a host that keeps loading and freeing a DLL would be aborted.
// The linker sends that library's calls of TlsAlloc here.

#include <windows.h>

#include <array>
#include <atomic>

using AllocateSlot = DWORD(WINAPI*)();

extern const AllocateSlot systemAllocateSlot asm("___real__imp__TlsAlloc@0");
extern const AllocateSlot wrappedAllocateSlot asm("___wrap__imp__TlsAlloc@0");

namespace {

// The runtime takes its slot before any constructor of ours has run, so these must need none.
constinit std::array<DWORD, 8> slots{};
constinit std::atomic<std::size_t> slotCount = 0;

DWORD WINAPI allocateSlot() {
    const DWORD slot = systemAllocateSlot();
    if (const auto index = slotCount++; index < slots.size()) slots[index] = slot;
    return slot;
}

/// Frees the slots when the DLL is unloaded.
struct SlotRelease {
    ~SlotRelease() {
        for (std::size_t i = 0; i < slotCount && i < slots.size(); ++i) TlsFree(slots[i]);
    }
};

// Built before our other static objects, and so destroyed after them.
[[gnu::init_priority(101)]] SlotRelease slotRelease;

}  // namespace

const AllocateSlot wrappedAllocateSlot = allocateSlot;
