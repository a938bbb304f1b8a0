// The threaded transfer that fills a buffer with chunks of any length.

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <limits>
#include <stdexcept>

#include "transport/libusb/chunk_transfer.h"
#include "transport/libusb/event_threads.h"
#include "transport/libusb/lib_usb_imp.h"

namespace comm::usb {
namespace {

/// Room kept free at the buffer's end, so that no submission can reach beyond it.
constexpr std::uint32_t reserve = 512;

// What is added to the caller's time-out for one submission, for one wait for events and for the whole run.
constexpr double submissionMarginMs = 10;
constexpr double eventWaitMarginUs = 10;
constexpr double runMarginMs = 100;

std::int32_t truncated(double value) {
    constexpr auto largest = std::numeric_limits<std::int32_t>::max();
    return value < largest ? static_cast<std::int32_t>(std::max(value, 0.0)) : largest;
}

bool isAccepted(int status) {
    return status == LIBUSB_TRANSFER_COMPLETED || status == LIBUSB_TRANSFER_TIMED_OUT ||
           status == LIBUSB_TRANSFER_OVERFLOW;
}

/// A thread that raises a flag after a time, unless it is destroyed before.
class Alarm {
public:
    Alarm(std::chrono::milliseconds time, std::atomic<bool>& flag)
        : thread_([time, &flag, calledOff = calledOff_.get_future()] {
              if (calledOff.wait_for(time) == std::future_status::timeout) flag = true;
          }) {}

    ~Alarm() {
        calledOff_.set_value();
        thread_.join();
    }

private:
    std::promise<void> calledOff_;
    std::thread thread_;
};

}  // namespace

/// The state that the threads of one startAsyncInterruptTransfer share.
struct LibUsbImp::BufferRun {
    BufferRun(const async_interrupt_transfer_data& start, libusb_context* context)
        : data(start), transfer(*start.owner, context) {
        data.usbTransfer = transfer.record();
    }

    std::uint8_t* target() const { return data.deviceBuffer ? data.deviceBuffer : data.buffer; }

    bool isRunning() {
        const std::lock_guard lock(mutex);
        return data.received < data.capacity && !data.error && !data.done;
    }

    void takeChunk(libusb_transfer& chunk) {
        const std::lock_guard lock(mutex);
        const auto length = static_cast<std::uint32_t>(chunk.actual_length);
        data.received += length;
        chunk.buffer += length;
        // Our own cancellation says nothing about how the run went.
        if (transfer.closing()) return;

        data.status = chunk.status;
        if (length > data.capacity - data.received) {
            data.done = true;
            return;
        }
        if (!isAccepted(chunk.status)) data.error = true;
        if (data.received < data.capacity - reserve) {
            submit();
        } else {
            data.done = true;
        }
        tellUser();
    }

    /// With the mutex held. A submission that libusb refuses brings no chunk, so the run ends here.
    void submit() {
        if (transfer.submit() != LIBUSB_SUCCESS) fail();
    }

    void fail() {
        data.error = true;
        data.status = LIBUSB_TRANSFER_ERROR;
    }

    /// A failure of the user's callback must not pass through libusb: it is kept for the calling thread.
    void tellUser() {
        try {
            data.callback();
        } catch (...) {
            failure = std::current_exception();
            data.error = true;
        }
    }

    std::mutex mutex;
    async_interrupt_transfer_data data;
    std::exception_ptr failure;
    ChunkTransfer transfer;
};

LibUsbImp::async_interrupt_transfer_data LibUsbImp::startAsyncInterruptTransfer(
    libusb_context* context, libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* buffer,
    std::uint32_t capacity, std::uint32_t chunkLength, double timeout,
    const std::function<void()>& callback) {
    if (chunkLength == 0 || chunkLength > reserve || capacity < reserve) {
        throw std::invalid_argument("interrupt transfer: chunk length or capacity out of range");
    }
    const std::int32_t submissionMs = truncated(truncated(timeout * std::milli::den) + submissionMarginMs);
    const double eventWaitUs = truncated(timeout * std::micro::den) + eventWaitMarginUs;
    const std::uint32_t wholeChunks = capacity / chunkLength;
    const std::chrono::milliseconds runTime(truncated((wholeChunks + 1.0) * submissionMs + runMarginMs));

    // Declared before the run, so that it is freed only after the transfer has come back.
    const auto freeDeviceMemory = [&](std::uint8_t* memory) { devMemFree(handle, memory, capacity); };
    resolve("libusb_dev_mem_free");
    const std::unique_ptr<std::uint8_t, decltype(freeDeviceMemory)> deviceMemory(
        devMemAlloc(handle, capacity), freeDeviceMemory);

    BufferRun run({.owner = this,
                   .buffer = buffer,
                   .capacity = capacity,
                   .deviceBuffer = deviceMemory.get(),
                   .chunkLength = chunkLength,
                   .timeout = timeout,
                   .callback = callback},
                  context);
    if (!run.transfer.record()) {
        run.fail();
        return run.data;
    }
    libusb_fill_interrupt_transfer(run.transfer.record(), handle, endpoint, run.target(),
                                   static_cast<int>(chunkLength), asyncInterruptTransferCallback, &run,
                                   static_cast<unsigned>(submissionMs));
    {
        const std::lock_guard lock(run.mutex);
        run.submit();
    }
    {
        std::atomic<bool> stop = false;
        const EventThreads threads(
            *this, context, [&] { asyncInterruptTransferThread(run, context, stop); }, [&] { stop = true; });
        const Alarm alarm(runTime, stop);
        asyncInterruptTransferTimeoutThread(run, context, eventWaitUs, stop);
    }
    run.transfer.close();

    if (deviceMemory) std::copy_n(deviceMemory.get(), capacity, buffer);
    if (run.failure) std::rethrow_exception(run.failure);
    return run.data;
}

void LibUsbImp::asyncInterruptTransferCallback(libusb_transfer* transfer) {
    auto& run = *static_cast<BufferRun*>(transfer->user_data);
    run.takeChunk(*transfer);
    run.transfer.callbackDone();
}

void LibUsbImp::asyncInterruptTransferThread(BufferRun& run, libusb_context* context,
                                             const std::atomic<bool>& stop) {
    while (run.isRunning() && !stop) handleEvents(context);
}

void LibUsbImp::asyncInterruptTransferTimeoutThread(BufferRun& run, libusb_context* context, double timeoutUs,
                                                    const std::atomic<bool>& stop) {
    while (run.isRunning() && !stop) {
        timeval wait{0, truncated(timeoutUs)};
        handleEventsTimeoutCompleted(context, &wait, nullptr);
    }
}

}  // namespace comm::usb
