#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The calling convention of the D2XX and port driver functions.
#ifdef _WIN32
#define PLATFORM_DRIVER_CALL __stdcall
#else
#define PLATFORM_DRIVER_CALL
#endif

namespace platform {

/// The USB vendor id of the adapters, a build setting.
inline constexpr std::uint16_t usbVendorId = TPZ_USB_VENDOR_ID;

/// The file names of libusb, in the order in which they are tried.
std::vector<std::string> libUsbFileNames();

std::string d2xxFileName();

std::string portDriverFileName();

}  // namespace platform
