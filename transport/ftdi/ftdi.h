#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/shared_library.h"

/// The file names of the D2XX library, in the order in which they are tried.
const std::vector<std::string>& ftdiLibraryNames();

/// The D2XX driver library, loaded at run time, and the one device opened through it.
///
/// Every wrapper returns the driver's status unchanged. A function is looked up at its first call; one that
/// the library lacks fails with std::runtime_error.
class Ftdi {
public:
    using Status = std::uint32_t;
    static constexpr Status ok = 0;

    /// Fails with dynamic_library::LibraryFileNotFoundException when none of the names loads.
    explicit Ftdi(const std::vector<std::string>& libraryNames = ftdiLibraryNames());
    ~Ftdi();

    Ftdi(const Ftdi&) = delete;
    Ftdi& operator=(const Ftdi&) = delete;

    Status FT_OpenEx(const char* description);
    Status FT_Close();
    Status FT_Read(void* buffer, std::uint32_t count, std::uint32_t* bytesRead);
    Status FT_Write(const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten);
    Status FT_Purge(std::uint32_t mask);
    Status FT_SetTimeouts(std::uint32_t readMilliseconds, std::uint32_t writeMilliseconds);
    Status FT_GetQueueStatus(std::uint32_t* bytesWaiting);
    Status FT_SetLatencyTimer(std::uint8_t milliseconds);
    Status FT_SetBitMode(std::uint8_t pinMask, std::uint8_t mode);
    Status FT_GetBitMode(std::uint8_t* pinStates);
    Status FT_GetDeviceInfo(std::uint32_t* type, std::uint32_t* id, char* serialNumber, char* description,
                            void* reserved);
    Status FT_GetDriverVersion(std::uint32_t* version);
    Status FT_ResetDevice();
    Status FT_SetUSBParameters(std::uint32_t inTransferSize, std::uint32_t outTransferSize);
    Status FT_SetBaudRate(std::uint32_t baudRate);
    Status FT_SetDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity);
    Status FT_SetFlowControl(std::uint16_t flowControl, std::uint8_t xon, std::uint8_t xoff);
    Status FT_SetChars(std::uint8_t eventCharacter, std::uint8_t eventEnabled, std::uint8_t errorCharacter,
                       std::uint8_t errorEnabled);
    Status FT_GetModemStatus(std::uint32_t* modemStatus);
    Status FT_SetRts();
    Status FT_ClrRts();
    Status FT_GetStatus(std::uint32_t* receiveQueue, std::uint32_t* transmitQueue, std::uint32_t* events);
    Status FT_GetLibraryVersion(std::uint32_t* version);

    /// The body of a worker thread: reads until `*received` is `length`, or until the third short read.
    static void readerThread(Ftdi* binding, std::uint8_t* buffer, std::uint32_t length,
                             std::uint32_t* received, Status* status) noexcept;

private:
    enum class Function : std::uint8_t;
    static constexpr std::size_t functionCount = 23;

    void* lookUp(Function function);

    template <typename... Arguments>
    Status call(Function function, Arguments... arguments);

    platform::SharedLibrary module_;
    void* handle_ = nullptr;
    std::array<void*, functionCount> functions_{};
};
