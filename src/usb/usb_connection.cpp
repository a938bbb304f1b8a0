#include "src/usb/usb_connection.h"

#include <span>
#include <string>
#include <utility>

#include "platform/drivers.h"

namespace legacy {
namespace {

const libusb_interface_descriptor* findSetting(const libusb_config_descriptor& descriptor,
                                               const UsbConfiguration& wanted) {
    if (wanted.interfaceIndex >= descriptor.bNumInterfaces) return nullptr;
    const auto& settings = descriptor.interface[wanted.interfaceIndex];
    if (wanted.alternateSetting >= settings.num_altsetting) return nullptr;
    return &settings.altsetting[wanted.alternateSetting];
}

}  // namespace

// Through the system's search, and then beside this library, where TPZ7LX_interface finds it too.
platform::SharedLibrary loadLibUsb() {
    const std::string module = platform::modulePath();
    const std::string folder = module.substr(0, module.rfind(platform::pathSeparator()) + 1);
    auto paths = platform::libUsbFileNames();
    for (const auto& name : platform::libUsbFileNames()) paths.push_back(folder + name);
    return platform::SharedLibrary::loadFirst(paths);
}

UsbSearch::UsbSearch(std::uint16_t productId) {
    initialised = libusb.init(&context) == LIBUSB_SUCCESS;
    if (!initialised) return;

    libusb_device** devices = nullptr;
    const auto count = libusb.get_device_list(context, &devices);
    if (count < 0) return;
    allDevices = devices;

    for (auto* device : std::span{devices, static_cast<std::size_t>(count)}) {
        libusb_device_descriptor descriptor{};
        if (libusb.get_device_descriptor(device, &descriptor) == LIBUSB_SUCCESS &&
            descriptor.idVendor == platform::usbVendorId && descriptor.idProduct == productId) {
            adapters.push_back(device);
        }
    }
}

UsbSearch::~UsbSearch() {
    constexpr int releaseDevices = 1;
    if (allDevices != nullptr) libusb.free_device_list(allDevices, releaseDevices);
    if (initialised) libusb.exit(context);
}

UsbConnection::UsbConnection(std::shared_ptr<UsbSearch> foundBy, libusb_device* adapter)
    : search(std::move(foundBy)), device(adapter) {
    if (libusb().open(device, &handle) != LIBUSB_SUCCESS) handle = nullptr;
}

UsbConnection::~UsbConnection() {
    unconfigure();
    if (handle != nullptr) libusb().close(handle);
}

// The adapters have one configuration, which the operating system has selected already.
UsbStatus UsbConnection::configure(const UsbConfiguration& configuration) {
    unconfigure();
    libusb_config_descriptor* descriptor = nullptr;
    if (libusb().get_config_descriptor(device, configuration.configurationIndex, &descriptor) !=
        LIBUSB_SUCCESS) {
        return UsbStatus::failed;
    }
    const std::unique_ptr<libusb_config_descriptor, decltype(LibUsbFunctions::free_config_descriptor)> owner{
        descriptor, libusb().free_config_descriptor};
    const auto* setting = findSetting(*descriptor, configuration);
    if (setting == nullptr) return UsbStatus::failed;

    const int number = setting->bInterfaceNumber;
    libusb().set_auto_detach_kernel_driver(handle, 1);
    if (libusb().claim_interface(handle, number) != LIBUSB_SUCCESS) return UsbStatus::failed;
    claimedInterface = number;
    if (libusb().set_interface_alt_setting(handle, number, configuration.alternateSetting) !=
        LIBUSB_SUCCESS) {
        unconfigure();
        return UsbStatus::failed;
    }

    maxTransferSize = configuration.maxTransferSize;
    for (const auto& endpoint : std::span{setting->endpoint, setting->bNumEndpoints}) {
        transferTypes[endpoint.bEndpointAddress] = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
    }
    return UsbStatus::ok;
}

UsbStatus UsbConnection::unconfigure() {
    maxTransferSize = 0;
    transferTypes.clear();
    const auto claimed = std::exchange(claimedInterface, std::nullopt);
    return claimed ? usbStatusOf(libusb().release_interface(handle, *claimed)) : UsbStatus::ok;
}

}  // namespace legacy
