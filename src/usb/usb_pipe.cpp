#include <algorithm>
#include <utility>

#include "platform/timing.h"
#include "src/usb/usb_connection.h"
#include "src/usb/usb_kit.h"

namespace legacy {
namespace {

using namespace std::chrono_literals;

constexpr auto cancellationLimit = 1000ms;
constexpr int eventWaitMicroseconds = 1000;

}  // namespace

/// A libusb transfer that reads into a buffer of its own, so that it never writes to the caller's late.
struct UsbPendingRead::Transfer {
    Transfer(std::shared_ptr<UsbConnection> device, std::span<std::uint8_t> target)
        : connection(std::move(device)),
          destination(target),
          received(target.size()),
          record(connection->libusb().alloc_transfer(0), connection->libusb().free_transfer) {}

    static void LIBUSB_CALL complete(libusb_transfer* record) {
        static_cast<Transfer*>(record->user_data)->completed = 1;
    }

    bool awaitCompletion(std::chrono::milliseconds limit) {
        const platform::Deadline deadline{limit};
        do {
            timeval wait{0, eventWaitMicroseconds};
            if (completed != 0) break;
            connection->libusb().handle_events_timeout_completed(connection->search->context, &wait,
                                                                 &completed);
        } while (!deadline.passed());
        return completed != 0;
    }

    std::shared_ptr<UsbConnection> connection;
    std::span<std::uint8_t> destination;
    std::vector<std::uint8_t> received;
    std::unique_ptr<libusb_transfer, decltype(LibUsbFunctions::free_transfer)> record;
    int completed = 0;
};

void UsbPendingRead::Cancel::operator()(Transfer* transfer) const {
    if (transfer->completed == 0) transfer->connection->libusb().cancel_transfer(transfer->record.get());

    // What libusb does not give back must not be freed.
    if (transfer->awaitCompletion(cancellationLimit)) std::default_delete<Transfer>{}(transfer);
}

UsbStatus UsbPendingRead::wait(std::size_t& size, std::chrono::milliseconds timeout) {
    size = 0;
    const auto transfer = std::move(transfer_);
    if (!transfer) return UsbStatus::failed;
    if (!transfer->awaitCompletion(timeout)) return UsbStatus::timeout;

    const libusb_transfer& record = *transfer->record;
    if (record.status == LIBUSB_TRANSFER_TIMED_OUT) return UsbStatus::timeout;
    if (record.status != LIBUSB_TRANSFER_COMPLETED) return UsbStatus::failed;
    size = std::min(static_cast<std::size_t>(record.actual_length), transfer->received.size());
    std::copy_n(transfer->received.begin(), size, transfer->destination.begin());
    return UsbStatus::ok;
}

UsbStatus UsbPipe::bind(const UsbDevice& device, std::uint8_t endpoint) {
    close();
    if (!device.connection_) return UsbStatus::noSuchDevice;
    const auto& types = device.connection_->transferTypes;
    const auto type = types.find(endpoint);
    if (type == types.end()) return UsbStatus::failed;

    interruptEndpoint_ = type->second == LIBUSB_TRANSFER_TYPE_INTERRUPT;
    if (!interruptEndpoint_ && type->second != LIBUSB_TRANSFER_TYPE_BULK) return UsbStatus::failed;
    connection_ = device.connection_;
    endpoint_ = endpoint;
    return UsbStatus::ok;
}

UsbStatus UsbPipe::setupStatistics(std::chrono::milliseconds averagingInterval) {
    if (!connection_) return UsbStatus::noSuchDevice;
    statistics_ = {averagingInterval, 0};
    return UsbStatus::ok;
}

UsbStatus UsbPipe::read(std::span<std::uint8_t> buffer, std::size_t& size,
                        std::chrono::milliseconds timeout) {
    size = 0;
    if (const auto status = admit(buffer.size()); status != UsbStatus::ok) return status;
    return transfer(buffer.data(), buffer.size(), size, timeout);
}

UsbStatus UsbPipe::write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    if (const auto status = admit(bytes.size()); status != UsbStatus::ok) return status;

    // libusb has one function for both directions; it does not write to what it sends.
    std::size_t size = 0;
    const auto status = transfer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), size, timeout);
    return status == UsbStatus::ok && size != bytes.size() ? UsbStatus::failed : status;
}

UsbStatus UsbPipe::submitRead(std::span<std::uint8_t> buffer, UsbPendingRead& pending) {
    pending = {};
    if (const auto status = admit(buffer.size()); status != UsbStatus::ok) return status;
    auto read = std::make_unique<UsbPendingRead::Transfer>(connection_, buffer);
    if (!read->record) return UsbStatus::failed;

    // The time limit starts with the wait, not here.
    constexpr unsigned noTimeout = 0;
    const auto fill = interruptEndpoint_ ? libusb_fill_interrupt_transfer : libusb_fill_bulk_transfer;
    fill(read->record.get(), connection_->handle, endpoint_, read->received.data(),
         static_cast<int>(buffer.size()), &UsbPendingRead::Transfer::complete, read.get(), noTimeout);
    const auto status = usbStatusOf(connection_->libusb().submit_transfer(read->record.get()));
    if (status == UsbStatus::ok) pending.transfer_.reset(read.release());
    return status;
}

UsbStatus UsbPipe::admit(std::size_t size) const {
    if (!connection_) return UsbStatus::noSuchDevice;
    return size <= connection_->maxTransferSize ? UsbStatus::ok : UsbStatus::failed;
}

UsbStatus UsbPipe::transfer(std::uint8_t* data, std::size_t capacity, std::size_t& size,
                            std::chrono::milliseconds timeout) {
    const auto& libusb = connection_->libusb();
    const auto& run = interruptEndpoint_ ? libusb.interrupt_transfer : libusb.bulk_transfer;
    int transferred = 0;
    const int result = run(connection_->handle, endpoint_, data, static_cast<int>(capacity), &transferred,
                           static_cast<unsigned>(timeout.count()));
    size = std::min(static_cast<std::size_t>(std::max(transferred, 0)), capacity);
    statistics_.bytesTransferred += size;
    return usbStatusOf(result);
}

}  // namespace legacy
