#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace communication_interface {

/// A failure of a transport or of a master, which carries the thrower's text and nothing else.
class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string text) : text_(std::move(text)) {}

    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

}  // namespace communication_interface

namespace usb::exception {

/// No adapter with the wanted identity is attached.
struct DeviceNotFound : communication_interface::Exception {
    using Exception::Exception;
};

/// The adapter is there but cannot be taken.
struct NoDeviceAccess : communication_interface::Exception {
    using Exception::Exception;
};

/// The adapter went away during a transfer.
struct DeviceDisconnected : communication_interface::Exception {
    using Exception::Exception;
};

/// A transfer or a set-up step of the adapter failed.
struct CommunicationFailed : communication_interface::Exception {
    using Exception::Exception;
};

/// The adapter did not answer in time.
struct Timeout : communication_interface::Exception {
    using Exception::Exception;
};

/// Data of an input stream were lost.
struct DataLoss : communication_interface::Exception {
    using Exception::Exception;
};

/// Opening or resetting the FTDI adapter failed.
struct OpenFail : communication_interface::Exception {
    using Exception::Exception;
};

}  // namespace usb::exception

namespace biss::exception {

/// The base of the master's configuration failures.
struct MasterError : communication_interface::Exception {
    using Exception::Exception;
};

/// The master does not offer the operation or setting.
struct NotSupported : MasterError {
    using MasterError::MasterError;
};

/// A data channel is longer than the master supports.
struct UnsupportedDataChannelLength : NotSupported {
    using NotSupported::NotSupported;
};

/// There are more data channels than the master supports.
struct UnsupportedCountOfDataChannels : NotSupported {
    using NotSupported::NotSupported;
};

/// Configuring the master failed.
struct ConfigurationFail : MasterError {
    using MasterError::MasterError;
};

/// A BiSS exchange through the master failed.
struct CommunicationFailed : communication_interface::Exception {
    using Exception::Exception;
    CommunicationFailed() = default;

    /// Takes over the text of another failure.
    explicit CommunicationFailed(const std::exception& other) : Exception(other.what()) {}
};

/// The automatic frame sequence failed.
struct FrameRateFail : CommunicationFailed {
    using CommunicationFailed::CommunicationFailed;
};

/// An exchange with a slave's registers failed.
struct RegisterCommunicationFailed : CommunicationFailed {
    using CommunicationFailed::CommunicationFailed;
};

/// The slave refused or corrupted a register access.
struct RegisterAccessFailed : RegisterCommunicationFailed {
    using RegisterCommunicationFailed::RegisterCommunicationFailed;
};

/// The selected protocol does not allow the operation.
struct ProtocolNotSupported : communication_interface::Exception {
    using Exception::Exception;
};

/// The master did not finish in time.
struct Timeout : communication_interface::Exception {
    using Exception::Exception;
};

}  // namespace biss::exception

/// Fails with the `std::runtime_error` of an operation that a class does not offer.
[[noreturn]] inline void throwNotImplemented() {
    throw std::runtime_error("not implemented");
}
