#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/drivers.h"
#include "platform/shared_library.h"

namespace legacy {

/// Reaches the master's registers through a parallel port, strobe by strobe. Nothing here detects a failure.
class LegacyParallelPort {
public:
    explicit LegacyParallelPort(std::uint32_t portBase);

    std::uint32_t portBase() const { return portBase_; }

    void writeRegisterStrobedA(std::uint8_t address, std::uint8_t value);
    std::uint8_t readRegisterStrobedA(std::uint8_t address);
    void writeRegisterStrobedB(std::uint8_t address, std::uint8_t value);
    std::uint8_t readRegisterStrobedB(std::uint8_t address);
    void writeRegisterSerial(std::uint8_t address, std::uint8_t value);
    std::uint8_t readRegisterSerial(std::uint8_t address);

    /// The master's end-of-transmission flag.
    bool statusLine();

private:
    enum class Port : std::uint32_t { data = 0, status = 1, control = 2 };

    using WritePort = void(PLATFORM_DRIVER_CALL*)(std::uint32_t port, std::uint8_t value);
    using ReadPort = std::uint8_t(PLATFORM_DRIVER_CALL*)(std::uint32_t port);

    void write(Port port, std::uint8_t value);
    std::uint8_t read(Port port);
    void control(std::initializer_list<std::uint8_t> values);
    void strobeAddress(std::uint8_t address, std::uint8_t idle, std::uint8_t strobe);
    void shiftOut(std::uint8_t byte, std::uint8_t direction);

    std::uint32_t portBase_;
    platform::SharedLibrary driver_;
    WritePort writePort_;
    ReadPort readPort_;
};

}  // namespace legacy
