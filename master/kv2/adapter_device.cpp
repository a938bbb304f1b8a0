/*
 * Wraps one open libusb handle: reads its descriptors, claims interface 0, switches it to
 * alternate setting 1, and releases and closes it on destruction. The claim must come before the
 * change of setting, as libusb changes only a claimed interface. Error codes become exceptions,
 * except for string descriptors, where a failure gives an empty optional.
 */
#include "master/kv2/adapter_device.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "protocol/exceptions.h"
#include "transport/dynamic_library.h"

namespace biss::master::controller {
namespace {

using usb::exception::CommunicationFailed;

constexpr int interfaceNumber = 0;
constexpr int dataSetting = 1;
constexpr int endpointCount = 2;

std::uint8_t transferType(const libusb_endpoint_descriptor& endpoint) {
    return endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
}

}  // namespace

// Released before closed, because closing ends the handle. A device that was only opened, for
// example to compare its serial number, is just closed.
AdapterDevice::~AdapterDevice() {
    if (claimed_) {
        dynamic_library::ignoringMissingSymbol(
            [this] { libUsb_.releaseInterface(handle_, interfaceNumber); });
    }
    dynamic_library::ignoringMissingSymbol([this] { libUsb_.close(handle_); });
}

libusb_device_descriptor AdapterDevice::descriptor() const {
    libusb_device_descriptor descriptor{};
    check(libUsb_.getDeviceDescriptor(libUsb_.getDevice(handle_), &descriptor), "get device descriptor");
    return descriptor;
}

AdapterDevice::TransferTypes AdapterDevice::transferTypes() const {
    libusb_config_descriptor* config = nullptr;
    check(libUsb_.getConfigDescriptor(libUsb_.getDevice(handle_), 0, &config), "get config descriptor");
    const auto release = [this](libusb_config_descriptor* owned) {
        dynamic_library::ignoringMissingSymbol([&] { libUsb_.freeConfigDescriptor(owned); });
    };
    // From here on, each way out frees the descriptor that libusb allocated, the throws below
    // included.
    const std::unique_ptr<libusb_config_descriptor, decltype(release)> owner(config, release);

    if (config->bNumInterfaces != 1) throw CommunicationFailed("Unexpected device interface count");
    const libusb_interface& settings = config->interface[interfaceNumber];
    // `dataSetting` is an index, so setting 1 exists only if there are at least two settings.
    if (settings.num_altsetting <= dataSetting) {
        throw CommunicationFailed("Unexpected number of alternative settings of the device interface");
    }
    const libusb_interface_descriptor& setting = settings.altsetting[dataSetting];
    if (setting.bNumEndpoints < endpointCount) {
        throw CommunicationFailed("Unexpected number of interface endpoints in device");
    }
    // Taken by position: the first endpoint counts as IN, the second as OUT.
    return {transferType(setting.endpoint[0]), transferType(setting.endpoint[1])};
}

void AdapterDevice::claim() {
    const int result = libUsb_.claimInterface(handle_, interfaceNumber);
    // Where another handle holds the interface, libusb says "busy" on some systems and "access" on others.
    if (result == LIBUSB_ERROR_ACCESS || result == LIBUSB_ERROR_BUSY) {
        throw usb::exception::NoDeviceAccess(
            "Can't open device (claim device interface), the device is probably used by another process.");
    }
    check(result, "claim interface");
    // Set only after success, since the destructor releases the interface on the strength of this
    // flag.
    claimed_ = true;
}

void AdapterDevice::selectDataSetting() {
    check(libUsb_.setInterfaceAltSetting(handle_, interfaceNumber, dataSetting),
          "change to alternate setting 1");
}

// The text ends at the first zero byte or at the reported length, whichever comes first; the
// minimum keeps that end inside the buffer. A negative result is an error code, not a length.
std::optional<std::string> AdapterDevice::text(std::uint8_t index, int bufferSize) const {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
    const int length = libUsb_.getStringDescriptorAscii(handle_, index, buffer.data(), bufferSize);
    if (length < 0) return std::nullopt;
    return std::string(buffer.begin(),
                       std::find(buffer.begin(), buffer.begin() + std::min(length, bufferSize), 0));
}

// Meant for calls that return 0 on success. A call that returns a byte count, as in text(), must
// not go through here.
void AdapterDevice::check(int result, const std::string& step) const {
    if (result != LIBUSB_SUCCESS) {
        throw CommunicationFailed("libusb " + step + " failed, error: " + libUsb_.strerror(result));
    }
}

}  // namespace biss::master::controller
