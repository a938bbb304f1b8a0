#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>

#include "platform/timing.h"
#include "src/BISS/legacy_biss_handle.h"

// The steps that recur wherever the library drives the master through its registers.
namespace legacy {

inline constexpr std::int64_t standardWaitTicks = 1000;
inline constexpr std::int64_t unlimitedWait = std::numeric_limits<std::int64_t>::max();

/// How a wait ended. An expired wait has the result Timeout, which a failed access can have as well.
struct Wait {
    Result result = Result::Ok;
    bool expired = false;
    std::uint32_t value = 0;  ///< What was read last.
};

/// Calls `read(value)` until it fails, `finished(value)` holds, or more than `ticks` have passed.
template <typename Read, typename Finished>
Wait poll(Read read, Finished finished, std::int64_t ticks) {
    const std::int64_t start = platform::clockTicks();
    for (Wait wait;;) {
        wait.result = read(wait.value);
        if (failed(wait.result) || finished(wait.value)) return wait;
        if (platform::clockTicks() - start > ticks) return {Result::Timeout, true, wait.value};
    }
}

/// Waits until the instruction register holds no more than `idle`.
Wait awaitInstruction(LegacyBissHandle& handle, std::int64_t ticks = standardWaitTicks,
                      std::uint8_t idle = instruction::none);

Wait awaitBit(LegacyBissHandle& handle, std::uint8_t address, std::uint8_t bit,
              std::int64_t ticks = standardWaitTicks);

Wait awaitEndOfTransmission(LegacyBissHandle& handle);

Result writeInstruction(LegacyBissHandle& handle, std::uint8_t instruction);

/// Breaks a transmission that is under way and waits for its end. `wasRunning` may be null.
Result stopTransmission(LegacyBissHandle& handle, bool* wasRunning = nullptr);

/// Gives Timeout, unless the break cannot be written.
Result breakAfterTimeout(LegacyBissHandle& handle);

/// Restarts the line and gives Timeout.
Result restartAfterTimeout(LegacyBissHandle& handle);

/// One access each, up to the first failure.
Result writeRegisters(LegacyBissHandle& handle, std::initializer_list<RegisterPair> pairs);

/// So many frames without a control bit end a control frame in every slave.
inline constexpr int controlTimeoutFrames = 14;

/// Gives UsbError when the pulses cannot be sent.
Result pulseClockLine(LegacyUsbLink& link, std::uint32_t pulses, std::uint8_t mode, std::uint32_t holdTime);

}  // namespace legacy
