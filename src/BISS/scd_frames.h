#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "device/value64.h"
#include "src/BISS/master_registers.h"

namespace legacy {

/// One frame as the master delivers it: a word per block.
struct ScdFrame {
    std::array<Value64, channelCount> words{};
    std::uint32_t validMask = 0;
    bool delivered = false;  ///< Otherwise the words are 0 and mean nothing.
};

/// One frame of the last USB acquisition.
struct StoredFrame {
    std::uint32_t counter = 0;
    std::uint32_t status = 0;
    std::array<Value64, channelCount> words{};
};

/// The caller's arrays for a run of frames, one entry per frame; the last two may be empty.
struct FrameArrays {
    std::span<std::uint32_t> high;
    std::span<std::uint32_t> low;
    std::span<std::uint32_t> counters;
    std::span<std::uint32_t> statuses;

    bool holds(std::size_t frames) const {
        return high.size() >= frames && low.size() >= frames &&
               (counters.empty() || counters.size() >= frames) &&
               (statuses.empty() || statuses.size() >= frames);
    }
};

}  // namespace legacy
