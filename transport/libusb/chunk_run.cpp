// The threaded transfer that reads a number of equal chunks.

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/timing.h"
#include "transport/libusb/chunk_transfer.h"
#include "transport/libusb/event_threads.h"
#include "transport/libusb/lib_usb_imp.h"

namespace comm::usb {
namespace {

constexpr std::chrono::microseconds eventPause(100);

// libusb takes the completion flag as a plain int.
bool isSet(int& flag) {
    return std::atomic_ref(flag) != 0;
}

void set(int& flag) {
    std::atomic_ref(flag).store(1);
}

/// The error that a synchronous transfer gives for this status.
int errorOf(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
        case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
        case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
        case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
        default: return LIBUSB_ERROR_IO;
    }
}

}  // namespace

/// The state that the threads of one asyncInterruptTransfer share.
struct LibUsbImp::interrupt_transfer_data {
    void takeChunk(libusb_transfer_status status) {
        const std::lock_guard lock(mutex);
        const bool isLast = index + 1 == chunkCount;
        const bool arrived = status == LIBUSB_TRANSFER_COMPLETED;
        // The one buffer serves every submission, so it is emptied before the next.
        if (arrived) {
            std::ranges::copy(transferBuffer, destination.data() + std::size_t{index++} * chunkLength);
        }
        if (isLast) {
            finish(arrived ? LIBUSB_SUCCESS : errorOf(status));
        } else if (!transfer.closing()) {
            submit();
        }
    }

    void submit() {
        if (const int error = transfer.submit()) finish(error);
    }

    void finish(int outcome) {
        result = outcome;
        set(completed);
    }

    LibUsbImp& owner;
    libusb_context* context;
    std::uint32_t chunkLength;
    std::uint32_t chunkCount;
    std::vector<std::uint8_t>& destination;
    std::vector<std::uint8_t> transferBuffer = std::vector<std::uint8_t>(chunkLength);
    std::uint32_t index = 0;
    int completed = 0;
    std::atomic<int> result = LIBUSB_SUCCESS;
    std::mutex mutex;
    ChunkTransfer transfer{owner, context};
};

int LibUsbImp::asyncInterruptTransfer(libusb_device_handle* handle, libusb_context* context,
                                      std::uint8_t endpoint, std::vector<std::uint8_t>& destination,
                                      std::uint32_t chunkLength, std::uint32_t chunkCount,
                                      unsigned timeoutMs) {
    if (chunkCount == 0 || destination.size() < std::uint64_t{chunkCount} * chunkLength) {
        throw std::invalid_argument("interrupt transfer: no chunks, or no room for them");
    }
    interrupt_transfer_data run{*this, context, chunkLength, chunkCount, destination};
    if (!run.transfer.record()) return LIBUSB_ERROR_NO_MEM;
    libusb_fill_interrupt_transfer(run.transfer.record(), handle, endpoint, run.transferBuffer.data(),
                                   static_cast<int>(chunkLength), interruptChunkCallback, &run, timeoutMs);
    run.submit();

    const EventThreads threads(
        *this, context, [&] { eventThread(context, run.completed); }, [&] { set(run.completed); });
    while (!isSet(run.completed)) {
        if (const int error = handleEventsCompleted(context, &run.completed)) return error;
    }
    return run.result;
}

void LibUsbImp::interruptChunkCallback(libusb_transfer* transfer) {
    auto& run = *static_cast<interrupt_transfer_data*>(transfer->user_data);
    run.takeChunk(transfer->status);
    run.transfer.callbackDone();
}

void LibUsbImp::eventThread(libusb_context* context, int& completed) {
    while (!isSet(completed) && handleEventsCompleted(context, &completed) == LIBUSB_SUCCESS) {
        platform::sleepFor(eventPause);
    }
}

}  // namespace comm::usb
