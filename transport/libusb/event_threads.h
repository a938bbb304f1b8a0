#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/thread_priority.h"
#include "transport/libusb/lib_usb_imp.h"

namespace comm::usb {

using platform::raiseThreadPriority;

/// Two threads at the highest priority that wait in libusb's event handling, so that no completion has to.
class EventThreads {
public:
    /// Both threads run `body`, which must return once `stop` has been called and its event handling wakes.
    EventThreads(LibUsbImp& binding, libusb_context* context, const std::function<void()>& body,
                 std::function<void()> stop);
    ~EventThreads() { stopAndJoin(); }
    EventThreads(const EventThreads&) = delete;
    EventThreads& operator=(const EventThreads&) = delete;

private:
    void stopAndJoin();

    LibUsbImp& binding_;
    libusb_context* context_;
    std::function<void()> stop_;
    std::atomic<int> running_ = 0;
    std::array<std::thread, 2> threads_;
};

}  // namespace comm::usb
