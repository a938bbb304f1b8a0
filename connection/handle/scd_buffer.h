#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "protocol/data_channel.h"

namespace biss_7lx {

/// The frames of the last reading, cut down to what is handed out of them: a run can have millions.
class ScdBuffer {
public:
    /// Empty, and to hold up to `capacity` frames.
    explicit ScdBuffer(std::uint32_t capacity = 0) : capacity_(capacity) {}

    /// Every frame has as many values as the first. A frame beyond the capacity is dropped.
    void append(const biss::SingleCycleDataFrame& frame) {
        if (size() == capacity_) return;
        if (empty()) {
            channelCount_ = frame.values.size();
            counters_.reserve(capacity_);
            words_.reserve(capacity_ * channelCount_);
        }
        counters_.push_back(frame.headerWord);
        for (std::size_t channel = 0; channel < channelCount_; ++channel) {
            const auto& value = frame.values.at(channel);
            words_.push_back(value.data.word(0));
            allCrcsOk_ &= value.crcOk;
            anyFlagged_ |= value.error;
        }
    }

    std::size_t size() const { return counters_.size(); }
    bool empty() const { return counters_.empty(); }
    std::size_t channelCount() const { return channelCount_; }
    bool allCrcsOk() const { return allCrcsOk_; }
    /// Whether the master flagged a data error in a frame.
    bool anyFlagged() const { return anyFlagged_; }
    std::uint32_t counter(std::size_t frame) const { return counters_.at(frame); }

    /// The first 64 data bits; `std::out_of_range` for a frame or a channel that was not received.
    std::uint64_t word(std::size_t frame, std::size_t channel) const {
        if (channel >= channelCount_) throw std::out_of_range("the frame has no such data channel");
        return words_.at(frame * channelCount_ + channel);
    }

private:
    std::uint32_t capacity_;
    std::size_t channelCount_ = 0;
    bool allCrcsOk_ = true;
    bool anyFlagged_ = false;
    std::vector<std::uint32_t> counters_;
    std::vector<std::uint64_t> words_;
};

}  // namespace biss_7lx
