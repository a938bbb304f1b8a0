#pragma once

#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/shared_library.h"
#include "src/usb/usb_kit.h"

// What the USB kit holds of libusb. Only the kit's own sources include this.
namespace legacy {

/// A function of a library that may be missing; calling it then gives an error code, or null.
template <typename Pointer>
class LibUsbFunction {
public:
    LibUsbFunction(const platform::SharedLibrary& library, const char* name)
        : function_(library.function<Pointer>(name)) {}

    template <typename... Arguments>
    auto operator()(Arguments... arguments) const {
        using Returned = decltype(function_(arguments...));
        if (function_ != nullptr) return function_(arguments...);
        if constexpr (std::is_integral_v<Returned>) {
            return static_cast<Returned>(LIBUSB_ERROR_NOT_SUPPORTED);
        } else {
            return Returned();
        }
    }

private:
    Pointer function_;
};

platform::SharedLibrary loadLibUsb();

/// The loaded library and the functions that the kit calls.
struct LibUsbFunctions {
    platform::SharedLibrary library = loadLibUsb();

// NOLINTBEGIN(bugprone-macro-parentheses): the argument is the name of a member.
#define LEGACY_LIBUSB_FUNCTION(name)                \
    LibUsbFunction<decltype(&libusb_##name)> name { \
        library, "libusb_" #name                    \
    }
    // NOLINTEND(bugprone-macro-parentheses)
    LEGACY_LIBUSB_FUNCTION(init);
    LEGACY_LIBUSB_FUNCTION(exit);
    LEGACY_LIBUSB_FUNCTION(get_version);
    LEGACY_LIBUSB_FUNCTION(get_device_list);
    LEGACY_LIBUSB_FUNCTION(free_device_list);
    LEGACY_LIBUSB_FUNCTION(get_device_descriptor);
    LEGACY_LIBUSB_FUNCTION(get_config_descriptor);
    LEGACY_LIBUSB_FUNCTION(free_config_descriptor);
    LEGACY_LIBUSB_FUNCTION(get_string_descriptor_ascii);
    LEGACY_LIBUSB_FUNCTION(get_device_speed);
    LEGACY_LIBUSB_FUNCTION(open);
    LEGACY_LIBUSB_FUNCTION(close);
    LEGACY_LIBUSB_FUNCTION(set_auto_detach_kernel_driver);
    LEGACY_LIBUSB_FUNCTION(claim_interface);
    LEGACY_LIBUSB_FUNCTION(release_interface);
    LEGACY_LIBUSB_FUNCTION(set_interface_alt_setting);
    LEGACY_LIBUSB_FUNCTION(control_transfer);
    LEGACY_LIBUSB_FUNCTION(bulk_transfer);
    LEGACY_LIBUSB_FUNCTION(interrupt_transfer);
    LEGACY_LIBUSB_FUNCTION(alloc_transfer);
    LEGACY_LIBUSB_FUNCTION(free_transfer);
    LEGACY_LIBUSB_FUNCTION(submit_transfer);
    LEGACY_LIBUSB_FUNCTION(cancel_transfer);
    LEGACY_LIBUSB_FUNCTION(handle_events_timeout_completed);
#undef LEGACY_LIBUSB_FUNCTION
};

/// A libusb context and the adapters of one product id that it found.
struct UsbSearch {
    explicit UsbSearch(std::uint16_t productId);
    UsbSearch(const UsbSearch&) = delete;
    UsbSearch& operator=(const UsbSearch&) = delete;
    ~UsbSearch();

    LibUsbFunctions libusb;
    bool initialised = false;
    libusb_context* context = nullptr;
    libusb_device** allDevices = nullptr;
    std::vector<libusb_device*> adapters;
};

/// An opened adapter and, while it is configured, its claimed interface.
struct UsbConnection {
    UsbConnection(std::shared_ptr<UsbSearch> foundBy, libusb_device* adapter);
    UsbConnection(const UsbConnection&) = delete;
    UsbConnection& operator=(const UsbConnection&) = delete;
    ~UsbConnection();

    const LibUsbFunctions& libusb() const { return search->libusb; }
    UsbStatus configure(const UsbConfiguration& configuration);
    UsbStatus unconfigure();

    std::shared_ptr<UsbSearch> search;
    libusb_device* device;
    libusb_device_handle* handle = nullptr;  ///< Null when the adapter could not be opened.
    std::optional<int> claimedInterface;
    std::size_t maxTransferSize = 0;            ///< 0 while the adapter is not configured.
    std::map<std::uint8_t, int> transferTypes;  ///< By endpoint address.
};

inline UsbStatus usbStatusOf(int libUsbResult) {
    if (libUsbResult >= 0) return UsbStatus::ok;
    return libUsbResult == LIBUSB_ERROR_TIMEOUT ? UsbStatus::timeout : UsbStatus::failed;
}

}  // namespace legacy
