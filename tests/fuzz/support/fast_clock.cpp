// Takes the place of the system's steady clock and sleep, for products and simulator alike, so that a
// time-out costs a fuzzer no time and ends after the same number of polls in every run.

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using std::chrono::nanoseconds;

/// How far each look at the clock moves it on.
constexpr nanoseconds tick = std::chrono::microseconds{500};

std::atomic<nanoseconds::rep> elapsed;
const std::thread::id mainThread = std::this_thread::get_id();

}  // namespace

std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
    return time_point{nanoseconds{elapsed += tick.count()}};
}

extern "C" [[gnu::visibility("default")]] int nanosleep(const timespec* duration, timespec* /*rest*/) {
    elapsed += (std::chrono::seconds{duration->tv_sec} + nanoseconds{duration->tv_nsec}).count();
    if (std::this_thread::get_id() == mainThread) return 0;

    // Any other thread is waiting for the main one, which needs some real time to get on.
    const timespec moment{.tv_nsec = 50'000};
    return clock_nanosleep(CLOCK_MONOTONIC, 0, &moment, nullptr);
}
