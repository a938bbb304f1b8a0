#include "src/BISS/failure_log.h"

#include <iterator>

namespace legacy {
namespace {

using enum ErrorClass;

// In the order of the codes.
constexpr ErrorDescription descriptions[] = {
    {success, "Function call successful."},
    {usage, "Use the handle returned by the Open function."},
    {environment, "Install FTDI interface drivers."},
    {environment, "Check wire connections and power supply."},
    {communication, "Interface not specified."},
    {usage, "Parameter not specified."},
    {usage, "Address out of range."},
    {environment, "Value out of range."},
    {communication, "Check USB to interface connection."},
    {environment, "Check if file exists."},
    {environment, "Check file format."},
    {communication, "Verification failed, check device connection."},
    {communication, "Failed communication to BiSS master, check the selected interface."},
    {communication, "BiSS communication failed, check wire connections and power supply."},
    {communication, "Register communication failed, the slave has rejected the access to the register."},
    {communication,
     "BiSS communication failed, check device connection and frame configuration (e.g. CRC polynomial)."},
    {usage, "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value."},
    {communication, "Frame Repetition Rate is to high."},
    {environment, "High speed USB device plugged into non high speed USB hub."},
    {environment,
     "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS) and/or reduce the system load of your PC."},
    {environment, "Insufficient permission to access file."},
    {environment, "EDS is not used in current EEPROM configuration."},
    {environment, "EDS contains invalid values."},
    {environment, "EDS checksum error."},
    {communication, "Register communication failed, check device connection and frame configuration."},
    {environment,
     "Current number of data channels exeeds the maximum data channel count. (BiSS master dependent)"},
};

}  // namespace

ErrorDescription describe(Result code) {
    const auto index = static_cast<std::uint32_t>(code);
    if (index >= std::size(descriptions)) return {communication, " Error Text missing!"};
    return descriptions[index];
}

void FailureLog::record(const ErrorRecordClass& record) {
    if (!failed(record.code)) return;
    const auto description =
        record.ownText ? ErrorDescription{record.errorClass, record.text} : describe(record.code);
    entries_[failureCount_ % entries_.size()] = {std::string{description.text}, record.code,
                                                 description.errorClass};
    ++failureCount_;
}

}  // namespace legacy
