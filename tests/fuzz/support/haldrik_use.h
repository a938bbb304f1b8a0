#pragma once

#include <cstdint>
#include <vector>

#include "simulator/world.h"
#include "src/BISS/legacy_biss_handle.h"
#include "tests/fuzz/support/fuzzer.h"
#include "tests/fuzz/support/rig.h"

// Calls of a Haldrik handle, with arrays no longer than it asks for, so that an overrun shows.
namespace fuzz {

using Words = std::vector<std::uint32_t>;

inline void openAdapter(legacy::LegacyBissHandle& handle, const Rig& rig) {
    require(!failed(handle.SetInterface(legacy::InterfaceType{rig.interfaceId()}, "")),
            "a sound adapter opens");
}

/// With `DisableTimeout` the handle has been told to wait for ever, and only pulling the plug ends that.
inline void limitPatience(const legacy::LegacyBissHandle& handle) {
    constexpr std::size_t driverCalls = 5000;
    const bool patient = handle.parameters().setting(legacy::ComParam::DisableTimeout) != 0;
    sim::world().unplugAtCall(patient ? driverCalls : 0);
}

inline bool readFrame(legacy::LegacyBissHandle& handle, bool registerRequest = false) {
    Words high(legacy::channelCount), low(high);
    std::uint32_t validMask = 0;
    bool registerEnd = false;
    return !failed(handle.ReadSCD(high, low, validMask, registerRequest, &registerEnd));
}

inline void readRun(legacy::LegacyBissHandle& handle, std::uint32_t count) {
    Words high(count), low(count), counters(count), statuses(count);
    handle.ReadUsbScdFrames(count, {high, low, counters, statuses});
    handle.GetUsbScdChannelFrames(count, 1, {high, low, counters, statuses});
    handle.GetContentFrameValues(0, 1, low);
}

/// Programs the master with whatever the handle now holds, and reads by that.
inline void useConfiguration(legacy::LegacyBissHandle& handle) {
    limitPatience(handle);
    handle.WriteMasterParams(false);
    readFrame(handle, true);
    for (std::uint32_t channel = 0; channel < legacy::channelCount; ++channel) {
        Words high(handle.parameters().frameValue(channel, legacy::FrameParam::ScdContentCnt)), low(high);
        handle.GetContentValues(channel, high, low);
    }
    readRun(handle, 3);
}

}  // namespace fuzz
