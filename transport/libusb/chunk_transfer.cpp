#include "transport/libusb/chunk_transfer.h"

#include <chrono>

#include "platform/timing.h"

namespace comm::usb {
namespace {

using namespace std::chrono_literals;

/// How long a cancelled transfer is awaited when event handling fails.
constexpr auto cancellationLimit = 500ms;
constexpr int cancellationPollUs = 1000;

}  // namespace

ChunkTransfer::ChunkTransfer(LibUsbImp& binding, libusb_context* context)
    : binding_(binding), context_(context) {
    for (const char* name : {"libusb_submit_transfer", "libusb_cancel_transfer", "libusb_free_transfer",
                             "libusb_handle_events", "libusb_handle_events_completed",
                             "libusb_handle_events_timeout_completed", "libusb_interrupt_event_handler"}) {
        binding.resolve(name);
    }
    record_ = binding.allocTransfer(0);
}

ChunkTransfer::~ChunkTransfer() {
    close();
    if (record_) binding_.freeTransfer(record_);
}

int ChunkTransfer::submit() {
    ++outstanding_;
    const int result = binding_.submitTransfer(record_);
    if (result != LIBUSB_SUCCESS) --outstanding_;
    return result;
}

void ChunkTransfer::close() {
    if (closing_.exchange(true)) return;
    const platform::Deadline deadline(cancellationLimit);
    while (outstanding_ > 0) {
        binding_.cancelTransfer(record_);
        timeval poll{0, cancellationPollUs};
        const int result = binding_.handleEventsTimeoutCompleted(context_, &poll, nullptr);
        // While events are handled the transfer will come back, and until then libusb uses its buffer.
        if (result == LIBUSB_SUCCESS || result == LIBUSB_ERROR_INTERRUPTED) continue;
        if (outstanding_ > 0 && deadline.passed()) {
            // Event handling is broken for good. The record is left to libusb, cut off from the run.
            record_->callback = nullptr;
            record_->flags |= LIBUSB_TRANSFER_FREE_TRANSFER;
            record_ = nullptr;
            return;
        }
    }
}

}  // namespace comm::usb
