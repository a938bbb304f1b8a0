#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transport/libusb/lib_usb.h"

namespace biss::master::controller {

/// Owns an open USB device and, once claimed, its only interface.
class AdapterDevice {
public:
    struct TransferTypes {
        std::uint8_t in;
        std::uint8_t out;
    };

    AdapterDevice(comm::usb::LibUsb& libUsb, libusb_device_handle* handle)
        : libUsb_(libUsb), handle_(handle) {}
    ~AdapterDevice();
    AdapterDevice(const AdapterDevice&) = delete;
    AdapterDevice& operator=(const AdapterDevice&) = delete;

    libusb_device_handle* handle() const { return handle_; }

    // Failures are usb::exception classes.
    libusb_device_descriptor descriptor() const;
    /// Also checks that the device has the interface, setting and endpoints of an adapter.
    TransferTypes transferTypes() const;
    void claim();
    void selectDataSetting();

    /// A string descriptor, if it can be read.
    std::optional<std::string> text(std::uint8_t index, int bufferSize) const;

private:
    void check(int result, const std::string& step) const;

    comm::usb::LibUsb& libUsb_;
    libusb_device_handle* handle_;
    bool claimed_ = false;
};

}  // namespace biss::master::controller
