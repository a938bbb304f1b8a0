/*
 * Drives the lines and the SPI clock of a KV1U adapter. Each entry first asks `kv1uOf` for the
 * adapter: without a KV1U the two pin entries succeed and do nothing, leaving outputs untouched,
 * while `BISS_SetFtdiFreq` fails.
 */
#include <limits>

#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"
#include "master/kv1/mpsse_register_communication.h"
#include "transport/ftdi/mpsse_pin.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;
using usb::FtdiMPSSEPin;

namespace {

constexpr std::int32_t lineCount = 12;
constexpr double ftdiBaseClock = 12'000'000;

/// Null unless the KV1U is selected.
biss_7lx::Adapter* kv1uOf(BissHandle& biss) {
    return biss.GetInterface() == biss_api::interface_id::kv1u ? biss.adapter() : nullptr;
}

std::uint32_t maskOfLines(usb::FtdiMPSSE* device, bool (FtdiMPSSEPin::*isSet)() const) {
    std::uint32_t mask = 0;
    for (std::int32_t line = 0; line < lineCount; ++line) {
        if ((FtdiMPSSEPin{device, line}.*isSet)()) mask |= 1U << line;
    }
    return mask;
}

// Divisor 0 gives 12 MHz / 2 = 6 MHz, divisor 5 gives 12 MHz / 12 = 1 MHz.
double spiClockOf(std::uint64_t divisor) {
    // Unsigned arithmetic wraps to 0 for the divisors 2^63 - 1 and 2^64 - 1, which then yield
    // infinity.
    const std::uint64_t periods = 2 * (divisor + 1);
    return periods == 0 ? std::numeric_limits<double>::infinity()
                        : ftdiBaseClock / static_cast<double>(periods);
}

}  // namespace

BISS_ErrorEnum BISS_SetKv1uPins(int handle, std::uint32_t directions, std::uint32_t levels) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto* const kv1u = kv1uOf(biss);
        if (!kv1u) return;
        for (std::int32_t line = 0; line < lineCount; ++line) {
            FtdiMPSSEPin pin{kv1u->mpsseDevice.get(), line};
            pin.setOutput((directions >> line & 1) != 0);
            pin.setQueued((levels >> line & 1) != 0);
        }
        // One flush follows the loop, after every line has its direction and level.
        kv1u->mpsseDevice->flush();
    });
}

BISS_ErrorEnum BISS_GetKv1uPins(int handle, std::uint32_t* directions, std::uint32_t* levels) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto* const kv1u = kv1uOf(biss);
        if (!kv1u) return;
        auto* const device = kv1u->mpsseDevice.get();
        *required(directions) = maskOfLines(device, &FtdiMPSSEPin::isOutput);
        // Reading one line fetches the levels of all.
        FtdiMPSSEPin{device, 0}.read();
        *required(levels) = maskOfLines(device, &FtdiMPSSEPin::lastReadLevel);
    });
}

BISS_ErrorEnum BISS_SetFtdiFreq(int handle, std::uint32_t divisorHigh, std::uint32_t divisorLow) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto* const kv1u = kv1uOf(biss);
        if (!kv1u) throw rivo::InvalidInterface("KV1U not selected");
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 with low
        // 0 gives 4,294,967,296.
        const double clock = spiClockOf(std::uint64_t{divisorHigh} << 32 | divisorLow);
        kv1u->mpsseRegisterCommunication->slave()->setMasterClock(clock);
    });
}
