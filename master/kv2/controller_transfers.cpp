// The bytes on the adapter's two endpoints.

#include <algorithm>
#include <chrono>

#include "master/kv2/adapter_device.h"
#include "master/kv2/kv2u_usb_controller.h"
#include "platform/timing.h"
#include "protocol/exceptions.h"

namespace biss::master::controller {
namespace {

using namespace kv2u_usb_controller;
using namespace std::chrono_literals;
using usb::exception::CommunicationFailed;

// The top bit of a USB endpoint address gives the direction: clear for OUT, set for IN.
constexpr std::uint8_t outEndpoint = 0x02;
constexpr std::uint8_t inEndpoint = 0x81;
constexpr std::size_t outCapacity = 196;

constexpr unsigned flushTimeoutMs = 10;
constexpr std::size_t drainBufferSize = 65536;
constexpr unsigned drainTimeoutMs = 1;
/// How long input is discarded when the adapter does not fall silent.
constexpr auto discardLimit = 500ms;
constexpr auto resetTime = 100ms;

[[noreturn]] void throwWriteTimeout() {
    throw usb::exception::Timeout("libusb bulk transfer (OUT endpoint) timeout");
}

}  // namespace

bool Kv2uUsbController::inIsInterrupt() const {
    return inTransferType_ == LIBUSB_TRANSFER_TYPE_INTERRUPT;
}

bool Kv2uUsbController::inIsBulk() const {
    return inTransferType_ == LIBUSB_TRANSFER_TYPE_BULK;
}

bool Kv2uUsbController::outIsInterrupt() const {
    return outTransferType_ == LIBUSB_TRANSFER_TYPE_INTERRUPT;
}

bool Kv2uUsbController::outIsBulk() const {
    return outTransferType_ == LIBUSB_TRANSFER_TYPE_BULK;
}

// Returns the libusb code instead of throwing, so that writeToAdapter can answer a timeout with a
// reconnect. Endpoints that are neither bulk nor interrupt give LIBUSB_ERROR_IO without a
// transfer.
int Kv2uUsbController::transferOut(ByteView bytes, int& transferred, unsigned timeoutMs) {
    if (!outIsBulk() && !outIsInterrupt()) return LIBUSB_ERROR_IO;
    // libusb has one signature for both directions; it only reads these bytes.
    const std::span data(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return transfer(outIsBulk(), outEndpoint, data, transferred, timeoutMs);
}

int Kv2uUsbController::transferIn(std::span<std::uint8_t> buffer, int& transferred, unsigned timeoutMs) {
    if (!inIsBulk() && !inIsInterrupt()) return LIBUSB_ERROR_IO;
    return transfer(inIsBulk(), inEndpoint, buffer, transferred, timeoutMs);
}

int Kv2uUsbController::transfer(bool isBulk, std::uint8_t endpoint, std::span<std::uint8_t> data,
                                int& transferred, unsigned timeoutMs) {
    // `device_` is empty after a failed reopen. The code is the one for an unplugged adapter, so a
    // write ends in DeviceDisconnected.
    if (!device_) return LIBUSB_ERROR_NO_DEVICE;
    using comm::usb::LibUsb;
    const auto operation = isBulk ? &LibUsb::bulkTransfer : &LibUsb::interruptTransfer;
    // libusb takes the length as an int, so callers must keep the data within that range, as
    // readFrameRun does with its size check.
    return (*libUsb_.*operation)(device_->handle(), endpoint, data.data(), static_cast<int>(data.size()),
                                 &transferred, timeoutMs);
}

// Sends the package in a single transfer and refuses one that is over the capacity. After a
// timeout the adapter is reopened and the package is sent once more; if the reopening fails, its
// own exception goes to the caller.
void Kv2uUsbController::writeToAdapter(ByteView package, unsigned timeoutMs) {
    if (package.size() > outCapacity) {
        throw CommunicationFailed("writeToAdapter error: data size bigger then endpoint (OUT) capacity");
    }
    int transferred = 0;
    int result = transferOut(package, transferred, timeoutMs);
    if (result == LIBUSB_ERROR_TIMEOUT) {
        reconnectAfterTimeout();
        result = transferOut(package, transferred, timeoutMs);
        // After the reconnect, a failure of whatever kind is reported as a timeout, the fault that
        // started it.
        if (result != LIBUSB_SUCCESS) throwWriteTimeout();
    }
    checkWriteResult(result, transferred, package.size());
}

// A timeout and a lost device have exceptions of their own, so callers can tell them apart. A
// transfer that succeeds but is too short fails as well, since the remaining bytes are not sent
// later.
void Kv2uUsbController::checkWriteResult(int result, int transferred, std::size_t size) const {
    if (result == LIBUSB_ERROR_TIMEOUT) throwWriteTimeout();
    if (result == LIBUSB_ERROR_NO_DEVICE) throw usb::exception::DeviceDisconnected("Device disconnected");
    if (result != LIBUSB_SUCCESS) {
        throw CommunicationFailed(std::string("libusb bulk transfer (OUT endpoint) error: ") +
                                  libUsb_->strerror(result));
    }
    if (transferred < static_cast<int>(size)) {
        throw CommunicationFailed("Can't write the full data length to device");
    }
}

void Kv2uUsbController::checkTransferResult(int result) const {
    // An overflow is no failure here: readFromAdapter and drainInput take it as a sign of more
    // input and read again.
    if (result == LIBUSB_SUCCESS || result == LIBUSB_ERROR_OVERFLOW) return;
    if (result == LIBUSB_ERROR_TIMEOUT) throw usb::exception::Timeout("libusb transfer timeout");
    throw CommunicationFailed(std::string("libusb transfer error: ") + libUsb_->strerror(result));
}

// The sign is checked before the cast, which would turn a negative number into a huge size. The
// result never exceeds the buffer, so callers can use it directly as a length.
std::size_t Kv2uUsbController::receivedSize(int result, int transferred, std::size_t bufferSize) const {
    checkTransferResult(result);
    if (transferred < 0) {
        throw CommunicationFailed("libusb transfer (IN endpoint) unexpected transferred size (is " +
                                  std::to_string(transferred) + ")");
    }
    return std::min(static_cast<std::size_t>(transferred), bufferSize);
}

// Appends to the bytes left from earlier reads, uses up the complete packages and moves the rest
// to the front, so that a package split over two reads is completed by the second. With 10 bytes
// left over, 54 new ones and 60 used up, 4 stay for the next call. Returns the number used up.
std::size_t Kv2uUsbController::readFromAdapter(unsigned timeoutMs, std::size_t byteLimit) {
    const platform::Deadline deadline{std::chrono::milliseconds(timeoutMs)};
    std::size_t scanned = 0;
    int result = LIBUSB_SUCCESS;
    do {
        const auto room =
            std::span(inputBuffer_).subspan(inputFill_, std::min(inputBufferSize - inputFill_, byteLimit));
        int transferred = 0;
        result = transferIn(room, transferred, timeoutMs);
        // If this throws, `inputFill_` is unchanged and the bytes left from before are kept.
        inputFill_ += receivedSize(result, transferred, room.size());

        const std::size_t taken = scanPackages(ByteView(inputBuffer_).first(inputFill_));
        // Needs the old `inputFill_` as its end, so the fill is reduced only afterwards.
        std::shift_left(inputBuffer_.data(), inputBuffer_.data() + inputFill_,
                        static_cast<std::ptrdiff_t>(taken));
        inputFill_ -= taken;
        scanned += taken;
    } while (result == LIBUSB_ERROR_OVERFLOW && !deadline.passed());
    return scanned;
}

// LIBUSB_ERROR_TIMEOUT is the normal result and means that the adapter was silent for 10 ms.
// LIBUSB_SUCCESS means that input was still coming when the 500 ms were over. Bytes already in
// `inputBuffer_` are not touched.
int Kv2uUsbController::flushAdapterInput() {
    const platform::Deadline deadline(discardLimit);
    std::array<std::uint8_t, usbPacketSize> discarded{};
    int transferred = 0;
    int result = LIBUSB_SUCCESS;
    while (result == LIBUSB_SUCCESS && !deadline.passed()) {
        result = transferIn(discarded, transferred, flushTimeoutMs);
    }
    return result;
}

// Unlike flushAdapterInput, this offers the input to the package handlers and throws on errors
// other than a timeout. It works on its own buffer and leaves `inputBuffer_` alone; a package cut
// off at the end of a transfer is dropped.
void Kv2uUsbController::drainInput() {
    const platform::Deadline deadline(discardLimit);
    Bytes buffer(drainBufferSize);
    int result = LIBUSB_SUCCESS;
    do {
        int transferred = 0;
        result = transferIn(buffer, transferred, drainTimeoutMs);
        if (result == LIBUSB_ERROR_TIMEOUT) return;
        scanPackages(ByteView(buffer).first(receivedSize(result, transferred, buffer.size())));
    } while (result == LIBUSB_ERROR_OVERFLOW && !deadline.passed());
}

// Replies carry no number. One that comes late answers the next request of its shape, and if that went on,
// every position would be the one before.
bool Kv2uUsbController::dropSurplusReplies() {
    // As long as no exchange has failed, this returns at once and costs no waiting time.
    if (exchangesInDoubt_ == 0) return false;
    // A failure sets the count to 2, so the next two packages that succeed are checked, each with
    // a read of its own.
    --exchangesInDoubt_;
    std::array<std::uint8_t, usbPacketSize> surplus{};
    int transferred = 0;
    const int result = transferIn(surplus, transferred, flushTimeoutMs);
    // Silence means that no reply was owed, so the one already taken stands.
    if (result == LIBUSB_ERROR_TIMEOUT) return false;
    checkTransferResult(result);
    flushAdapterInput();
    // The rest of a package begun in this buffer may just have been discarded, and its start would
    // hold up the replies behind it.
    inputFill_ = 0;
    return true;
}

// Waits 100 ms between the two control words, then discards what the adapter has sent. The result
// is that of the flush, so a timeout code is the usual one.
int Kv2uUsbController::resetAdapter() {
    writeToAdapter(controlWord(header_, ControlWord::beginReset), exchangeTimeoutMs);
    platform::sleepFor(resetTime);
    writeToAdapter(controlWord(header_, ControlWord::endReset), exchangeTimeoutMs);
    return flushAdapterInput();
}

}  // namespace biss::master::controller
