// The stand-in for libusb: device, configuration and string descriptors.

#include <algorithm>
#include <string>

#include "simulator/drivers/libusb_handles.h"

using namespace sim;

namespace {

// The device descriptor hands out these numbers and stringOf() looks them up again, so both have
// to use the same ones. In USB, 0 means that there is no string.
enum StringIndex : std::uint8_t { noString, manufacturerString, productString, serialNumberString };

// Binary-coded decimal, as USB has it: 0x0200 is version 2.00.
constexpr std::uint16_t usb2 = 0x0200;
constexpr std::uint16_t fullSpeedPacketSize = 64;
constexpr std::uint16_t highSpeedPacketSize = 512;

/// Null for an index that the adapter does not have.
const std::string* stringOf(const UsbAdapter& adapter, int index) {
    switch (index) {
        case manufacturerString: return &adapter.manufacturer;
        case productString: return &adapter.product;
        // A missing serial number gives null here and index 0 in the device descriptor, so both
        // agree that there is none.
        case serialNumberString: return adapter.serialNumber.empty() ? nullptr : &adapter.serialNumber;
        default: return nullptr;
    }
}

Bytes stringDescriptor(const std::string& text) {
    // The first byte is the length of the whole descriptor and the second its type; the text
    // follows in UTF-16 with the low byte first. "AB" becomes 6, 3, 0x41, 0, 0x42, 0. The length
    // has to fit in one byte, which limits the text to 126 characters.
    Bytes descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (const char character : text) {
        descriptor.push_back(static_cast<std::uint8_t>(character));
        descriptor.push_back(0);
    }
    return descriptor;
}

std::vector<libusb_endpoint_descriptor> endpointsOf(const UsbAdapter& adapter, int setting) {
    std::vector<libusb_endpoint_descriptor> endpoints(adapter.endpointCount);
    // The first endpoint is the one towards the host; all further ones are outgoing and share one
    // address.
    bool in = true;
    for (auto& endpoint : endpoints) {
        endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
        endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
        endpoint.bEndpointAddress = in ? UsbAdapter::inEndpoint : UsbAdapter::outEndpoint;
        endpoint.bmAttributes = static_cast<std::uint8_t>(in ? adapter.inType : adapter.outType);
        // Alternate setting 0 has the small packets and every other setting the large ones,
        // whatever the speed of the adapter.
        endpoint.wMaxPacketSize = setting == 0 ? fullSpeedPacketSize : highSpeedPacketSize;
        in = false;
    }
    return endpoints;
}

std::unique_ptr<UsbHost::Configuration> configurationOf(const UsbAdapter& adapter) {
    // libusb's descriptors refer to each other by plain pointers. The tree owns all that they
    // point to, so it has to live as long as the caller uses the descriptor.
    auto tree = std::make_unique<UsbHost::Configuration>();
    for (int number = 0; number < adapter.alternateSettingCount; ++number) {
        auto& setting = tree->settings.emplace_back();
        setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
        setting.bDescriptorType = LIBUSB_DT_INTERFACE;
        setting.bAlternateSetting = static_cast<std::uint8_t>(number);
        setting.bNumEndpoints = static_cast<std::uint8_t>(adapter.endpointCount);
        setting.bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
        // Points into the buffer of the inner vector, which stays in place when that vector is
        // moved.
        setting.endpoint = tree->endpoints.emplace_back(endpointsOf(adapter, number)).data();
    }
    // Has to wait until the loop is done, because adding a setting can move the earlier ones and
    // leave this pointer dangling. All interfaces share the same array of settings.
    tree->interfaces.assign(adapter.interfaceCount, {tree->settings.data(), adapter.alternateSettingCount});
    tree->descriptor.bLength = LIBUSB_DT_CONFIG_SIZE;
    tree->descriptor.bDescriptorType = LIBUSB_DT_CONFIG;
    tree->descriptor.bNumInterfaces = static_cast<std::uint8_t>(adapter.interfaceCount);
    tree->descriptor.bConfigurationValue = 1;
    tree->descriptor.interface = tree->interfaces.data();
    return tree;
}

}  // namespace

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    return withDevice(__func__, device, [&](const Plug<UsbAdapter>& plug) {
        const UsbAdapter& adapter = plug.adapter();
        *descriptor = {
            .bLength = LIBUSB_DT_DEVICE_SIZE,
            .bDescriptorType = LIBUSB_DT_DEVICE,
            .bcdUSB = usb2,
            .bMaxPacketSize0 = fullSpeedPacketSize,
            .idVendor = adapter.vendorId,
            .idProduct = adapter.productId,
            .iManufacturer = manufacturerString,
            .iProduct = productString,
            .iSerialNumber = adapter.serialNumber.empty() ? noString : serialNumberString,
            .bNumConfigurations = 1,
        };
        return LIBUSB_SUCCESS;
    });
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                             libusb_config_descriptor** descriptor) {
    return withDevice(__func__, device, [&](const Plug<UsbAdapter>& plug) {
        // The device descriptor announces a single configuration, so 0 is the only index.
        if (index != 0) return LIBUSB_ERROR_NOT_FOUND;
        auto tree = configurationOf(plug.adapter());
        *descriptor = &tree->descriptor;
        // The address of the descriptor is the key by which libusb_free_config_descriptor finds
        // the tree again. Moving the unique_ptr does not move the tree, so the address that the
        // caller got stays valid.
        usbHost().configurations.emplace(*descriptor, std::move(tree));
        return LIBUSB_SUCCESS;
    });
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* descriptor) {
    const DriverCall call{__func__};
    giveBack(call, usbHost().configurations, descriptor);
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* buffer, int length) {
    return withHandle(__func__, handle, [&](const DriverCall&, UsbHost::Handle& open) -> int {
        // Index 0 is no text in USB but the list of languages. A length below 1 would leave no
        // room for the terminating zero.
        if (index == noString || length < 1) return LIBUSB_ERROR_INVALID_PARAM;
        const std::string* text = stringOf(open.plug.adapter(), index);
        if (text == nullptr) return LIBUSB_ERROR_PIPE;
        // Keeps one byte for the zero, which the result does not count: 10 characters in a buffer
        // of 8 are cut to 7, and 7 is returned.
        const std::size_t count = text->copy(reinterpret_cast<char*>(buffer), length - 1);
        buffer[count] = 0;
        return static_cast<int>(count);
    });
}

// The adapters answer one control request, that for a string descriptor, in any language.
int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType, uint8_t request,
                                        uint16_t value, uint16_t /*language*/, unsigned char* buffer,
                                        uint16_t length, unsigned /*timeout*/) {
    return withHandle(__func__, handle, [&](const DriverCall&, UsbHost::Handle& open) -> int {
        const bool asksForString = requestType == LIBUSB_ENDPOINT_IN &&
                                   request == LIBUSB_REQUEST_GET_DESCRIPTOR && value >> 8 == LIBUSB_DT_STRING;
        // The high byte of the value is the descriptor type and the low byte the index, so 0x0302
        // asks for the product string. Any other request ends in a pipe error, the way a USB
        // device refuses what it does not know.
        const std::string* text = asksForString ? stringOf(open.plug.adapter(), value & 0xFF) : nullptr;
        if (text == nullptr) return LIBUSB_ERROR_PIPE;
        const Bytes descriptor = stringDescriptor(*text);
        // A short buffer gets only the beginning, but the first byte still tells the full length.
        // A caller can thus ask for 2 bytes first and then for the whole.
        const std::size_t count = std::min<std::size_t>(descriptor.size(), length);
        std::copy_n(descriptor.begin(), count, buffer);
        return static_cast<int>(count);
    });
}
