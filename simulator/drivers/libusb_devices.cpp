// The stand-in for libusb: contexts, enumeration, handles and interfaces.

#include <algorithm>

#include "simulator/drivers/libusb_handles.h"

using namespace sim;

namespace {

// All adapters are on one bus, so only their numbers tell them apart.
constexpr std::uint8_t busNumber = 1;

/// An adapter is the same device for as long as it stays plugged in.
libusb_device* deviceOf(UsbAdapter& adapter) {
    auto& devices = usbHost().devices;
    const Plug plug{adapter};
    // Compares the plugs, so listing the devices again gives the same pointer for an adapter that
    // has stayed plugged in. Only one that is not known yet gets a new entry.
    auto found = std::ranges::find_if(devices, [&](const auto& device) { return device.second == plug; });
    if (found == devices.end()) found = devices.emplace(world().newHandle(), plug).first;
    return opaqueOf<libusb_device>(found->first);
}

/// Counted from 1, in the order in which the devices were first seen.
std::uint8_t numberOf(const libusb_device* device) {
    const auto& devices = usbHost().devices;
    return static_cast<std::uint8_t>(std::distance(devices.begin(), devices.find(idOf(device))) + 1);
}

libusb_device_handle* openDevice(const libusb_device* device, const Plug<UsbAdapter>& plug) {
    const std::uintptr_t id = world().newHandle();
    // The handle remembers its device, so that claimedByAnother() can find other handles of the
    // same device. A device can be open more than once.
    usbHost().handles.emplace(id, UsbHost::Handle{idOf(device), plug});
    return opaqueOf<libusb_device_handle>(id);
}

bool claimedByAnother(const UsbHost::Handle& handle) {
    return std::ranges::any_of(usbHost().handles, [&](const auto& other) {
        // The handle itself is left out by its address, so claiming an interface twice through the
        // same handle succeeds.
        return &other.second != &handle && other.second.device == handle.device && other.second.claimed;
    });
}

int succeedIfPlugged(const char* function, const libusb_device_handle* handle) {
    // The action has nothing to do; the result depends only on the checks of withHandle().
    return withHandle(function, handle, [](const DriverCall&, UsbHost::Handle&) { return LIBUSB_SUCCESS; });
}

}  // namespace

int LIBUSB_CALL libusb_init(libusb_context** context) {
    const DriverCall call{__func__};
    if (call.failure()) return *call.failure();
    // A null pointer asks for libusb's default context. It has the id 0, which is also what a null
    // context stands for in later calls.
    const std::uintptr_t id = context != nullptr ? world().newHandle() : 0;
    usbHost().contexts.insert(id);
    if (context != nullptr) *context = opaqueOf<libusb_context>(id);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
    const DriverCall call{__func__};
    // Only a context that passes the check is removed.
    if (checkContext(call, context)) usbHost().contexts.erase(idOf(context));
}

const libusb_version* LIBUSB_CALL libusb_get_version() {
    const DriverCall call{__func__};
    const auto& number = world().libUsbVersion;
    // The caller gets a pointer and never frees it, so the version is kept in the host. A further
    // call replaces it with the current number from the world.
    return &usbHost().version.emplace(libusb_version{number[0], number[1], number[2], 0, "", "simulator"});
}

const char* LIBUSB_CALL libusb_strerror(int code) {
    const DriverCall call{__func__};
    // The texts are literals, so the caller may keep them and must not free them. Codes without a
    // text of their own share the last one.
    switch (code) {
        case LIBUSB_SUCCESS: return "success";
        case LIBUSB_ERROR_IO: return "input/output error";
        case LIBUSB_ERROR_ACCESS: return "access denied";
        case LIBUSB_ERROR_NO_DEVICE: return "no device";
        case LIBUSB_ERROR_NOT_FOUND: return "not found";
        case LIBUSB_ERROR_BUSY: return "busy";
        case LIBUSB_ERROR_TIMEOUT: return "time-out";
        case LIBUSB_ERROR_OVERFLOW: return "overflow";
        case LIBUSB_ERROR_PIPE: return "pipe error";
        default: return "other error";
    }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    const DriverCall call{__func__};
    if (call.failure()) return *call.failure();
    if (!checkContext(call, context)) return LIBUSB_ERROR_INVALID_PARAM;

    std::vector<libusb_device*> devices;
    for (auto* adapter : world().plugged<UsbAdapter>()) devices.push_back(deviceOf(*adapter));
    const auto count = static_cast<ssize_t>(devices.size());
    // libusb ends the list with a null pointer that the count leaves out. With nothing plugged in,
    // the caller gets a count of 0 and a list that holds just this null.
    devices.push_back(nullptr);
    *list = devices.data();
    // Moving the vector keeps its buffer, so the pointer given to the caller stays valid. It is
    // also the key by which the list is found when it is freed.
    usbHost().deviceLists.emplace(*list, std::move(devices));
    return count;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int /*unreference*/) {
    const DriverCall call{__func__};
    // Only the list is given back. The devices are not counted by reference here and keep their
    // entries, so the second argument makes no difference.
    giveBack(call, usbHost().deviceLists, list);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* /*device*/) {
    const DriverCall call{__func__};
    return busNumber;
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* numbers, int length) {
    const DriverCall call{__func__};
    // There is always one port number to give, so a buffer without room for it is an overflow.
    if (length < 1) return LIBUSB_ERROR_OVERFLOW;
    // The port number is the same as the device address, as if each adapter were plugged straight
    // into the bus.
    numbers[0] = numberOf(device);
    return 1;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    const DriverCall call{__func__};
    return numberOf(device);
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device* device) {
    return withDevice(__func__, device, [](const Plug<UsbAdapter>& plug) {
        return plug.adapter().highSpeed ? LIBUSB_SPEED_HIGH : LIBUSB_SPEED_FULL;
    });
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    return withDevice(__func__, device, [&](const Plug<UsbAdapter>& plug) {
        // The caller may have got the device from a list made before the adapter was unplugged.
        if (!plug.alive()) return LIBUSB_ERROR_NO_DEVICE;
        *handle = openDevice(device, plug);
        return LIBUSB_SUCCESS;
    });
}

libusb_device_handle* LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context* context, uint16_t vendorId,
                                                                  uint16_t productId) {
    const DriverCall call{__func__};
    if (call.failure() || !checkContext(call, context)) return nullptr;
    // The first adapter with both ids is opened. Null stands for every kind of failure, so the
    // caller cannot tell a missing adapter from a bad context.
    for (auto* adapter : world().plugged<UsbAdapter>()) {
        if (adapter->vendorId == vendorId && adapter->productId == productId) {
            return openDevice(deviceOf(*adapter), Plug{*adapter});
        }
    }
    return nullptr;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    const DriverCall call{__func__};
    // Closing null does nothing and is not reported.
    if (handle == nullptr || findHandle(call, handle) == nullptr) return;
    const auto usesHandle = [&](const auto& submission) { return submission.transfer->dev_handle == handle; };
    // Pending transfers refer to the handle, so they are dropped before it goes. The program
    // should have finished or cancelled them first, which is why this counts as misuse.
    if (std::erase_if(usbHost().pending, usesHandle) > 0) call.reportMisuse("a transfer is still pending");
    usbHost().handles.erase(idOf(handle));
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    const DriverCall call{__func__};
    const auto* open = findHandle(call, handle);
    // The handle stores only the id of its device, which gives the same pointer that the device
    // list holds.
    return open != nullptr ? opaqueOf<libusb_device>(open->device) : nullptr;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    return withHandle(__func__, handle, [&](const DriverCall&, UsbHost::Handle& open) {
        // Interface 0 is the only one that can be claimed, however many the configuration lists.
        if (number != 0) return LIBUSB_ERROR_NOT_FOUND;
        // The claim belongs to a handle, so a second handle of the same device is refused until
        // the first releases the interface or is closed.
        if (claimedByAnother(open)) return LIBUSB_ERROR_BUSY;
        open.claimed = true;
        return LIBUSB_SUCCESS;
    });
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    return withHandle(__func__, handle, [&](const DriverCall&, UsbHost::Handle& open) {
        // Releasing what this handle has not claimed is an error, even if another handle holds the
        // claim.
        if (number != 0 || !open.claimed) return LIBUSB_ERROR_NOT_FOUND;
        open.claimed = false;
        return LIBUSB_SUCCESS;
    });
}

int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int number, int setting) {
    return withHandle(__func__, handle, [&](const DriverCall&, UsbHost::Handle& open) {
        UsbAdapter& adapter = open.plug.adapter();
        // The interface has to be claimed through this very handle. With 2 alternate settings, 0
        // and 1 are accepted and 2 is not found.
        if (number != 0 || !open.claimed || setting < 0 || setting >= adapter.alternateSettingCount) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        // Kept in the adapter and not in the handle, so it holds for all handles of the device and
        // outlasts this one.
        adapter.alternateSetting = setting;
        return LIBUSB_SUCCESS;
    });
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int /*configuration*/) {
    // Any configuration number is accepted, and nothing is changed.
    return succeedIfPlugged(__func__, handle);
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int /*enable*/) {
    return succeedIfPlugged(__func__, handle);
}

int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    return withHandle(__func__, handle, [](const DriverCall&, UsbHost::Handle& open) {
        // Drops the bytes that wait to be read. The handle stays open, and its claim and the
        // alternate setting are left as they are.
        open.plug.adapter().discardWaiting();
        return LIBUSB_SUCCESS;
    });
}
