// Finding, opening and closing the adapter.

#include <stdexcept>

#include "master/kv2/adapter_device.h"
#include "master/kv2/kv2u_usb_controller.h"
#include "platform/drivers.h"
#include "protocol/exceptions.h"
#include "transport/dynamic_library.h"

namespace biss::master::controller {
namespace {

using namespace kv2u_usb_controller;

constexpr int supportedLibUsbMajor = 1;
constexpr int labelBufferSize = 128;
constexpr int searchBufferSize = 256;

std::string inQuotes(const std::string& text) {
    return '"' + text + '"';
}

// The first `keptLength` characters stay even if they are blanks: with 1, a text of three blanks
// becomes one blank, not an empty string.
std::string withoutTrailingBlanks(std::string text, std::size_t keptLength = 0) {
    while (text.size() > keptLength && text.back() == ' ') text.pop_back();
    return text;
}

// An empty serial accepts any device, and a device whose serial index is 0 has no such string and
// is accepted too. Otherwise the end of the text decides, so "123" matches "AB123" followed by
// blanks.
bool matchesSerial(const AdapterDevice& device, std::uint8_t serialIndex, const std::string& serial) {
    if (serial.empty() || serialIndex == 0) return true;
    const auto text = device.text(serialIndex, searchBufferSize);
    return text && withoutTrailingBlanks(*text, 1).ends_with(serial);
}

void requireLabel(const std::string& kind, const std::string& label, const std::string& expected) {
    if (label == expected) return;
    throw usb::exception::CommunicationFailed("Unexpected " + kind + " label " + inQuotes(label) + " (" +
                                              inQuotes(expected) + " expected)");
}

}  // namespace

// Descriptors and endpoint types are read before the claim, so a device of another shape is
// refused without its interface being taken. If a later step throws, this class's destructor does
// not run, but `device_` still releases and closes what it holds.
Kv2uUsbController::Kv2uUsbController(std::uint16_t vendorId, std::uint16_t productId,
                                     const std::string& serial)
    : vendorId_(vendorId), productId_(productId), libUsb_(std::make_unique<comm::usb::LibUsb>()) {
    if (libUsb_->getVersion()->major != supportedLibUsbMajor) {
        throw std::runtime_error("libusb version not supported");
    }
    device_ = requireDevice(serial);
    const libusb_device_descriptor descriptor = device_->descriptor();
    const auto types = device_->transferTypes();
    inTransferType_ = types.in;
    outTransferType_ = types.out;

    // Must come before the claim, during which libusb then detaches a kernel driver. The result is
    // ignored because some platforms do not support this; the claim decides whether the device can
    // be used.
    libUsb_->setAutoDetachKernelDriver(device_->handle(), 1);
    device_->claim();
    device_->selectDataSetting();

    // A string that can't be read counts as empty, so it fails requireLabel, while a device with
    // other ids gets by without it.
    const auto label = [this](std::uint8_t index) {
        return device_->text(index, labelBufferSize).value_or("");
    };
    const bool isKv2u = vendorId == platform::usbVendorId && productId == kv2uProductId;
    const std::string manufacturer = label(descriptor.iManufacturer);
    if (isKv2u) requireLabel("manufacturer", manufacturer, "Dalvent");
    const std::string product = label(descriptor.iProduct);
    if (isKv2u) requireLabel("product", product, "Quillon");
    // reopen searches for this text. matchesSerial trims the device's text before comparing, so
    // blanks kept at the end here would prevent a match. If it is empty, reopen takes the first
    // device with the right ids that opens.
    serialNumber_ = withoutTrailingBlanks(label(descriptor.iSerialNumber));
}

// The flags are part of the header that goes out with each request, so each change needs a
// register read to carry it: first A is cleared, then B and C. If the first read throws, the
// second is skipped. Nothing may leave a destructor as an exception, hence the catch of
// everything.
Kv2uUsbController::~Kv2uUsbController() {
    try {
        header_.headerFlagA = false;
        readRegisters({statusRegister});
        header_.headerFlagB = false;
        header_.headerFlagC = false;
        readRegisters({statusRegister});
    } catch (...) {  // NOLINT(bugprone-empty-catch): an adapter that does not answer is closed all the same
    }
}

std::string Kv2uUsbController::libUsbVersion() {
    comm::usb::LibUsb libUsb;
    const libusb_version& version = *libUsb.getVersion();
    return "libusb" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.micro);
}

// If the write times out, writeToAdapter goes through reconnectAfterTimeout on its own, so the
// device may be opened twice.
void Kv2uUsbController::reconnect() {
    reopen();
    writeToAdapter(controlWord(header_, ControlWord::reconnect), exchangeTimeoutMs);
    drainInput();
}

// writeToAdapter calls this after a timeout, so the control word goes out through transferOut
// directly; through writeToAdapter, repeated timeouts would recurse without end.
void Kv2uUsbController::reconnectAfterTimeout() {
    reopen();
    const Bytes word = controlWord(header_, ControlWord::reconnect);
    int transferred = 0;
    const int result = transferOut(word, transferred, exchangeTimeoutMs);
    checkWriteResult(result, transferred, word.size());
    drainInput();
}

// The old device is closed first, as its claim would stand in the way of the new one. If no device
// is found, `device_` stays empty and transfers return LIBUSB_ERROR_NO_DEVICE.
void Kv2uUsbController::reopen() {
    device_.reset();
    device_ = requireDevice(serialNumber_);
    device_->claim();
    try {
        device_->selectDataSetting();
    } catch (...) {
        // Later transfers then report a missing device instead of running on the wrong alternate
        // setting.
        device_.reset();
        throw;
    }
}

std::unique_ptr<AdapterDevice> Kv2uUsbController::requireDevice(const std::string& serial) {
    if (auto device = findDevice(serial)) return device;
    throw usb::exception::DeviceNotFound(
        serial.empty() ? "Device not found!" : "Device with serial: " + inQuotes(serial) + " not found!");
}

std::unique_ptr<AdapterDevice> Kv2uUsbController::findDevice(const std::string& serial) {
    libusb_device** list = nullptr;
    const auto count = libUsb_->getDeviceList(&list);
    if (count < 0) return nullptr;
    const auto release = [this](libusb_device** owned) {
        dynamic_library::ignoringMissingSymbol([&] { libUsb_->freeDeviceList(owned, 1); });
    };
    // Frees the list and drops its device references on return. The chosen device stays valid
    // because an open handle holds a reference of its own.
    const std::unique_ptr<libusb_device*, decltype(release)> owner(list, release);

    for (libusb_device* candidate : std::span(list, static_cast<std::size_t>(count))) {
        libusb_device_descriptor descriptor{};
        if (libUsb_->getDeviceDescriptor(candidate, &descriptor) != LIBUSB_SUCCESS) continue;
        if (descriptor.idVendor != vendorId_ || descriptor.idProduct != productId_) continue;
        libusb_device_handle* handle = nullptr;
        // A candidate that does not open is skipped, so a device without access rights can end up
        // reported as not found.
        if (libUsb_->open(candidate, &handle) != LIBUSB_SUCCESS) continue;
        // Owns the handle at once, so a device with another serial is closed at the end of the
        // pass.
        auto device = std::make_unique<AdapterDevice>(*libUsb_, handle);
        if (matchesSerial(*device, descriptor.iSerialNumber, serial)) return device;
    }
    return nullptr;
}

}  // namespace biss::master::controller
