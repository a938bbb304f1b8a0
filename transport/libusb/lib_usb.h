#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "transport/libusb/lib_usb_imp.h"

namespace comm::usb {

/// A loaded libusb with one context of its own.
class LibUsb {
public:
    /// Fails with a dynamic_library class, or std::runtime_error when libusb gives no context.
    LibUsb();
    ~LibUsb();
    LibUsb(const LibUsb&) = delete;
    LibUsb& operator=(const LibUsb&) = delete;

    const libusb_version* getVersion() { return impl_->getVersion(); }
    const char* strerror(int code) { return impl_->strerror(code); }
    std::ptrdiff_t getDeviceList(libusb_device*** list) { return impl_->getDeviceList(ctx_, list); }
    void freeDeviceList(libusb_device** list, int unreference) { impl_->freeDeviceList(list, unreference); }
    int getDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
        return impl_->getDeviceDescriptor(device, descriptor);
    }
    int getConfigDescriptor(libusb_device* device, std::uint8_t index,
                            libusb_config_descriptor** descriptor) {
        return impl_->getConfigDescriptor(device, index, descriptor);
    }
    void freeConfigDescriptor(libusb_config_descriptor* descriptor) {
        impl_->freeConfigDescriptor(descriptor);
    }
    std::uint8_t getBusNumber(libusb_device* device) { return impl_->getBusNumber(device); }
    int getPortNumbers(libusb_device* device, std::uint8_t* numbers, int length) {
        return impl_->getPortNumbers(device, numbers, length);
    }
    std::uint8_t getDeviceAddress(libusb_device* device) { return impl_->getDeviceAddress(device); }
    int getDeviceSpeed(libusb_device* device) { return impl_->getDeviceSpeed(device); }
    int open(libusb_device* device, libusb_device_handle** handle) { return impl_->open(device, handle); }
    void close(libusb_device_handle* handle) { impl_->close(handle); }
    libusb_device* getDevice(libusb_device_handle* handle) { return impl_->getDevice(handle); }
    int claimInterface(libusb_device_handle* handle, int number) {
        return impl_->claimInterface(handle, number);
    }
    int releaseInterface(libusb_device_handle* handle, int number) {
        return impl_->releaseInterface(handle, number);
    }
    libusb_device_handle* openDeviceWithVidPid(std::uint16_t vendorId, std::uint16_t productId) {
        return impl_->openDeviceWithVidPid(ctx_, vendorId, productId);
    }
    int setInterfaceAltSetting(libusb_device_handle* handle, int number, int setting) {
        return impl_->setInterfaceAltSetting(handle, number, setting);
    }
    int resetDevice(libusb_device_handle* handle) { return impl_->resetDevice(handle); }
    int setAutoDetachKernelDriver(libusb_device_handle* handle, int enable) {
        return impl_->setAutoDetachKernelDriver(handle, enable);
    }
    int controlTransfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                        std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                        unsigned timeoutMs) {
        return impl_->controlTransfer(handle, requestType, request, value, index, data, length, timeoutMs);
    }
    int bulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                     int* transferred, unsigned timeoutMs) {
        return impl_->bulkTransfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int interruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                          int* transferred, unsigned timeoutMs) {
        return impl_->interruptTransfer(handle, endpoint, data, length, transferred, timeoutMs);
    }
    int getStringDescriptorAscii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* text,
                                 int length) {
        return impl_->getStringDescriptorAscii(handle, index, text, length);
    }

    /// See LibUsbImp::startAsyncInterruptTransfer; returns the number of bytes received.
    std::uint32_t startAsyncInterruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint,
                                              std::uint8_t* buffer, std::uint32_t capacity,
                                              std::uint32_t chunkLength, double timeout,
                                              const std::function<void()>& callback) {
        return impl_
            ->startAsyncInterruptTransfer(ctx_, handle, endpoint, buffer, capacity, chunkLength, timeout,
                                          callback)
            .received;
    }

    /// See LibUsbImp::asyncInterruptTransfer.
    int asyncInterruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint,
                               std::vector<std::uint8_t>& destination, std::uint32_t chunkLength,
                               std::uint32_t chunkCount, unsigned timeoutMs) {
        return impl_->asyncInterruptTransfer(handle, ctx_, endpoint, destination, chunkLength, chunkCount,
                                             timeoutMs);
    }

private:
    std::shared_ptr<LibUsbImp> impl_;
    libusb_context* ctx_ = nullptr;
};

}  // namespace comm::usb
