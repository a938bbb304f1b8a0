/*
 * Finds, opens and closes a USB adapter and exchanges requests and replies with it. Opening
 * searches the devices by serial number, then binds one pipe for each direction; the pipes depend
 * on the configuration that the search has set. Requests leave through outputPipe_ and replies
 * arrive through inputPipe_ as separate steps, so whoever sends a request also has to fetch its
 * reply.
 */
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/text.h"

namespace legacy {
namespace {

// Bit 7 of an endpoint address gives the direction: 0x81 is endpoint 1 towards the host, 0x02 is
// endpoint 2 towards the device.
constexpr std::uint8_t inputEndpoint = 0x81;
constexpr std::uint8_t outputEndpoint = 0x02;
constexpr std::uint16_t serialNumberLanguage = 0x0407;
constexpr std::size_t stringBufferSize = 516;
constexpr std::chrono::milliseconds statisticsInterval{1000};

constexpr UsbConfiguration highSpeedConfiguration{.alternateSetting = 1, .maxTransferSize = 32768};
constexpr UsbConfiguration fullSpeedConfiguration{.alternateSetting = 0, .maxTransferSize = 32768};

/// Nothing when the device has no serial number; the empty text when it cannot be read.
std::optional<std::string> readSerialNumber(const UsbDevice& device) {
    UsbDeviceDescriptor descriptor;
    if (device.getDeviceDescriptor(descriptor) != UsbStatus::ok || descriptor.serialNumberIndex == 0) {
        return {};
    }

    std::array<std::uint8_t, stringBufferSize> buffer{};
    std::size_t size = 0;
    device.getStringDescriptor(buffer, size, descriptor.serialNumberIndex, serialNumberLanguage);

    std::string text;
    // The text is UTF-16 with the low byte first. Bytes 41 00 give 'A', a unit with a high byte
    // gives '?', and a zero unit or an incomplete last one ends the loop.
    for (std::size_t i = usbStringHeaderSize; i + 1 < size && (buffer[i] | buffer[i + 1]) != 0; i += 2) {
        text += buffer[i + 1] == 0 ? static_cast<char>(buffer[i]) : '?';
    }
    return upperCase(text);
}

// Four bits of the major number, so that the text never exceeds seven characters.
std::string driverVersionText(const UsbDevice& device) {
    UsbDriverInfo info;
    device.getDriverInfo(info);
    // The minor number is printed in decimal: 0x0314 gives "3.20".
    return std::to_string(info.driverVersion >> 8 & 0x0F) + '.' + std::to_string(info.driverVersion & 0xFF);
}

}  // namespace

// A full-speed adapter is open and configured although the result is UsbHighSpeedWarning, for
// which failed() is true. Only InterfaceNotFound leaves everything closed.
Result LegacyBissHandle::OpenUsbAdapter(InterfaceType type, const std::string& name) {
    CloseUsbAdapter();
    if (!findUsbAdapter(type, name) || inputPipe_.bind(usbDevice_, inputEndpoint) != UsbStatus::ok ||
        outputPipe_.bind(usbDevice_, outputEndpoint) != UsbStatus::ok) {
        CloseUsbAdapter();
        return Result::InterfaceNotFound;
    }
    inputPipe_.setupStatistics(statisticsInterval);
    infoText(InfoText::driverVersion) = driverVersionText(usbDevice_);
    return usbDevice_.isOperatingAtHighSpeed() ? Result::Ok : Result::UsbHighSpeedWarning;
}

/// Leaves the first adapter open whose serial number ends with `name` and that can be configured.
bool LegacyBissHandle::findUsbAdapter(InterfaceType type, const std::string& name) {
    const bool kv3u = type == InterfaceType::kv3u;
    const UsbDeviceList list{kv3u ? kv3uGuid : kv2uGuid};
    // Both sides are in upper case, so case does not matter. An empty name gives "*", which
    // accepts any serial number, even one that could not be read.
    const std::string pattern = upperCase('*' + name);

    // The search ends at the first number that does not open.
    for (std::size_t number = 0; usbDevice_.open(number, list) == UsbStatus::ok; ++number) {
        if (const auto serialNumber = readSerialNumber(usbDevice_)) {
            // Trailing spaces of a KV3U would keep the end of its serial number from matching the
            // name.
            infoText(InfoText::device) = kv3u ? withoutTrailingSpace(*serialNumber) : *serialNumber;
            const auto& configuration =
                usbDevice_.isOperatingAtHighSpeed() ? highSpeedConfiguration : fullSpeedConfiguration;
            if (matches(infoText(InfoText::device), pattern) &&
                usbDevice_.setConfiguration(configuration) == UsbStatus::ok) {
                return true;
            }
        }
        // The one device object serves every candidate, so it is closed before the next is opened.
        usbDevice_.close();
    }
    return false;
}

// Takes things down in the reverse order of opening: pipes, configuration, device. It also runs at
// the start of each opening, so it must cope with an adapter that is not open.
Result LegacyBissHandle::CloseUsbAdapter() {
    inputPipe_.close();
    outputPipe_.close();
    usbDevice_.unconfigure();
    usbDevice_.close();
    return Result::Ok;
}

Result LegacyBissHandle::SetupUsbAdapter(bool option1, bool option2, bool option3) {
    const auto options = static_cast<std::uint8_t>(
        adapter_flag::base | (option1 ? adapter_flag::option1 : 0) | (option2 ? adapter_flag::option2 : 0));
    // The third option selects another command instead of setting a flag; the request carries no
    // register pairs either way.
    const auto command = option3 ? AdapterCommand::writeRegisters : AdapterCommand::setup;
    AdapterReply reply;
    const bool answered =
        outputPipe_.write(buildRequest(command, usbFlags(options), {}), adapterTimeout) == UsbStatus::ok &&
        readUsbReply(reply) == UsbStatus::ok;
    // Only the arrival of a reply counts; its content is not examined.
    return answered ? Result::Ok : Result::MasterCommFailed;
}

std::uint8_t LegacyBissHandle::usbFlags(std::uint8_t options) const {
    // The setting is looked up for each request, so a change takes effect with the next one.
    return parameters_.setting(ComParam::EnableTTL) != 0 ? options | adapter_flag::ttl : options;
}

Result LegacyBissHandle::sendUsbRequest(AdapterCommand command, std::span<const RegisterPair> pairs,
                                        std::chrono::milliseconds timeout) {
    // Too many pairs are refused before anything is sent, so the adapter never sees part of a
    // list.
    if (pairs.size() > maxRegistersPerRequest) return Result::InvalidNumberOfBytes;
    const auto status = outputPipe_.write(buildRequest(command, usbFlags(), pairs), timeout);
    return status == UsbStatus::ok ? Result::Ok : Result::MasterCommFailed;
}

UsbStatus LegacyBissHandle::readUsbReply(AdapterReply& reply, std::chrono::milliseconds timeout) {
    // Reading into a local reply keeps the caller's one unchanged when the read fails or times
    // out.
    AdapterReply next;
    const auto status = inputPipe_.read(next.bytes, next.size, timeout);
    if (status == UsbStatus::ok) reply = next;
    return status;
}

}  // namespace legacy
