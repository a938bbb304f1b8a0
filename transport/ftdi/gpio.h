#pragma once

#include <cstdint>

namespace gpio {

/// A line whose direction and level can be set.
class OutputPin {
public:
    /// Sets the level at once.
    virtual void set(bool level) = 0;

    /// Sets the level with the device's next flush.
    virtual void setQueued(bool level) = 0;

    /// Writes the command that sets the level into `buffer`, as far as it fits, and returns the bytes
    /// written. It works on the caller's copy of the lines, and sends nothing.
    virtual std::uint32_t appendSetCommand(std::uint8_t* buffer, std::uint32_t capacity, bool level,
                                           std::uint8_t& lowValue, std::uint8_t& highValue,
                                           const std::uint8_t& lowDirection,
                                           const std::uint8_t& highDirection) = 0;

    /// The direction takes effect with the next level that is set.
    virtual void setOutput(bool output) = 0;
    virtual bool isOutput() const = 0;

    virtual ~OutputPin() = default;
};

/// A line whose level can be read.
class InputPin {
public:
    virtual bool lastReadLevel() const = 0;

    /// Asks the device.
    virtual bool read() = 0;

    /// The same as `lastReadLevel`.
    virtual bool get() const = 0;

protected:
    ~InputPin() = default;
};

/// A line that works in both directions.
class Pin : public OutputPin, public InputPin {};

}  // namespace gpio
