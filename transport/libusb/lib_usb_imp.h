#pragma once

#include <libusb.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/shared_library.h"

namespace comm::usb {

/// Binds libusb at run time: each function is looked up at its first call, and its result is passed on.
class LibUsbImp {
public:
    static constexpr auto functionNames =
        std::to_array<std::string_view>({"libusb_init",
                                         "libusb_exit",
                                         "libusb_get_version",
                                         "libusb_strerror",
                                         "libusb_get_device_list",
                                         "libusb_free_device_list",
                                         "libusb_get_device_descriptor",
                                         "libusb_get_config_descriptor",
                                         "libusb_free_config_descriptor",
                                         "libusb_get_bus_number",
                                         "libusb_get_port_numbers",
                                         "libusb_get_device_address",
                                         "libusb_get_device_speed",
                                         "libusb_open",
                                         "libusb_close",
                                         "libusb_get_device",
                                         "libusb_claim_interface",
                                         "libusb_release_interface",
                                         "libusb_open_device_with_vid_pid",
                                         "libusb_set_interface_alt_setting",
                                         "libusb_reset_device",
                                         "libusb_set_auto_detach_kernel_driver",
                                         "libusb_control_transfer",
                                         "libusb_bulk_transfer",
                                         "libusb_interrupt_transfer",
                                         "libusb_get_string_descriptor_ascii",
                                         "libusb_alloc_transfer",
                                         "libusb_free_transfer",
                                         "libusb_submit_transfer",
                                         "libusb_try_lock_events",
                                         "libusb_lock_events",
                                         "libusb_unlock_events",
                                         "libusb_event_handling_ok",
                                         "libusb_event_handler_active",
                                         "libusb_interrupt_event_handler",
                                         "libusb_lock_event_waiters",
                                         "libusb_unlock_event_waiters",
                                         "libusb_wait_for_event",
                                         "libusb_handle_events_timeout",
                                         "libusb_handle_events_timeout_completed",
                                         "libusb_handle_events",
                                         "libusb_handle_events_completed",
                                         "libusb_handle_events_locked",
                                         "libusb_pollfds_handle_timeouts",
                                         "libusb_get_next_timeout",
                                         "libusb_dev_mem_alloc",
                                         "libusb_dev_mem_free",
                                         "libusb_cancel_transfer"});

    /// How a run of startAsyncInterruptTransfer stands, and in the end how it went.
    struct async_interrupt_transfer_data {
        LibUsbImp* owner = nullptr;
        libusb_transfer* usbTransfer = nullptr;  ///< Valid during the run only.
        std::uint8_t* buffer = nullptr;
        std::uint32_t capacity = 0;
        std::uint8_t* deviceBuffer = nullptr;  ///< Valid during the run only; null when libusb offers none.
        std::uint32_t chunkLength = 0;
        double timeout = 0;
        std::reference_wrapper<const std::function<void()>> callback;
        std::uint32_t received = 0;
        bool error = false;
        int status = LIBUSB_TRANSFER_COMPLETED;
        bool done = false;
    };

    /// `paths` are the library files to try, in order.
    LibUsbImp(std::vector<std::string> paths, bool deferLoading);

    /// Loads the first path that loads, unless a library is loaded already.
    /// Fails with dynamic_library::LibraryFileNotFoundException when none does.
    void loadLibrary();

    /// The address of one of `functionNames`, looked up now if it has not been before.
    void* resolve(std::string_view name);

    int init(libusb_context** context);
    void exit(libusb_context* context);
    const libusb_version* getVersion();
    const char* strerror(int code);
    std::ptrdiff_t getDeviceList(libusb_context* context, libusb_device*** list);
    void freeDeviceList(libusb_device** list, int unreference);
    int getDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor);
    int getConfigDescriptor(libusb_device* device, std::uint8_t index, libusb_config_descriptor** descriptor);
    void freeConfigDescriptor(libusb_config_descriptor* descriptor);
    std::uint8_t getBusNumber(libusb_device* device);
    int getPortNumbers(libusb_device* device, std::uint8_t* numbers, int length);
    std::uint8_t getDeviceAddress(libusb_device* device);
    int getDeviceSpeed(libusb_device* device);
    int open(libusb_device* device, libusb_device_handle** handle);
    void close(libusb_device_handle* handle);
    libusb_device* getDevice(libusb_device_handle* handle);
    int claimInterface(libusb_device_handle* handle, int number);
    int releaseInterface(libusb_device_handle* handle, int number);
    libusb_device_handle* openDeviceWithVidPid(libusb_context* context, std::uint16_t vendorId,
                                               std::uint16_t productId);
    int setInterfaceAltSetting(libusb_device_handle* handle, int number, int setting);
    int resetDevice(libusb_device_handle* handle);
    int setAutoDetachKernelDriver(libusb_device_handle* handle, int enable);
    int controlTransfer(libusb_device_handle* handle, std::uint8_t requestType, std::uint8_t request,
                        std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                        unsigned timeoutMs);
    int bulkTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                     int* transferred, unsigned timeoutMs);
    int interruptTransfer(libusb_device_handle* handle, std::uint8_t endpoint, std::uint8_t* data, int length,
                          int* transferred, unsigned timeoutMs);
    int getStringDescriptorAscii(libusb_device_handle* handle, std::uint8_t index, std::uint8_t* text,
                                 int length);
    libusb_transfer* allocTransfer(int isochronousPackets);
    void freeTransfer(libusb_transfer* transfer);
    int submitTransfer(libusb_transfer* transfer);
    int tryLockEvents(libusb_context* context);
    void lockEvents(libusb_context* context);
    void unlockEvents(libusb_context* context);
    int eventHandlingOk(libusb_context* context);
    int eventHandlerActive(libusb_context* context);
    void interruptEventHandler(libusb_context* context);
    void lockEventWaiters(libusb_context* context);
    void unlockEventWaiters(libusb_context* context);
    int waitForEvent(libusb_context* context, timeval* timeout);
    int handleEventsTimeout(libusb_context* context, timeval* timeout);
    int handleEventsTimeoutCompleted(libusb_context* context, timeval* timeout, int* completed);
    int handleEvents(libusb_context* context);
    int handleEventsCompleted(libusb_context* context, int* completed);
    int handleEventsLocked(libusb_context* context, timeval* timeout);
    int pollfdsHandleTimeouts(libusb_context* context);
    int getNextTimeout(libusb_context* context, timeval* timeout);
    std::uint8_t* devMemAlloc(libusb_device_handle* handle, std::size_t length);
    int devMemFree(libusb_device_handle* handle, std::uint8_t* buffer, std::size_t length);
    int cancelTransfer(libusb_transfer* transfer);

    /// Fills `buffer` chunk by chunk from an interrupt endpoint until at most 512 bytes are left, a chunk
    /// fails or the time is up. `timeout` is in seconds per chunk; `callback` runs after each chunk, on any
    /// thread. Chunks have 1 to 512 bytes and the capacity at least 512, else std::invalid_argument.
    /// A submission that libusb refuses ends the run at once, with `error` and LIBUSB_TRANSFER_ERROR.
    async_interrupt_transfer_data startAsyncInterruptTransfer(libusb_context* context,
                                                              libusb_device_handle* handle,
                                                              std::uint8_t endpoint, std::uint8_t* buffer,
                                                              std::uint32_t capacity,
                                                              std::uint32_t chunkLength, double timeout,
                                                              const std::function<void()>& callback);

    /// Reads `chunkCount` chunks from an interrupt endpoint, and returns 0 or a libusb error.
    /// A failed chunk is read again unless it is the last.
    /// Fails with std::invalid_argument without chunks or without room for them.
    int asyncInterruptTransfer(libusb_device_handle* handle, libusb_context* context, std::uint8_t endpoint,
                               std::vector<std::uint8_t>& destination, std::uint32_t chunkLength,
                               std::uint32_t chunkCount, unsigned timeoutMs);

private:
    struct BufferRun;
    struct interrupt_transfer_data;

    void* address(std::size_t index);

    void asyncInterruptTransferThread(BufferRun& run, libusb_context* context, const std::atomic<bool>& stop);
    void asyncInterruptTransferTimeoutThread(BufferRun& run, libusb_context* context, double timeoutUs,
                                             const std::atomic<bool>& stop);
    void eventThread(libusb_context* context, int& completed);
    static void LIBUSB_CALL asyncInterruptTransferCallback(libusb_transfer* transfer);
    static void LIBUSB_CALL interruptChunkCallback(libusb_transfer* transfer);

    std::array<std::atomic<void*>, functionNames.size()> functions_{};
    std::mutex moduleMutex_;
    platform::SharedLibrary module_;
    std::vector<std::string> paths_;
};

/// A binding over the usual search paths that has loaded nothing yet.
std::shared_ptr<LibUsbImp> createLibUsbImp();

}  // namespace comm::usb
