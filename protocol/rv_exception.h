#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace rivo {

/// A failure that the connection layer reports to its callers; `what` tells nothing about it.
class RvException : public std::exception {
public:
    explicit RvException(std::string detail = {}) : RvException(0, "No error.", std::move(detail)) {}

    std::uint32_t code() const { return code_; }

    /// The lower half of the code, which the C entry points return.
    std::uint16_t result() const { return static_cast<std::uint16_t>(code_); }

    /// The upper half of the code.
    std::uint16_t group() const { return static_cast<std::uint16_t>(code_ >> 16); }

    /// The fixed text of the class, mostly advice to the user.
    const std::string& message() const { return message_; }

    /// The thrower's text.
    const std::string& detail() const { return detail_; }

protected:
    RvException(std::uint32_t code, std::string message, std::string detail)
        : code_(code), message_(std::move(message)), detail_(std::move(detail)) {}

private:
    std::uint32_t code_;
    std::string message_;
    std::string detail_;
};

// NOLINTBEGIN(bugprone-macro-parentheses): a class name cannot stand in parentheses.
#define RIVO_FAILURE(Name, failureCode, fixedMessage)                      \
    class Name : public RvException {                                      \
    public:                                                                \
        explicit Name(std::string detail = {})                             \
            : RvException(failureCode, fixedMessage, std::move(detail)) {} \
    }
// NOLINTEND(bugprone-macro-parentheses)

RIVO_FAILURE(NoException, 0x00000, "OK");
RIVO_FAILURE(InvalidHandle, 0x30001, "Use the handle returned by the Open function.");
RIVO_FAILURE(InvalidParameter, 0x30005, "Parameter not specified.");
RIVO_FAILURE(InvalidAddress, 0x30006, "Address out of range.");
RIVO_FAILURE(InvalidNumberOfBytes, 0x30010, "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value.");
RIVO_FAILURE(AgsFailed, 0x30011, "Frame Repetition Rate is to high.");
RIVO_FAILURE(InterfaceDriverNotFound, 0x40002, "Device driver not found.");
RIVO_FAILURE(InterfaceNotFound, 0x40003, "Interface not found. Check wire connections and power supply.");
RIVO_FAILURE(InvalidValue, 0x40007, "Value out of range.");
RIVO_FAILURE(FileNotFound, 0x40009, "Check if file exists.");
RIVO_FAILURE(InvalidFile, 0x4000A, "Check file format.");
RIVO_FAILURE(UsbDataLoss, 0x40013,
             "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS)and/or reduce the system load of your PC.");
RIVO_FAILURE(EdsUndefined, 0x40015, "Eds undefined.");
RIVO_FAILURE(InvalidEds, 0x40016, "Invalid Eds.");
RIVO_FAILURE(InvalidEdsCheckSum, 0x40017, "Invalid Eds.");
RIVO_FAILURE(InvalidInterface, 0x50004, "Interface not specified.");
RIVO_FAILURE(UsbError, 0x50008, "Check USB to interface connection.");
RIVO_FAILURE(VerifyFailed, 0x5000B, "Check device connection.");
RIVO_FAILURE(MasterCommFailed, 0x5000C, "Failed communication to BiSS master, check the selected interface.");
RIVO_FAILURE(Timeout, 0x5000D, "BiSS communication failed, check wire connections and power supply.");
RIVO_FAILURE(RegError, 0x5000E,
             "Register communication failed, the slave has rejected the access to the register.");
RIVO_FAILURE(
    CommFailed, 0x5000F,
    "BiSS communication failed, check device connection and frame configuration (e.g. CRC polynomial).");
RIVO_FAILURE(UnhandledException, 0x5000F, "Unhandled exception.");
RIVO_FAILURE(RegCommFailed, 0x50018,
             "Register communication failed, check device connection and frame configuration.");
RIVO_FAILURE(OutOfMemory, 0x5001B, "Insufficient memory on PC.");

#undef RIVO_FAILURE

}  // namespace rivo
