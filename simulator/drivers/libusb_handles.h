#pragma once

#include <cstdint>

#include "simulator/usb_host.h"
#include "simulator/world.h"

namespace sim {

inline UsbHost& usbHost() {
    return world().usb();
}

// Contexts, devices and handles are numbers in the guise of pointers, so a stale one does no harm.
inline std::uintptr_t idOf(const void* opaque) {
    return reinterpret_cast<std::uintptr_t>(opaque);
}

template <typename Opaque>
Opaque* opaqueOf(std::uintptr_t id) {
    return reinterpret_cast<Opaque*>(id);  // NOLINT(performance-no-int-to-ptr)
}

/// A null context is libusb's default one.
inline bool checkContext(const DriverCall& call, const libusb_context* context) {
    if (usbHost().contexts.contains(idOf(context))) return true;
    call.reportMisuse("the context is closed");
    return false;
}

inline UsbHost::Handle* findHandle(const DriverCall& call, const libusb_device_handle* handle) {
    const auto found = usbHost().handles.find(idOf(handle));
    if (found != usbHost().handles.end()) return &found->second;
    call.reportMisuse("the device handle is closed");
    return nullptr;
}

/// A call that needs an open handle whose adapter is still there.
template <typename Action>
int withHandle(const char* function, const libusb_device_handle* handle, Action action) {
    const DriverCall call{function};
    UsbHost::Handle* open = findHandle(call, handle);
    if (call.failure()) return *call.failure();
    if (open == nullptr || !open->plug.alive()) return LIBUSB_ERROR_NO_DEVICE;
    return action(call, *open);
}

/// A call about a device, which may have been unplugged since it was listed.
template <typename Action>
int withDevice(const char* function, const libusb_device* device, Action action) {
    const DriverCall call{function};
    if (call.failure()) return *call.failure();
    const auto found = usbHost().devices.find(idOf(device));
    if (found != usbHost().devices.end()) return action(found->second);
    call.reportMisuse("no such device");
    return LIBUSB_ERROR_NO_DEVICE;
}

/// Takes back memory that the stand-in handed out.
template <typename Owners>
void giveBack(const DriverCall& call, Owners& owners, const void* address) {
    if (address != nullptr && owners.erase(address) == 0) call.reportMisuse("freed twice");
}

}  // namespace sim
