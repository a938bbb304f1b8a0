/*
 * Defines the single result code that the library's operations hand back, and the test that
 * separates success (0) from everything else.
 */
#pragma once

#include <cstdint>

namespace legacy {

/// What every operation of the library returns; the numbers mean the same in TPZ7LX_interface.
enum class BISS_ErrorEnum : std::int32_t {
    Ok = 0,
    InvalidHandle = 1,
    InterfaceDriverNotFound = 2,
    InterfaceNotFound = 3,
    InvalidInterface = 4,
    InvalidParameter = 5,
    InvalidAddress = 6,
    InvalidValue = 7,
    UsbError = 8,
    FileNotFound = 9,
    InvalidFile = 10,
    VerifyFailed = 11,
    MasterCommFailed = 12,
    Timeout = 13,
    RegError = 14,
    CommFailed = 15,
    InvalidNumberOfBytes = 16,
    AgsFailed = 17,
    UsbHighSpeedWarning = 18,
    UsbDataLoss = 19,
    FileAccessDenied = 20,
    EdsUndefined = 21,
    InvalidEds = 22,
    InvalidEdsCheckSum = 23,
    RegCommFailed = 24,
    TooManyDataChannels = 25,
    NoCycleFinished = 26,
    OutOfMemory = 27,
};

using Result = BISS_ErrorEnum;

// Warnings count as failures here: UsbHighSpeedWarning (18) yields true, so a caller that accepts
// a slower adapter must compare for that code before using this test.
constexpr bool failed(Result result) {
    return result != Result::Ok;
}

}  // namespace legacy
