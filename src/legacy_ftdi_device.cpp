#include "src/legacy_ftdi_device.h"

#include "platform/drivers.h"

namespace legacy {
namespace {

constexpr std::uint32_t openByDescriptionFlag = 2;
constexpr std::uint32_t receiveBuffer = 1;
constexpr std::uint32_t transmitBuffer = 2;
constexpr std::uint8_t latencyMs = 16;
constexpr std::uint8_t noPins = 0;
constexpr std::uint8_t resetMode = 0;
constexpr std::uint32_t defaultTimeoutMs = 1000;
constexpr std::size_t serialNumberSize = 16;
constexpr std::size_t descriptionSize = 64;

/// An MPSSE transfer states its length less 1 in 16 bits.
constexpr std::size_t maxTransferSize = 0x10000;

FtdiStatus wholeTransfer(FtdiStatus status, std::uint32_t moved, std::size_t wanted) {
    return status == FtdiStatus::ok && moved < wanted ? FtdiStatus::shortTransfer : status;
}

}  // namespace

template <typename... Arguments>
FtdiStatus LegacyFtdiDevice::call(const char* function, Arguments... arguments) const {
    using Function = std::uint32_t(PLATFORM_DRIVER_CALL*)(Arguments...);
    const auto address = library_.function<Function>(function);
    return address != nullptr ? static_cast<FtdiStatus>(address(arguments...)) : FtdiStatus::libraryMissing;
}

template <typename... Arguments>
FtdiStatus LegacyFtdiDevice::callOnDevice(const char* function, Arguments... arguments) const {
    return open_ ? call(function, ftHandle_, arguments...) : FtdiStatus::notOpen;
}

LegacyFtdiDevice::LegacyFtdiDevice() {
    setting(Setting::ReadWriteTimeout) = defaultTimeoutMs;
}

bool LegacyFtdiDevice::isLibraryPresent() {
    return static_cast<bool>(platform::SharedLibrary::load(platform::d2xxFileName()));
}

FtdiStatus LegacyFtdiDevice::openByDescription(const std::string& description) {
    if (!isLibraryPresent()) return FtdiStatus::libraryMissing;
    if (!library_) library_ = platform::SharedLibrary::load(platform::d2xxFileName());

    closeDevice();
    const auto status = call("FT_OpenEx", description.c_str(), openByDescriptionFlag, &ftHandle_);
    open_ = status == FtdiStatus::ok;
    if (open_) callOnDevice("FT_GetDriverVersion", &setting(Setting::DriverVersion));
    return status;
}

FtdiStatus LegacyFtdiDevice::closeDevice() {
    if (!open_) return FtdiStatus::ok;
    const auto status = callOnDevice("FT_Close");
    open_ = false;
    return status;
}

FtdiStatus LegacyFtdiDevice::initMpsse(std::uint8_t mode) {
    discardQueues();
    callOnDevice("FT_SetLatencyTimer", latencyMs);
    callOnDevice("FT_SetBitMode", noPins, resetMode);
    callOnDevice("FT_SetBitMode", noPins, mode);
    const std::uint32_t timeout = setting(Setting::ReadWriteTimeout);
    const auto timeoutsSet = callOnDevice("FT_SetTimeouts", timeout, timeout);

    applyPins(false, false);
    queueBytes({mpsse::setClockDivisor, settingByte(Setting::FreqL), settingByte(Setting::FreqH),
                mpsse::loopbackOff},
               Queue::general);
    const auto sent = sendAndPurge();
    return sent != FtdiStatus::ok ? sent : timeoutsSet;
}

FtdiStatus LegacyFtdiDevice::getDeviceInfo() {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::array<char, serialNumberSize> serialNumber{};
    std::array<char, descriptionSize> description{};
    void* reserved = nullptr;
    return callOnDevice("FT_GetDeviceInfo", &type, &id, serialNumber.data(), description.data(), reserved);
}

FtdiStatus LegacyFtdiDevice::getBitMode(std::uint8_t& levels) {
    return callOnDevice("FT_GetBitMode", &levels);
}

FtdiStatus LegacyFtdiDevice::setSetting(Setting index, std::uint32_t value) {
    if (index > Setting::DriverVersion) return FtdiStatus::invalidSetting;
    setting(index) = value;
    return FtdiStatus::ok;
}

FtdiStatus LegacyFtdiDevice::getSetting(Setting index, std::uint32_t& value) const {
    value = 0;
    if (index > Setting::DriverVersion) return FtdiStatus::invalidSetting;
    value = settings_[static_cast<std::size_t>(index)];
    return FtdiStatus::ok;
}

FtdiStatus LegacyFtdiDevice::readBytes(std::span<std::uint8_t> buffer) {
    std::uint32_t read = 0;
    const auto status = callOnDevice("FT_Read", static_cast<void*>(buffer.data()),
                                     static_cast<std::uint32_t>(buffer.size()), &read);
    return wholeTransfer(status, read, buffer.size());
}

FtdiStatus LegacyFtdiDevice::writeBytes(std::span<const std::uint8_t> bytes) {
    std::uint32_t written = 0;
    const auto status = callOnDevice("FT_Write", static_cast<const void*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()), &written);
    return wholeTransfer(status, written, bytes.size());
}

bool LegacyFtdiDevice::purgeReceive() {
    return callOnDevice("FT_Purge", receiveBuffer) == FtdiStatus::ok;
}

bool LegacyFtdiDevice::purgeTransmit() {
    return callOnDevice("FT_Purge", transmitBuffer) == FtdiStatus::ok;
}

FtdiStatus LegacyFtdiDevice::getQueueStatus(std::uint32_t& bytesWaiting) {
    return callOnDevice("FT_GetQueueStatus", &bytesWaiting);
}

void LegacyFtdiDevice::queueByte(std::uint8_t value, Queue queue) {
    at(queue).bytes.push_back(value);
}

void LegacyFtdiDevice::queueBytes(std::initializer_list<std::uint8_t> bytes, Queue queue) {
    for (const auto byte : bytes) queueByte(byte, queue);
}

bool LegacyFtdiDevice::sendQueue(bool clearAfter, Queue queue) {
    const auto status = writeBytes(at(queue).bytes);
    if (clearAfter) discardQueue(queue);
    return status == FtdiStatus::ok;
}

void LegacyFtdiDevice::discardQueue(Queue queue) {
    at(queue).bytes.clear();
    at(queue).stale = true;
}

void LegacyFtdiDevice::discardQueues() {
    for (const auto queue : {Queue::general, Queue::retainedFirst, Queue::retainedSecond}) {
        discardQueue(queue);
    }
}

bool LegacyFtdiDevice::isQueueStale(Queue queue) const {
    return queues_[static_cast<std::size_t>(queue)].stale;
}

void LegacyFtdiDevice::setQueueStale(bool stale, Queue queue) {
    if (stale) discardQueue(queue);
    at(queue).stale = stale;
}

FtdiStatus LegacyFtdiDevice::sendAndPurge() {
    return sendQueue(true, Queue::general) && purgeReceive() ? FtdiStatus::ok : FtdiStatus::streamFailed;
}

FtdiStatus LegacyFtdiDevice::applyPins(bool sendNow, bool lowOnly) {
    queueBytes({mpsse::setLowPins, settingByte(Setting::PortValueL), settingByte(Setting::PortDirL)},
               Queue::general);
    if (!lowOnly) {
        queueBytes({mpsse::setHighPins, settingByte(Setting::PortValueH), settingByte(Setting::PortDirH)},
                   Queue::general);
    }
    return sendNow ? sendAndPurge() : FtdiStatus::ok;
}

FtdiStatus LegacyFtdiDevice::setChipSelect(bool level, bool sendNow) {
    auto& levels = setting(Setting::PortValueL);
    levels = level ? levels | chipSelectPin : levels & ~std::uint32_t{chipSelectPin};
    return applyPins(sendNow, false);
}

FtdiStatus LegacyFtdiDevice::readPins() {
    queueBytes({mpsse::readLowPins, mpsse::readHighPins}, Queue::general);
    std::array<std::uint8_t, 2> levels{};
    if (!sendQueue(true, Queue::general) || readBytes(levels) != FtdiStatus::ok) {
        return FtdiStatus::streamFailed;
    }
    setting(Setting::PortValueL) = levels[0];
    setting(Setting::PortValueH) = levels[1];
    return FtdiStatus::ok;
}

bool LegacyFtdiDevice::sendTransfer(std::span<const std::uint8_t> bytes, bool answered, bool useChipSelect) {
    if (bytes.empty() || bytes.size() > maxTransferSize) return false;

    const std::size_t length = bytes.size() - 1;
    if (useChipSelect) setChipSelect(false, false);
    queueBytes({settingByte(answered ? Setting::MpsseReadCommand : Setting::MpsseWriteCommand),
                static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)},
               Queue::general);
    for (const auto byte : bytes) queueByte(byte, Queue::general);
    if (answered) queueByte(mpsse::sendImmediate, Queue::general);
    if (useChipSelect) setChipSelect(true, false);
    return sendQueue(true, Queue::general);
}

FtdiStatus LegacyFtdiDevice::mpsseWrite(std::span<const std::uint8_t> bytes, bool useChipSelect) {
    return sendTransfer(bytes, false, useChipSelect) ? FtdiStatus::ok : FtdiStatus::streamFailed;
}

FtdiStatus LegacyFtdiDevice::mpsseRead(std::span<std::uint8_t> buffer, bool useChipSelect) {
    if (!sendTransfer(buffer, true, useChipSelect)) return FtdiStatus::streamFailed;

    const auto read = readBytes(buffer);
    std::uint32_t leftOver = 0;
    const auto asked = getQueueStatus(leftOver);
    if (asked == FtdiStatus::ok && leftOver != 0) {
        return purgeReceive() ? FtdiStatus::shortTransfer : FtdiStatus::streamFailed;
    }
    return read != FtdiStatus::ok ? read : asked;
}

}  // namespace legacy
