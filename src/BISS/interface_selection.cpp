#include <algorithm>
#include <cstdio>

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "platform/timing.h"
#include "src/BISS/legacy_biss_handle.h"
#include "src/BISS/text.h"

namespace legacy {
namespace {

constexpr std::int32_t libraryMajorVersion = 6;
constexpr std::int32_t libraryMinorVersion = 6;
constexpr std::uint32_t defaultPortBase = 0x378;
constexpr std::chrono::milliseconds kv3uStartUpTime{31};

std::uint32_t portBaseOf(const std::string& name) {
    if (name.empty()) return defaultPortBase;
    return static_cast<std::uint32_t>(toSigned(name.substr(name.starts_with("0x") ? 2 : 0), 16));
}

// Four bits of the major number, so that the text never exceeds seven characters.
std::string ftdiVersionText(std::uint32_t version) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%x.%x.%x", version >> 16 & 0xF, version >> 8 & 0xFF,
                  version & 0xFF);
    return text.data();
}

}  // namespace

void GetLibraryVersion(std::int32_t& major, std::int32_t& minor) {
    major = libraryMajorVersion;
    minor = libraryMinorVersion;
}

Result LegacyBissHandle::SetInterface(InterfaceType type, const std::string& name) {
    highSpeedWarning_ = false;
    agsRewritePending_ = false;
    infoText_ = {};
    if (isUsbAdapter(interfaceType_)) CloseUsbAdapter();

    interfaceType_ = type;
    if (type == InterfaceType::none) {
        parallelPort_.reset();
        ftdiLink_.closeDevice();
        return Result::Ok;
    }
    if (auto result = openTransport(name); failed(result)) {
        interfaceType_ = InterfaceType::none;
        return result;
    }
    return startMaster();
}

Result LegacyBissHandle::openTransport(const std::string& name) {
    if (isParallelPort(interfaceType_)) return openParallelPort(name);
    if (isKv1u(interfaceType_)) return openKv1u(name);
    if (isUsbAdapter(interfaceType_)) return openUsb(name);
    if (interfaceType_ == InterfaceType::card) return OpenCard();
    return Result::InvalidInterface;
}

Result LegacyBissHandle::openParallelPort(const std::string& name) {
    if (!IsPortDriverPresent()) return Result::InterfaceDriverNotFound;
    parallelPort_.emplace(portBaseOf(name));
    return Result::Ok;
}

Result LegacyBissHandle::openKv1u(const std::string& name) {
    if (!IsFtdiDriverPresent()) return Result::InterfaceDriverNotFound;
    ftdiLink_.closeDevice();

    // The master hangs on channel A of the FTDI chip.
    const std::string description = (name.empty() ? std::string{"KV1U"} : name) + " A";
    if (!ftdiLink_.openAdapter(description, interfaceType_ == InterfaceType::kv1uAlternative)) {
        ftdiLink_.closeDevice();
        return Result::InterfaceNotFound;
    }
    std::uint32_t version = 0;
    ftdiLink_.getSetting(LegacyFtdiDevice::Setting::DriverVersion, version);
    infoText(InfoText::driverVersion) = ftdiVersionText(version);
    return Result::Ok;
}

Result LegacyBissHandle::openUsb(const std::string& name) {
    const auto result = OpenUsbAdapter(interfaceType_, name);
    highSpeedWarning_ = result == Result::UsbHighSpeedWarning;
    if (failed(result) && !highSpeedWarning_) return Result::InterfaceNotFound;

    if (interfaceType_ == InterfaceType::kv3u) {
        SetupUsbAdapter(true, true, false);
        platform::sleepFor(kv3uStartUpTime);
    }
    return Result::Ok;
}

// From here on the interface stays selected, whatever the master answers.
Result LegacyBissHandle::startMaster() {
    const auto stopped = isParallelPort(interfaceType_)
                             ? Result::Ok
                             : WriteMasterRegister(reg::instruction, instruction::BREAK);
    masterRegisterShadow_ = {};
    masterRegisterImage_ = {};
    masterProgrammed_ = false;
    IdentifyMaster();
    if (interfaceType_ != InterfaceType::kv1uAlternative &&
        failed(TestMasterRegister(reg::registerAddress))) {
        return Result::MasterCommFailed;
    }
    return highSpeedWarning_ ? Result::UsbHighSpeedWarning : stopped;
}

Result LegacyBissHandle::GetInterface(InterfaceType& type) const {
    type = interfaceType_;
    return Result::Ok;
}

Result LegacyBissHandle::GetInterfaceInfo(InfoText index, char* buffer) const {
    if (index > InfoText::driverVersion) return Result::InvalidParameter;
    const auto& text = infoText_[static_cast<std::size_t>(index)];
    std::copy_n(text.c_str(), text.size() + 1, buffer);
    return Result::Ok;
}

Result LegacyBissHandle::Reserved() {
    return Result::Ok;
}

Result LegacyBissHandle::SetKv1uPins(std::uint32_t directions, std::uint32_t values) {
    return ftdiLink_.setUserPins(directions, values, isKv1u(interfaceType_));
}

Result LegacyBissHandle::GetKv1uPins(std::uint32_t& directions, std::uint32_t& values) {
    return ftdiLink_.getUserPins(directions, values, isKv1u(interfaceType_));
}

Result LegacyBissHandle::SetFtdiFreq(std::uint32_t high, std::uint32_t low) {
    ftdiLink_.setClockDivisor(high, low);
    return Result::Ok;
}

bool LegacyBissHandle::IsLibraryLoadable(const std::string& fileName) {
    return static_cast<bool>(platform::SharedLibrary::load(fileName));
}

bool LegacyBissHandle::IsPortDriverPresent() {
    return IsLibraryLoadable(platform::portDriverFileName());
}

bool LegacyBissHandle::IsFtdiDriverPresent() {
    return IsLibraryLoadable(platform::d2xxFileName());
}

Result LegacyBissHandle::OpenCard() {
    return Result::InvalidInterface;
}

}  // namespace legacy
