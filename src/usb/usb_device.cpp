#include <algorithm>
#include <array>

#include "src/usb/usb_connection.h"
#include "src/usb/usb_kit.h"

namespace legacy {
namespace {

constexpr std::uint16_t kv2uProductId = 0x0003;
constexpr std::uint16_t kv3uProductId = 0x3101;

/// A descriptor states its length in one byte.
constexpr std::size_t maxDescriptorSize = 255;
constexpr unsigned descriptorTimeoutMs = 1000;

/// Builds the string descriptor from the text in the device's first language; a libusb result.
int readInFirstLanguage(const UsbConnection& connection, std::uint8_t index, std::span<std::uint8_t> buffer) {
    std::array<unsigned char, maxDescriptorSize> text{};
    const int length = connection.libusb().get_string_descriptor_ascii(connection.handle, index, text.data(),
                                                                       static_cast<int>(text.size()));
    if (length < 0) return length;

    std::size_t size = usbStringHeaderSize;
    for (int i = 0; i < length && size + 2 <= buffer.size(); ++i) {
        buffer[size++] = text[i];
        buffer[size++] = 0;
    }
    buffer[0] = static_cast<std::uint8_t>(size);
    buffer[1] = LIBUSB_DT_STRING;
    return static_cast<int>(size);
}

}  // namespace

UsbDeviceList::UsbDeviceList(InterfaceGuid guid) {
    if (guid == kv2uGuid) search_ = std::make_shared<UsbSearch>(kv2uProductId);
    if (guid == kv3uGuid) search_ = std::make_shared<UsbSearch>(kv3uProductId);
}

UsbStatus UsbDevice::open(std::size_t number, const UsbDeviceList& list) {
    close();
    if (!list.search_ || number >= list.search_->adapters.size()) return UsbStatus::noSuchDevice;
    auto connection = std::make_shared<UsbConnection>(list.search_, list.search_->adapters[number]);
    if (connection->handle == nullptr) return UsbStatus::failed;
    connection_ = std::move(connection);
    return UsbStatus::ok;
}

UsbStatus UsbDevice::getDeviceDescriptor(UsbDeviceDescriptor& descriptor) const {
    if (!connection_) return UsbStatus::noSuchDevice;
    libusb_device_descriptor raw{};
    const int result = connection_->libusb().get_device_descriptor(connection_->device, &raw);
    descriptor = {raw.idVendor, raw.idProduct, raw.iSerialNumber};
    return usbStatusOf(result);
}

UsbStatus UsbDevice::getStringDescriptor(std::span<std::uint8_t> buffer, std::size_t& size,
                                         std::uint8_t index, std::uint16_t languageId) const {
    size = 0;
    if (!connection_) return UsbStatus::noSuchDevice;
    if (buffer.size() < usbStringHeaderSize) return UsbStatus::failed;

    buffer = buffer.first(std::min(buffer.size(), maxDescriptorSize));
    int result = connection_->libusb().control_transfer(
        connection_->handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | index), languageId, buffer.data(),
        static_cast<std::uint16_t>(buffer.size()), descriptorTimeoutMs);

    // A device may refuse a language that it does not list.
    if (result < static_cast<int>(usbStringHeaderSize)) {
        result = readInFirstLanguage(*connection_, index, buffer);
    }
    if (result >= 0) size = static_cast<std::size_t>(result);
    return usbStatusOf(result);
}

// The adapters are high-speed devices, and libusb cannot tell the speed behind every host controller.
bool UsbDevice::isOperatingAtHighSpeed() const {
    if (!connection_) return false;
    const int speed = connection_->libusb().get_device_speed(connection_->device);
    return speed != LIBUSB_SPEED_LOW && speed != LIBUSB_SPEED_FULL;
}

UsbStatus UsbDevice::setConfiguration(const UsbConfiguration& configuration) {
    return connection_ ? connection_->configure(configuration) : UsbStatus::noSuchDevice;
}

UsbStatus UsbDevice::unconfigure() {
    return connection_ ? connection_->unconfigure() : UsbStatus::noSuchDevice;
}

UsbStatus UsbDevice::getDriverInfo(UsbDriverInfo& info) const {
    if (!connection_) return UsbStatus::noSuchDevice;
    const libusb_version* version = connection_->libusb().get_version();
    if (version == nullptr) return UsbStatus::failed;
    info.driverVersion = static_cast<std::uint16_t>(version->major << 8 | (version->minor & 0xFF));
    return UsbStatus::ok;
}

}  // namespace legacy
