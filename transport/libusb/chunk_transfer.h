#pragma once

#include <atomic>
#include <cstdint>

#include "transport/libusb/lib_usb_imp.h"

namespace comm::usb {

/// Owns one transfer record that is submitted again and again, and never frees it while libusb holds it.
class ChunkTransfer {
public:
    /// Also looks up every function that a threaded transfer calls, so that none can fail on a worker thread.
    ChunkTransfer(LibUsbImp& binding, libusb_context* context);
    ~ChunkTransfer();
    ChunkTransfer(const ChunkTransfer&) = delete;
    ChunkTransfer& operator=(const ChunkTransfer&) = delete;

    /// Null when libusb gave no record.
    libusb_transfer* record() const { return record_; }

    /// Returns libusb's result.
    int submit();

    /// The completion callback's last step: from here on its run may be gone.
    void callbackDone() { --outstanding_; }

    /// True once `close` has begun: the callback must not submit again.
    bool closing() const { return closing_; }

    /// Cancels a pending submission and handles events until its callback has run.
    void close();

private:
    LibUsbImp& binding_;
    libusb_context* context_;
    libusb_transfer* record_ = nullptr;
    std::atomic<int> outstanding_ = 0;  ///< Submissions whose callback has not finished.
    std::atomic<bool> closing_ = false;
};

}  // namespace comm::usb
