#include "transport/libusb/event_threads.h"

#include <chrono>
#include <utility>

#include "platform/timing.h"

namespace comm::usb {
namespace {

constexpr std::chrono::microseconds interruptionPeriod{100};

}  // namespace

EventThreads::EventThreads(LibUsbImp& binding, libusb_context* context, const std::function<void()>& body,
                           std::function<void()> stop)
    : binding_(binding), context_(context), stop_(std::move(stop)) {
    try {
        for (auto& thread : threads_) {
            thread = std::thread([this, body] {
                body();
                --running_;
            });
            ++running_;
            raiseThreadPriority(thread);
        }
    } catch (...) {
        stopAndJoin();
        throw;
    }
}

void EventThreads::stopAndJoin() {
    stop_();
    // One interruption wakes only the thread that handles events just then; the other may take its place.
    while (running_ > 0) {
        binding_.interruptEventHandler(context_);
        platform::sleepFor(interruptionPeriod);
    }
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace comm::usb
