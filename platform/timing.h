#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

/// Returns after at least `duration`; at once when that is zero or negative.
void sleepFor(std::chrono::nanoseconds duration);

/// Elapsed time since some fixed moment, 1000 ticks a second. It also runs while the process waits.
inline std::int64_t clockTicks() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/// The end of a time limit that starts at construction.
class Deadline {
public:
    explicit Deadline(std::chrono::nanoseconds limit) : end_(std::chrono::steady_clock::now() + limit) {}

    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

}  // namespace platform
