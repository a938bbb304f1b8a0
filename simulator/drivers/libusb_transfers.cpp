// The stand-in for libusb: synchronous and asynchronous transfers, and the handling of their events.
//
// A synchronous read that finds nothing times out at once. Asynchronous ones keep real time, since other
// threads may act meanwhile; they move their bytes when events are handled.

#include <algorithm>
#include <atomic>
#include <utility>

#include "simulator/drivers/libusb_handles.h"

using namespace sim;

namespace {

using Clock = std::chrono::steady_clock;
using Submission = UsbHost::Submission;
using EndpointType = UsbAdapter::EndpointType;

/// How long libusb waits for an event when it is given no time-out.
constexpr timeval defaultEventTimeout{60, 0};

/// Nothing when the endpoint has no bytes to send yet.
std::optional<StreamAdapter::Transfer> tryTransfer(const DriverCall& call, const UsbHost::Handle& open,
                                                   EndpointType type, unsigned char endpoint,
                                                   std::span<std::uint8_t> buffer) {
    // The order of the checks settles which error wins: an unplugged adapter comes before an
    // unclaimed interface or an unknown endpoint, and the adapter is only touched once its plug is
    // known to be alive.
    if (!open.plug.alive()) return {{LIBUSB_ERROR_NO_DEVICE}};
    const bool in = endpoint == UsbAdapter::inEndpoint;
    if (!open.claimed || (!in && endpoint != UsbAdapter::outEndpoint)) return {{LIBUSB_ERROR_NOT_FOUND}};

    UsbAdapter& adapter = open.plug.adapter();
    if (type != (in ? adapter.inType : adapter.outType)) {
        call.reportMisuse("the endpoint's descriptor names another transfer type");
        return {{LIBUSB_ERROR_IO}};
    }
    if (!in) return adapter.write(buffer);

    // The error is taken before the data. An overflow still lets the bytes through, so the result
    // carries both an error and a size; another error returns before `read`, which leaves the
    // waiting bytes where they are.
    const int error = adapter.takeReadError();
    if (error != 0 && error != LIBUSB_ERROR_OVERFLOW) return {{error}};
    const std::size_t size = adapter.read(buffer);
    // Zero bytes without an error mean "not yet", and the caller decides what that is:
    // `transferNow` makes it a time-out, `tryToEnd` leaves the transfer pending. After an
    // overflow, zero bytes still end the transfer.
    if (error == 0 && size == 0) return {};
    return {{error, size}};
}

int transferNow(const char* function, libusb_device_handle* handle, EndpointType type, unsigned char endpoint,
                unsigned char* buffer, int length, int* transferred) {
    // Cleared ahead of the checks, so a call that fails early does not leave an old count with the
    // caller.
    if (transferred != nullptr) *transferred = 0;
    return withHandle(function, handle, [&](const DriverCall& call, UsbHost::Handle& open) -> int {
        // Must come before the cast below, which would turn -1 into an enormous buffer size.
        if (length < 0) return LIBUSB_ERROR_INVALID_PARAM;
        const auto done = tryTransfer(call, open, type, endpoint, {buffer, static_cast<std::size_t>(length)});
        if (!done) return LIBUSB_ERROR_TIMEOUT;
        // Stored whatever the error is, since a read that overflows has bytes to count as well.
        if (transferred != nullptr) *transferred = static_cast<int>(done->size);
        return done->error;
    });
}

// Callbacks see a transfer status, not an error code. Codes without a counterpart, such as
// LIBUSB_ERROR_NOT_FOUND for an unclaimed interface, end up as LIBUSB_TRANSFER_ERROR.
libusb_transfer_status statusOf(int result) {
    switch (result) {
        case LIBUSB_SUCCESS: return LIBUSB_TRANSFER_COMPLETED;
        case LIBUSB_ERROR_TIMEOUT: return LIBUSB_TRANSFER_TIMED_OUT;
        case LIBUSB_ERROR_PIPE: return LIBUSB_TRANSFER_STALL;
        case LIBUSB_ERROR_NO_DEVICE: return LIBUSB_TRANSFER_NO_DEVICE;
        case LIBUSB_ERROR_OVERFLOW: return LIBUSB_TRANSFER_OVERFLOW;
        default: return LIBUSB_TRANSFER_ERROR;
    }
}

// Compares addresses and never looks into the transfer, so it can be asked about one that has been
// freed.
auto findPending(const libusb_transfer* transfer) {
    return std::ranges::find(usbHost().pending, transfer, &Submission::transfer);
}

bool isPending(const libusb_transfer* transfer) {
    return findPending(transfer) != usbHost().pending.end();
}

/// Fills in status and length if the submission can end now.
bool tryToEnd(const DriverCall& call, const Submission& submission) {
    libusb_transfer& transfer = *submission.transfer;
    // Tested before any bytes move: a cancelled read must not swallow data that a later read could
    // still get.
    if (submission.cancelled) {
        transfer.status = LIBUSB_TRANSFER_CANCELLED;
        transfer.actual_length = 0;
        return true;
    }
    auto done =
        tryTransfer(call, usbHost().handles.at(idOf(transfer.dev_handle)), EndpointType{transfer.type},
                    transfer.endpoint, {transfer.buffer, static_cast<std::size_t>(transfer.length)});
    // The deadline counts only when the attempt above found nothing, so bytes that are there at
    // the last moment complete the transfer. Without a deadline it stays pending until data, an
    // error or a cancellation ends it.
    if (!done && submission.deadline && Clock::now() >= *submission.deadline) done = {{LIBUSB_ERROR_TIMEOUT}};
    if (!done) return false;
    transfer.status = statusOf(done->error);
    transfer.actual_length = static_cast<int>(done->size);
    return true;
}

/// Ends the oldest submission that can end, and calls it back. As in libusb, one callback runs at a time.
bool handleOneEvent(const DriverCall& call) {
    UsbHost& host = usbHost();
    // The predicate does the work: `tryToEnd` moves bytes and fills in the transfer. The search
    // stops at the first one that ends, so of two reads waiting on one endpoint the older gets the
    // bytes and the younger is not tried.
    const auto ended =
        std::ranges::find_if(host.pending, [&](const auto& one) { return tryToEnd(call, one); });
    if (ended == host.pending.end()) return false;

    // The pointer is copied because erasing invalidates `ended`. The erasure comes before the
    // callback so that the callback can submit the same transfer again, which would otherwise get
    // LIBUSB_ERROR_BUSY.
    libusb_transfer* transfer = ended->transfer;
    host.pending.erase(ended);
    // Set around the unlocked stretch, in which other threads can enter `handleEvents`; they see
    // the flag and wait instead of starting a second callback. The transfer is not read after its
    // callback, which may therefore free it.
    host.inCallback = true;
    if (transfer->callback != nullptr) {
        const WorldUnlock unlock;
        transfer->callback(transfer);
    }
    host.inCallback = false;
    return true;
}

Clock::time_point deadlineAfter(const timeval* timeout) {
    if (timeout == nullptr) timeout = &defaultEventTimeout;
    // A time-out of {1, 500000} gives a deadline 1.5 seconds from now.
    return Clock::now() + std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
}

int handleEvents(const char* function, libusb_context* context, const timeval* timeout, int* completed) {
    const DriverCall call{function};
    if (call.failure()) return *call.failure();
    if (!checkContext(call, context)) return LIBUSB_ERROR_INVALID_PARAM;

    UsbHost& host = usbHost();
    const auto deadline = deadlineAfter(timeout);
    // One call handles at most one event. It also ends when another thread has counted an event
    // since `seen` was taken, when `completed` is set, after an interruption or at the deadline,
    // and all of these return success.
    for (const auto seen = host.events; host.events == seen; call.pause()) {
        if (!host.inCallback) {
            // Read atomically because a callback on another thread may be what sets it. Looking
            // before handling keeps the call from waiting for something that has already happened.
            if (completed != nullptr && std::atomic_ref(*completed) != 0) break;
            // When an event was handled, the exchange is skipped and a pending interruption is
            // kept for the next call. Otherwise the exchange clears it, so that one interruption
            // ends one call.
            if (handleOneEvent(call) || std::exchange(host.interrupted, false)) {
                ++host.events;
                break;
            }
        }
        // Comes after the attempt, so a time-out of zero still handles an event that is ready.
        if (Clock::now() >= deadline) break;
    }
    return LIBUSB_SUCCESS;
}

// The flag is read anew after each pause, as other threads change it meanwhile. It records no
// owner: a thread that takes the same lock twice waits for someone else to release it.
void acquire(const DriverCall& call, bool& locked) {
    while (locked) call.pause();
    locked = true;
}

/// Zeroed memory that stays the stand-in's until it is given back.
std::uint8_t* lend(std::map<const void*, Bytes>& owners, std::size_t size) {
    // At least one byte, because the data pointer of an empty buffer may be null, which callers
    // would take for a failed allocation.
    Bytes memory(std::max<std::size_t>(size, 1));
    std::uint8_t* address = memory.data();
    // Moving hands over the buffer itself, so `address` stays good both as the key and as the
    // pointer given to the caller.
    owners.emplace(address, std::move(memory));
    return address;
}

}  // namespace

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* buffer, int length, int* transferred,
                                     unsigned /*timeout*/) {
    return transferNow(__func__, handle, EndpointType::bulk, endpoint, buffer, length, transferred);
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                          unsigned char* buffer, int length, int* transferred,
                                          unsigned /*timeout*/) {
    return transferNow(__func__, handle, EndpointType::interrupt, endpoint, buffer, length, transferred);
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    const DriverCall call{__func__};
    // The memory lent has room for the bare structure and no packet descriptors, hence the null
    // for a request with isochronous packets.
    if (call.failure() || isoPackets != 0) return nullptr;
    return reinterpret_cast<libusb_transfer*>(lend(usbHost().transfers, sizeof(libusb_transfer)));
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
    const DriverCall call{__func__};
    // A pending entry is removed as well as reported, or the next event handling would write into
    // memory that is given back below.
    if (isPending(transfer)) {
        call.reportMisuse("the transfer is still pending");
        usbHost().pending.erase(findPending(transfer));
    }
    giveBack(call, usbHost().transfers, transfer);
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
    return withHandle(__func__, transfer->dev_handle, [&](const DriverCall&, UsbHost::Handle&) {
        // Keeps each transfer in the list at most once, which `findPending` relies on when it
        // returns the first match.
        if (isPending(transfer)) return LIBUSB_ERROR_BUSY;
        Submission submission{transfer};
        // A time-out of zero leaves the deadline empty, which means waiting without limit.
        if (transfer->timeout != 0) {
            submission.deadline = Clock::now() + std::chrono::milliseconds(transfer->timeout);
        }
        // No bytes move yet. Appending keeps the list in order of age, the order in which
        // `handleOneEvent` tries it.
        usbHost().pending.push_back(submission);
        return LIBUSB_SUCCESS;
    });
}

int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
    const DriverCall call{__func__};
    if (call.failure()) return *call.failure();
    if (!usbHost().transfers.contains(transfer)) call.reportMisuse("the transfer has been freed");
    if (!isPending(transfer)) return LIBUSB_ERROR_NOT_FOUND;
    // This only marks the submission. The transfer stays pending until event handling ends it as
    // cancelled and calls it back, so it must not be freed before that. A second cancellation
    // finds the mark and gets LIBUSB_ERROR_NOT_FOUND.
    return std::exchange(findPending(transfer)->cancelled, true) ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_SUCCESS;
}

unsigned char* LIBUSB_CALL libusb_dev_mem_alloc(libusb_device_handle* handle, size_t length) {
    const DriverCall call{__func__};
    if (findHandle(call, handle) == nullptr || call.failure()) return nullptr;
    return lend(usbHost().deviceMemory, length);
}

int LIBUSB_CALL libusb_dev_mem_free(libusb_device_handle* handle, unsigned char* buffer, size_t /*length*/) {
    const DriverCall call{__func__};
    // The buffer is taken back first, even if the handle turns out to be closed; the handle
    // decides only the return value.
    giveBack(call, usbHost().deviceMemory, buffer);
    return findHandle(call, handle) != nullptr ? LIBUSB_SUCCESS : LIBUSB_ERROR_NO_DEVICE;
}

int LIBUSB_CALL libusb_handle_events(libusb_context* context) {
    return handleEvents(__func__, context, nullptr, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed) {
    return handleEvents(__func__, context, nullptr, completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context, timeval* timeout) {
    return handleEvents(__func__, context, timeout, nullptr);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, timeval* timeout,
                                                       int* completed) {
    return handleEvents(__func__, context, timeout, completed);
}

int LIBUSB_CALL libusb_handle_events_locked(libusb_context* context, timeval* timeout) {
    return handleEvents(__func__, context, timeout, nullptr);
}

void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    // The flag stays up until event handling consumes it, so an interruption that comes before the
    // wait begins still ends it.
    usbHost().interrupted = true;
}

int LIBUSB_CALL libusb_try_lock_events(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    // The old value tells the outcome: 0 when the lock was free and is now taken, 1 when it was
    // held already.
    return std::exchange(usbHost().eventsLocked, true) ? 1 : 0;
}

void LIBUSB_CALL libusb_lock_events(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    acquire(call, usbHost().eventsLocked);
}

void LIBUSB_CALL libusb_unlock_events(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    usbHost().eventsLocked = false;
    // Counted like an event to release the threads in `libusb_wait_for_event`, which can then try
    // to take over the event handling.
    ++usbHost().events;
}

int LIBUSB_CALL libusb_event_handling_ok(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    return 1;
}

int LIBUSB_CALL libusb_event_handler_active(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    return usbHost().eventsLocked || usbHost().inCallback ? 1 : 0;
}

void LIBUSB_CALL libusb_lock_event_waiters(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    acquire(call, usbHost().eventWaitersLocked);
}

void LIBUSB_CALL libusb_unlock_event_waiters(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    usbHost().eventWaitersLocked = false;
}

int LIBUSB_CALL libusb_wait_for_event(libusb_context* /*context*/, timeval* timeout) {
    const DriverCall call{__func__};
    UsbHost& host = usbHost();
    // Noted before the waiters' lock is released, so an event that arrives right after the release
    // is not missed. The caller should hold that lock on entry and has it again on return.
    const auto seen = host.events;
    const auto deadline = deadlineAfter(timeout);
    host.eventWaitersLocked = false;
    while (host.events == seen && Clock::now() < deadline) call.pause();
    acquire(call, host.eventWaitersLocked);
    // Compared once the lock is back, so an event that came while waiting for it also counts: 0
    // for an event, 1 for a time-out.
    return host.events == seen ? 1 : 0;
}

// Time-outs are looked after inside the event handling, so the caller never has one to watch.
int LIBUSB_CALL libusb_pollfds_handle_timeouts(libusb_context* /*context*/) {
    const DriverCall call{__func__};
    return 1;
}

int LIBUSB_CALL libusb_get_next_timeout(libusb_context* /*context*/, timeval* /*timeout*/) {
    const DriverCall call{__func__};
    return 0;
}
