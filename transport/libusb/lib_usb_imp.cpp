#include "transport/libusb/lib_usb_imp.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "transport/dynamic_library.h"
#include "transport/libusb/library_search.h"

namespace comm::usb {
namespace {

constexpr std::size_t indexOf(std::string_view name) {
    const auto& names = LibUsbImp::functionNames;
    const auto found = std::ranges::find(names, name);
    if (found == names.end()) throw std::out_of_range("not a bound libusb function");
    return static_cast<std::size_t>(found - names.begin());
}

std::string searchText(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& path : paths) list += (list.empty() ? "" : ":") + path;
    return "USB library not found (search paths: \"" + list + "\")";
}

}  // namespace

std::shared_ptr<LibUsbImp> createLibUsbImp() {
    return std::make_shared<LibUsbImp>(libUsbCandidatePaths(), true);
}

LibUsbImp::LibUsbImp(std::vector<std::string> paths, bool deferLoading) : paths_(std::move(paths)) {
    if (!deferLoading) loadLibrary();
}

void LibUsbImp::loadLibrary() {
    const std::lock_guard lock(moduleMutex_);
    if (!module_) module_ = platform::SharedLibrary::loadFirst(paths_);
    if (!module_) dynamic_library::throwFileNotFound(searchText(paths_));
}

void* LibUsbImp::resolve(std::string_view name) {
    return address(indexOf(name));
}

void* LibUsbImp::address(std::size_t index) {
    // Threads that meet in a first call each look the function up, and store the same address.
    auto& function = functions_[index];
    if (!function) {
        loadLibrary();
        function = dynamic_library::loadSymbol(module_, std::string(functionNames[index]));
    }
    return function;
}

// The loaded counterpart of a function that libusb.h declares, with that declaration's type.
#define BOUND(function)                      \
    reinterpret_cast<decltype(&(function))>( \
        address(std::integral_constant<std::size_t, indexOf(#function)>()))

int LibUsbImp::init(libusb_context** context) {
    return BOUND(libusb_init)(context);
}

void LibUsbImp::exit(libusb_context* context) {
    BOUND(libusb_exit)(context);
}

const libusb_version* LibUsbImp::getVersion() {
    return BOUND(libusb_get_version)();
}

const char* LibUsbImp::strerror(int code) {
    return BOUND(libusb_strerror)(code);
}

std::ptrdiff_t LibUsbImp::getDeviceList(libusb_context* context, libusb_device*** list) {
    return BOUND(libusb_get_device_list)(context, list);
}

void LibUsbImp::freeDeviceList(libusb_device** list, int unreference) {
    BOUND(libusb_free_device_list)(list, unreference);
}

int LibUsbImp::getDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    return BOUND(libusb_get_device_descriptor)(device, descriptor);
}

int LibUsbImp::getConfigDescriptor(libusb_device* device, std::uint8_t index,
                                   libusb_config_descriptor** descriptor) {
    return BOUND(libusb_get_config_descriptor)(device, index, descriptor);
}

void LibUsbImp::freeConfigDescriptor(libusb_config_descriptor* descriptor) {
    BOUND(libusb_free_config_descriptor)(descriptor);
}

std::uint8_t LibUsbImp::getBusNumber(libusb_device* device) {
    return BOUND(libusb_get_bus_number)(device);
}

int LibUsbImp::getPortNumbers(libusb_device* device, std::uint8_t* numbers, int length) {
    return BOUND(libusb_get_port_numbers)(device, numbers, length);
}

std::uint8_t LibUsbImp::getDeviceAddress(libusb_device* device) {
    return BOUND(libusb_get_device_address)(device);
}

int LibUsbImp::getDeviceSpeed(libusb_device* device) {
    return BOUND(libusb_get_device_speed)(device);
}

int LibUsbImp::open(libusb_device* device, libusb_device_handle** handle) {
    return BOUND(libusb_open)(device, handle);
}

void LibUsbImp::close(libusb_device_handle* handle) {
    BOUND(libusb_close)(handle);
}

libusb_device* LibUsbImp::getDevice(libusb_device_handle* handle) {
    return BOUND(libusb_get_device)(handle);
}

int LibUsbImp::claimInterface(libusb_device_handle* handle, int number) {
    return BOUND(libusb_claim_interface)(handle, number);
}

int LibUsbImp::releaseInterface(libusb_device_handle* handle, int number) {
    return BOUND(libusb_release_interface)(handle, number);
}

libusb_device_handle* LibUsbImp::openDeviceWithVidPid(libusb_context* context, std::uint16_t vendorId,
                                                      std::uint16_t productId) {
    return BOUND(libusb_open_device_with_vid_pid)(context, vendorId, productId);
}

int LibUsbImp::setInterfaceAltSetting(libusb_device_handle* handle, int number, int setting) {
    return BOUND(libusb_set_interface_alt_setting)(handle, number, setting);
}

int LibUsbImp::resetDevice(libusb_device_handle* handle) {
    return BOUND(libusb_reset_device)(handle);
}

int LibUsbImp::setAutoDetachKernelDriver(libusb_device_handle* handle, int enable) {
    return BOUND(libusb_set_auto_detach_kernel_driver)(handle, enable);
}

int LibUsbImp::controlTransfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                               std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                               std::uint16_t length, unsigned timeoutMs) {
    return BOUND(libusb_control_transfer)(handle, requestType, request, value, index, data, length,
                                          timeoutMs);
}

int LibUsbImp::bulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                            int length, int* transferred, unsigned timeoutMs) {
    return BOUND(libusb_bulk_transfer)(handle, endpoint, data, length, transferred, timeoutMs);
}

int LibUsbImp::interruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data,
                                 int length, int* transferred, unsigned timeoutMs) {
    return BOUND(libusb_interrupt_transfer)(handle, endpoint, data, length, transferred, timeoutMs);
}

int LibUsbImp::getStringDescriptorAscii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* text,
                                        int length) {
    return BOUND(libusb_get_string_descriptor_ascii)(handle, index, text, length);
}

libusb_transfer* LibUsbImp::allocTransfer(int isochronousPackets) {
    return BOUND(libusb_alloc_transfer)(isochronousPackets);
}

void LibUsbImp::freeTransfer(libusb_transfer* transfer) {
    BOUND(libusb_free_transfer)(transfer);
}

int LibUsbImp::submitTransfer(libusb_transfer* transfer) {
    return BOUND(libusb_submit_transfer)(transfer);
}

int LibUsbImp::tryLockEvents(libusb_context* context) {
    return BOUND(libusb_try_lock_events)(context);
}

void LibUsbImp::lockEvents(libusb_context* context) {
    BOUND(libusb_lock_events)(context);
}

void LibUsbImp::unlockEvents(libusb_context* context) {
    BOUND(libusb_unlock_events)(context);
}

int LibUsbImp::eventHandlingOk(libusb_context* context) {
    return BOUND(libusb_event_handling_ok)(context);
}

int LibUsbImp::eventHandlerActive(libusb_context* context) {
    return BOUND(libusb_event_handler_active)(context);
}

void LibUsbImp::interruptEventHandler(libusb_context* context) {
    BOUND(libusb_interrupt_event_handler)(context);
}

void LibUsbImp::lockEventWaiters(libusb_context* context) {
    BOUND(libusb_lock_event_waiters)(context);
}

void LibUsbImp::unlockEventWaiters(libusb_context* context) {
    BOUND(libusb_unlock_event_waiters)(context);
}

int LibUsbImp::waitForEvent(libusb_context* context, timeval* timeout) {
    return BOUND(libusb_wait_for_event)(context, timeout);
}

int LibUsbImp::handleEventsTimeout(libusb_context* context, timeval* timeout) {
    return BOUND(libusb_handle_events_timeout)(context, timeout);
}

int LibUsbImp::handleEventsTimeoutCompleted(libusb_context* context, timeval* timeout, int* completed) {
    return BOUND(libusb_handle_events_timeout_completed)(context, timeout, completed);
}

int LibUsbImp::handleEvents(libusb_context* context) {
    return BOUND(libusb_handle_events)(context);
}

int LibUsbImp::handleEventsCompleted(libusb_context* context, int* completed) {
    return BOUND(libusb_handle_events_completed)(context, completed);
}

int LibUsbImp::handleEventsLocked(libusb_context* context, timeval* timeout) {
    return BOUND(libusb_handle_events_locked)(context, timeout);
}

int LibUsbImp::pollfdsHandleTimeouts(libusb_context* context) {
    return BOUND(libusb_pollfds_handle_timeouts)(context);
}

int LibUsbImp::getNextTimeout(libusb_context* context, timeval* timeout) {
    return BOUND(libusb_get_next_timeout)(context, timeout);
}

std::uint8_t* LibUsbImp::devMemAlloc(libusb_device_handle* handle, std::size_t length) {
    return BOUND(libusb_dev_mem_alloc)(handle, length);
}

int LibUsbImp::devMemFree(libusb_device_handle* handle, std::uint8_t* buffer, std::size_t length) {
    return BOUND(libusb_dev_mem_free)(handle, buffer, length);
}

int LibUsbImp::cancelTransfer(libusb_transfer* transfer) {
    return BOUND(libusb_cancel_transfer)(transfer);
}

}  // namespace comm::usb
