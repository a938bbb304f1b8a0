#include "transport/ftdi/ftdi.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/drivers.h"
#include "transport/dynamic_library.h"

enum class Ftdi::Function : std::uint8_t {
    openEx,
    close,
    read,
    write,
    purge,
    setTimeouts,
    getQueueStatus,
    setLatencyTimer,
    setBitMode,
    getBitMode,
    getDeviceInfo,
    getDriverVersion,
    resetDevice,
    setUsbParameters,
    setBaudRate,
    setDataCharacteristics,
    setFlowControl,
    setChars,
    getModemStatus,
    setRts,
    clrRts,
    getStatus,
    getLibraryVersion,
};

namespace {

// In the order of Ftdi::Function.
constexpr std::array functionNames{
    "FT_OpenEx",
    "FT_Close",
    "FT_Read",
    "FT_Write",
    "FT_Purge",
    "FT_SetTimeouts",
    "FT_GetQueueStatus",
    "FT_SetLatencyTimer",
    "FT_SetBitMode",
    "FT_GetBitMode",
    "FT_GetDeviceInfo",
    "FT_GetDriverVersion",
    "FT_ResetDevice",
    "FT_SetUSBParameters",
    "FT_SetBaudRate",
    "FT_SetDataCharacteristics",
    "FT_SetFlowControl",
    "FT_SetChars",
    "FT_GetModemStatus",
    "FT_SetRts",
    "FT_ClrRts",
    "FT_GetStatus",
    "FT_GetLibraryVersion",
};

constexpr std::uint32_t openByDescription = 2;
constexpr std::uint32_t largestRead = 256'000;
constexpr int shortReadLimit = 3;

}  // namespace

const std::vector<std::string>& ftdiLibraryNames() {
    static const std::vector<std::string> names{platform::d2xxFileName()};
    return names;
}

Ftdi::Ftdi(const std::vector<std::string>& libraryNames)
    : module_(platform::SharedLibrary::loadFirst(libraryNames)) {
    if (!module_) dynamic_library::throwFileNotFound(libraryNames.at(0));
}

Ftdi::~Ftdi() {
    if (handle_ == nullptr) return;
    try {
        FT_Close();
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
        // A library without FT_Close: unloading it is all that is left to do.
    }
}

void* Ftdi::lookUp(Function function) {
    static_assert(functionNames.size() == functionCount);
    const auto index = static_cast<std::size_t>(function);
    void*& address = functions_[index];
    if (address == nullptr) address = module_.symbol(functionNames[index]);
    if (address == nullptr) {
        throw std::runtime_error(std::string(" dynamicLibSym error: ") + functionNames[index]);
    }
    return address;
}

// The types of the arguments are the declaration of the driver's function.
template <typename... Arguments>
Ftdi::Status Ftdi::call(Function function, Arguments... arguments) {
    using Pointer = Status(PLATFORM_DRIVER_CALL*)(Arguments...);
    return reinterpret_cast<Pointer>(lookUp(function))(arguments...);
}

Ftdi::Status Ftdi::FT_OpenEx(const char* description) {
    return call(Function::openEx, description, openByDescription, &handle_);
}

Ftdi::Status Ftdi::FT_Close() {
    lookUp(Function::close);
    if (handle_ == nullptr) return ok;
    return call(Function::close, std::exchange(handle_, nullptr));
}

Ftdi::Status Ftdi::FT_Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead) {
    return call(Function::read, handle_, buffer, count, bytesRead);
}

Ftdi::Status Ftdi::FT_Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) {
    return call(Function::write, handle_, buffer, count, bytesWritten);
}

Ftdi::Status Ftdi::FT_Purge(std::uint32_t mask) {
    return call(Function::purge, handle_, mask);
}

Ftdi::Status Ftdi::FT_SetTimeouts(std::uint32_t readMilliseconds, std::uint32_t writeMilliseconds) {
    return call(Function::setTimeouts, handle_, readMilliseconds, writeMilliseconds);
}

Ftdi::Status Ftdi::FT_GetQueueStatus(std::uint32_t* bytesWaiting) {
    return call(Function::getQueueStatus, handle_, bytesWaiting);
}

Ftdi::Status Ftdi::FT_SetLatencyTimer(std::uint8_t milliseconds) {
    return call(Function::setLatencyTimer, handle_, milliseconds);
}

Ftdi::Status Ftdi::FT_SetBitMode(std::uint8_t pinMask, std::uint8_t mode) {
    return call(Function::setBitMode, handle_, pinMask, mode);
}

Ftdi::Status Ftdi::FT_GetBitMode(std::uint8_t* pinStates) {
    return call(Function::getBitMode, handle_, pinStates);
}

Ftdi::Status Ftdi::FT_GetDeviceInfo(std::uint32_t* type, std::uint32_t* id, char* serialNumber,
                                    char* description, void* reserved) {
    return call(Function::getDeviceInfo, handle_, type, id, serialNumber, description, reserved);
}

Ftdi::Status Ftdi::FT_GetDriverVersion(std::uint32_t* version) {
    return call(Function::getDriverVersion, handle_, version);
}

Ftdi::Status Ftdi::FT_ResetDevice() {
    return call(Function::resetDevice, handle_);
}

Ftdi::Status Ftdi::FT_SetUSBParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize) {
    return call(Function::setUsbParameters, handle_, inTransferSize, outTransferSize);
}

Ftdi::Status Ftdi::FT_SetBaudRate(std::uint32_t baudRate) {
    return call(Function::setBaudRate, handle_, baudRate);
}

Ftdi::Status Ftdi::FT_SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                             std::uint8_t parity) {
    return call(Function::setDataCharacteristics, handle_, wordLength, stopBits, parity);
}

Ftdi::Status Ftdi::FT_SetFlowControl(std::uint16_t flowControl, std::uint8_t xon, std::uint8_t xoff) {
    return call(Function::setFlowControl, handle_, flowControl, xon, xoff);
}

Ftdi::Status Ftdi::FT_SetChars(std::uint8_t eventCharacter, std::uint8_t eventEnabled,
                               std::uint8_t errorCharacter, std::uint8_t errorEnabled) {
    return call(Function::setChars, handle_, eventCharacter, eventEnabled, errorCharacter, errorEnabled);
}

Ftdi::Status Ftdi::FT_GetModemStatus(std::uint32_t* modemStatus) {
    return call(Function::getModemStatus, handle_, modemStatus);
}

Ftdi::Status Ftdi::FT_SetRts() {
    return call(Function::setRts, handle_);
}

Ftdi::Status Ftdi::FT_ClrRts() {
    return call(Function::clrRts, handle_);
}

Ftdi::Status Ftdi::FT_GetStatus(std::uint32_t* receiveQueue, std::uint32_t* transmitQueue,
                                std::uint32_t* events) {
    return call(Function::getStatus, handle_, receiveQueue, transmitQueue, events);
}

Ftdi::Status Ftdi::FT_GetLibraryVersion(std::uint32_t* version) {
    return call(Function::getLibraryVersion, version);
}

void Ftdi::readerThread(Ftdi* binding, std::uint8_t* buffer, std::uint32_t length, std::uint32_t* received,
                        Status* status) noexcept {
    try {
        for (int shortReads = 0; *received < length && shortReads < shortReadLimit;) {
            const std::uint32_t wanted = std::min(length - *received, largestRead);
            std::uint32_t bytesRead = 0;
            *status = binding->FT_Read(buffer + *received, wanted, &bytesRead);
            *received += bytesRead;
            if (bytesRead < wanted) ++shortReads;
        }
    } catch (...) {  // NOLINT(bugprone-empty-catch)
        // The thread's owner sees that bytes are missing.
    }
}
