#pragma once

#include <cstdint>

#include "transport/ftdi/gpio.h"
#include "transport/ftdi/mpsse_device.h"

namespace usb {

/// One GPIO line of an MPSSE device; its state lives in the device, so pin objects may come and go.
class FtdiMPSSEPin : public gpio::Pin {
public:
    static constexpr std::uint32_t setCommandLength = 3;

    /// `pinNumber` is 0 to 12, else std::invalid_argument. The device must outlive the pin.
    FtdiMPSSEPin(FtdiMPSSE* device, std::int32_t pinNumber);

    void write(bool level, bool queued);
    void set(bool level) override { write(level, false); }
    void setQueued(bool level) override { write(level, true); }
    std::uint32_t appendSetCommand(std::uint8_t* buffer, std::uint32_t capacity, bool level,
                                   std::uint8_t& lowValue, std::uint8_t& highValue,
                                   const std::uint8_t& lowDirection,
                                   const std::uint8_t& highDirection) override;
    void setOutput(bool output) override;
    bool isOutput() const override;

    bool read() override;
    bool lastReadLevel() const override;
    bool get() const override { return lastReadLevel(); }

    /// Makes the line an output and sets its level at once.
    void drive(bool level);

    /// Takes `level` into the device's copy of the lines and returns the command for the caller to send.
    FtdiMPSSE::Bytes setCommand(bool level);

private:
    bool inHighByte() const;
    FtdiMPSSE::GpioByte& gpioByte() const;
    bool bitOf(std::uint8_t byte) const;
    void setBitOf(std::uint8_t& byte, bool value) const;

    FtdiMPSSE* device_;
    std::int32_t pinNumber_;
};

}  // namespace usb
