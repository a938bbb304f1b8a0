#pragma once

// The internal interface of the BiSS connection layer: integer handles, plain values and caller buffers in,
// a result code out. It is linked into the library and not exported.
//
// - The caller makes one call at a time; nothing is locked.
// - A handle that is not open gives `invalidHandle`, and no output is written.
// - Entries that talk to the adapter give `invalidInterface` while none is selected.
// - Pointers may be null only where that is said; any other null pointer gives `commFailed`.
// - Arrays have no size argument: each entry says how many elements it needs.
// - Labels go to text buffers of the size that the caller gives; other texts to `textBufferSize` bytes.

#include <cstddef>
#include <cstdint>

/// The result of an entry: the low 16 bits of the failure's code.
enum class BISS_ErrorEnum : int {
    ok = 0,
    invalidHandle = 1,
    interfaceDriverNotFound = 2,
    interfaceNotFound = 3,
    invalidInterface = 4,
    invalidParameter = 5,
    invalidAddress = 6,
    invalidValue = 7,
    usbError = 8,
    fileNotFound = 9,
    invalidFile = 10,
    verifyFailed = 11,
    masterCommFailed = 12,
    timeout = 13,
    regError = 14,
    commFailed = 15,  ///< Also every failure that has no code of its own.
    invalidNumberOfBytes = 16,
    agsFailed = 17,
    usbDataLoss = 19,
    edsUndefined = 21,
    invalidEds = 22,
    invalidEdsCheckSum = 23,
    regCommFailed = 24,
    outOfMemory = 27,
};

/// The communication parameters. The configuration file stores them in this order.
enum class BISS_ComParamEnum : std::uint32_t {
    masterVersion = 0,       ///< Read-only.
    masterRevision = 1,      ///< Read-only.
    protocol = 2,            ///< A `biss_api::protocol`.
    userFlag = 3,            ///< 0 or 1; only stored.
    masterClock = 4,         ///< Clock code 0 to 31, except 16.
    bissBClockExponent = 5,  ///< n from 0 to 7: BiSS B register access divides the clock by 2^(n+1).
    frameRate = 6,           ///< Frame-rate code, 0 to 255, for single-cycle data.
    scdRegisterSlave = 7,    ///< This and the next three describe the register access that goes with a frame.
    scdRegisterAddress = 8,
    scdRegisterWrite = 9,  ///< 1 writes, 0 reads.
    scdRegisterData = 10,
    holdCdmRegisterMode = 11,  ///< Not 0: register writes hold CDM, at a finite frame rate.
    slaveTimeout = 12,         ///< Microseconds; used in hold-CDM register mode.
    maxDataChannels = 13,      ///< Read-only; fixed by the interface.
    maxRegisterCount = 14,     ///< Read-only; fixed by the interface.
    userValue15 = 15,          ///< The user values are only stored.
    registerFrameRate = 16,    ///< Frame-rate code, 0 to 255, for slave register access.
    edsStartBank = 17,         ///< 0 to 255.
    userValue18 = 18,
    lineInterface = 19,     ///< A `biss_api::line_interface`.
    dataChannelCount = 20,  ///< Read-only: how many data channels have a length.
    userValue21 = 21,
    userValue22 = 22,
    holdCdmOnWrite = 23,  ///< Not 0: CDM is held around slave register writes.
};

/// The frame parameters of one data channel. The configuration file stores them in this order.
enum class BISS_FrameParamEnum : std::uint32_t {
    length = 0,         ///< Bits, CRC included.
    crcPolynomial = 1,  ///< With its top bit; 0 and 1 mean no CRC.
    crcInverted = 2,    ///< 0 or 1.
    contentCount = 3,
    reserved = 4,  ///< Can be neither set nor read.
    slaveId = 5,   ///< Read-only; set by auto-detection.
    enabled = 6,   ///< Always reads 1.
    crcStartValue = 7,
    flag = 8,     ///< 0 or 1; handed to the master driver.
    grayTop = 9,  ///< The bits from `grayTop` down to `grayBottom` are Gray-coded, if top > bottom.
    grayBottom = 10,
    unused = 11,  ///< Always reads 0.
};

/// The limits of the interface and the named values of its arguments.
namespace biss_api {

inline constexpr std::uint32_t comParamCount = 24;
inline constexpr std::uint32_t frameParamCount = 12;
inline constexpr std::uint32_t maxDataChannels = 8;
inline constexpr std::uint32_t maxSlaves = 8;
inline constexpr std::uint32_t maxContents = 0x10000;
inline constexpr std::uint32_t slaveRegisterCount = 128;
inline constexpr std::uint32_t masterRegisterCount = 256;

/// The buffer size, terminator included, for `BISS_GetInterfaceInfo` and `BISS_GetLastError`.
inline constexpr std::size_t textBufferSize = 100;

/// The status word of every frame.
inline constexpr std::uint32_t frameStatus = 0xFB;

namespace interface_id {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t kv1u = 4;
inline constexpr std::uint32_t kv2u = 5;
inline constexpr std::uint32_t kv3u = 6;
}  // namespace interface_id

namespace interface_info {
inline constexpr std::uint32_t adapter = 0;
inline constexpr std::uint32_t driverVersion = 1;
}  // namespace interface_info

namespace protocol {
inline constexpr std::uint32_t bissC = 0;
inline constexpr std::uint32_t bissB = 1;
inline constexpr std::uint32_t ssi = 2;
}  // namespace protocol

namespace line_interface {
inline constexpr std::uint32_t rs422 = 0;  ///< As every value but `ttl`.
inline constexpr std::uint32_t ttl = 1;
}  // namespace line_interface

namespace register_mode {
inline constexpr std::uint32_t controlCommunication = 0;
inline constexpr std::uint32_t bissB = 1;
}  // namespace register_mode

namespace scd_mode {
inline constexpr std::uint32_t dataOnly = 0;
inline constexpr std::uint32_t withRegisterAccess = 1;
}  // namespace scd_mode

/// The elements of the array of `BISS_SetScdContentParams` and `BISS_GetScdContentParams`.
namespace content_param {
inline constexpr std::size_t flag = 0;
inline constexpr std::size_t length = 1;
inline constexpr std::size_t valueCount = 2;
inline constexpr std::size_t userValue = 3;
inline constexpr std::size_t count = 4;
}  // namespace content_param

}  // namespace biss_api

extern "C" {

// Connections

/// Opens a connection; handles are positive. `outOfMemory` stores handle 0.
BISS_ErrorEnum BISS_Open(int* handle);

/// Deselects the interface and removes the connection.
BISS_ErrorEnum BISS_Close(int handle);

/// The newest failure of the connection, however many calls have succeeded since: its result code, its class
/// (3 caller, 4 environment, 5 communication) and its fixed message, in `textBufferSize` bytes. Each output
/// may be null; they are also written for a handle that is not open.
BISS_ErrorEnum BISS_GetLastError(int handle, int* code, int* codeClass, char* message);

/// Stores the major and the minor version of this interface in two elements.
BISS_ErrorEnum BISS_GetVersion(int* version);

// Interface

/// Releases the current adapter and opens the one of `id`, a `biss_api::interface_id`. `serial` picks one of
/// several USB adapters. Gives `invalidInterface`, `interfaceDriverNotFound` or `interfaceNotFound`.
BISS_ErrorEnum BISS_SetInterface(int handle, std::uint32_t id, const char* serial);
BISS_ErrorEnum BISS_GetInterface(int handle, std::uint32_t* id);

/// One `biss_api::interface_info` text, cut to `textBufferSize` bytes.
BISS_ErrorEnum BISS_GetInterfaceInfo(int handle, std::uint32_t index, char* text);

/// How many exchanges with the adapter have failed since it was selected; faults of the line do not count.
BISS_ErrorEnum BISS_GetFailedExchanges(int handle, std::uint32_t* count);

// Parameters

/// Gives `invalidParameter` for an unknown or read-only id, `invalidValue` for a value out of range.
BISS_ErrorEnum BISS_SetComParam(int handle, BISS_ComParamEnum id, std::uint32_t value);
BISS_ErrorEnum BISS_GetComParam(int handle, BISS_ComParamEnum id, std::uint32_t* value);
BISS_ErrorEnum BISS_SetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id,
                                  std::uint32_t value);
BISS_ErrorEnum BISS_GetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id,
                                  std::uint32_t* value);

/// Programs the master; parameters have no effect on frames before this.
BISS_ErrorEnum BISS_WriteMasterParams(int handle);
BISS_ErrorEnum BISS_InitBissComm(int handle);

/// Counts the slaves and configures their data channels: from their EDS when `profilePath` is null or empty,
/// else from that profile file. With `writeMasterParams` not 0 it then programs the master.
BISS_ErrorEnum BISS_AutoDetection(int handle, const char* profilePath, int* slaveCount,
                                  int writeMasterParams);

// Labels and contents, up to 8 slaves and 8 data channels. Each text may be null, and is then left alone.
// Labels come from the caller, from detection and from configuration files, so they can be of any length:
// each buffer that a text is copied to comes with its size in bytes, terminator included. The content entries
// add empty contents up to the one named, even when they only read.

/// Gives `invalidParameter` for a slave above 7.
BISS_ErrorEnum BISS_SetSlaveLabel(int handle, std::uint32_t slave, const char* manufacturerLabel,
                                  const char* slaveLabel, const char* thirdLabel);

/// Gives `invalidParameter` for a slave above 7, and nothing is written. A label longer than its buffer is
/// cut to fit, and terminated, and a buffer of 0 bytes gets nothing; either gives `invalidParameter` once all
/// three are written. A slave without labels has three empty ones.
BISS_ErrorEnum BISS_GetSlaveLabel(int handle, std::uint32_t slave, char* manufacturerLabel,
                                  std::size_t manufacturerSize, char* slaveLabel, std::size_t slaveSize,
                                  char* thirdLabel, std::size_t thirdSize);

/// Gives `invalidParameter` for a channel above 7 or a content above 0xFFFF.
BISS_ErrorEnum BISS_SetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content,
                                        const char* label, const char* secondText);

/// Gives `invalidParameter` for a channel above 7 or a content above 0xFFFF, and nothing is written. A text
/// longer than its buffer is cut as by `BISS_GetSlaveLabel`, and gives `invalidParameter` too.
BISS_ErrorEnum BISS_GetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, char* label,
                                        std::size_t labelSize, char* secondText, std::size_t secondTextSize);

/// `params` has the four elements of `biss_api::content_param`.
BISS_ErrorEnum BISS_SetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                                        const std::uint32_t* params);
BISS_ErrorEnum BISS_GetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                                        std::uint32_t* params);

// Single-cycle data. A data word is handed out as its upper and its lower 32 bits.
//
// On the KV1U the master checks a CRC of up to 7 bits itself, of an odd polynomial, with start value 0 and
// inverted in all its bits or in none, except over SSI; the library checks again the CRC that comes with the
// data, which a bit spoilt on the way from the master fails. The master keeps 64 bits of each of its three
// sensor channels, CRC included, so a data channel with more takes two of them. One whose CRC the master
// checks takes the second only where the other data channels leave it free, the first such channels first;
// otherwise it rests on the master's check alone.

/// Runs one frame in a `biss_api::scd_mode`: one word per data channel. `crcStatus` gets the bit of the last
/// channel with a good CRC; a bad CRC, or a data error that the master flags, gives `commFailed` and no
/// words. `registerDone` may be null; it tells that a queued register access has ended since the last call
/// that succeeded, which a failed call does not tell. A call that queues an access (mode 1) reports none that
/// ended before it.
///
/// One access waits at a time: mode 1 while one waits gives `invalidParameter` and runs no frame, and the one
/// that waits goes on. A call that reaches the slaves otherwise (a register access, a command, a run of
/// frames, `BISS_InitBissComm`) first runs the waiting access to its end; one that fails on the line is
/// dropped, and is never reported as ended.
BISS_ErrorEnum BISS_ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcStatus,
                            std::uint32_t mode, std::uint32_t* registerDone);

/// Runs `count` frames at the set rate: the word of data channel 0 of each. `counters` and `status` may be
/// null. `usbDataLoss` says that frames are missing in between, or that a frame number does not follow the
/// one before; the outputs are filled all the same.
BISS_ErrorEnum BISS_ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                                  std::uint32_t* counters, std::uint32_t* status);

/// One frame of the last reading: one word per data channel. `counter` and `status` may be null.
BISS_ErrorEnum BISS_GetSCDFrame(int handle, std::uint32_t frame, std::uint32_t* high, std::uint32_t* low,
                                std::uint32_t* counter, std::uint32_t* status);

/// One data channel of the first `count` frames of the last reading. `counters` and `status` may be null.
BISS_ErrorEnum BISS_GetSCDFrameEx(int handle, std::uint32_t count, std::uint32_t channel, std::uint32_t* high,
                                  std::uint32_t* low, std::uint32_t* counters, std::uint32_t* status);

/// One value per content of the channel, from the first frame of the last reading. `high` may be null.
BISS_ErrorEnum BISS_GetScdContent(int handle, std::uint32_t channel, std::uint32_t* values);
BISS_ErrorEnum BISS_GetScdContentEx(int handle, std::uint32_t channel, std::uint32_t* high,
                                    std::uint32_t* low);

/// One content of the first `count` frames of the last reading.
BISS_ErrorEnum BISS_GetScdFrameContent(int handle, std::uint32_t count, std::uint32_t channel,
                                       std::uint32_t content, std::uint32_t* values);
BISS_ErrorEnum BISS_GetScdFrameContentEx(int handle, std::uint32_t count, std::uint32_t channel,
                                         std::uint32_t content, std::uint64_t* values);

// Registers and commands

/// `mode` is a `biss_api::register_mode`; `values` holds one byte per element. `count` passes the number of
/// bytes in and the number transferred out; a refused or short transfer gives `regError`.
BISS_ErrorEnum BISS_WriteSlaveRegister(int handle, std::uint32_t mode, std::uint32_t slave,
                                       std::uint32_t address, std::uint32_t* count, const int* values);
BISS_ErrorEnum BISS_ReadSlaveRegister(int handle, std::uint32_t mode, std::uint32_t slave,
                                      std::uint32_t address, std::uint32_t* count, int* values);

/// Sends command 0 to 3 to the slaves of the 8-bit `selection`.
BISS_ErrorEnum BISS_SendCommand(int handle, std::uint32_t selection, std::uint32_t command);

BISS_ErrorEnum BISS_WriteMasterRegister(int handle, std::uint32_t address, std::uint32_t value);
BISS_ErrorEnum BISS_ReadMasterRegister(int handle, std::uint32_t address, std::uint32_t* value);

/// Another name of `BISS_ReadMasterRegister`.
BISS_ErrorEnum BISS_GetMasterRegister(int handle, std::uint32_t address, std::uint32_t* value);

// The electronic data sheet: an image of two banks in the connection, and its transfer from and to a slave.

/// `id` is the number of an EDS parameter, 0 to 96.
BISS_ErrorEnum BISS_SetEdsParam(int handle, std::uint32_t id, std::uint32_t value);
BISS_ErrorEnum BISS_GetEdsParam(int handle, std::uint32_t id, std::uint32_t* value);

/// Addresses 0 to 63 are the common part, 64 to 127 the profile part.
BISS_ErrorEnum BISS_SetEdsRegister(int handle, std::uint32_t address, std::uint32_t value);
BISS_ErrorEnum BISS_GetEdsRegister(int handle, std::uint32_t address, std::uint32_t* value);
BISS_ErrorEnum BISS_ReadEdsParams(int handle, std::uint32_t slave);
BISS_ErrorEnum BISS_WriteEdsParams(int handle, std::uint32_t slave);

// Files. One that cannot be opened or written gives `invalidFile`.

/// Writes the master's configuration registers as a text dump.
BISS_ErrorEnum BISS_SaveMasterConfig(int handle, const char* path);

/// Writes `values[0]` to `values[count - 1]` as Intel HEX, at the addresses from `start`.
BISS_ErrorEnum BISS_SaveRegister(int handle, const char* path, std::uint32_t start, std::uint32_t count,
                                 const int* values);

/// Reads Intel HEX: `buffer[a]` gets the byte of address a, for a from `start` to `length - 1`.
BISS_ErrorEnum BISS_LoadRegister(int handle, const char* path, std::uint32_t start, std::uint32_t length,
                                 int* buffer);

/// The BiSS-Configuration file: parameters, labels and contents.
BISS_ErrorEnum BISS_SaveDLLConfig(int handle, const char* path);
BISS_ErrorEnum BISS_LoadDLLConfig(int handle, const char* path);

// CRC over the low bytes of `data`, most significant bit first, not inverted.

BISS_ErrorEnum BISS_CalculateCRC(int handle, std::uint32_t polynomial, const std::uint32_t* data,
                                 std::uint32_t count, std::uint32_t* crc);
BISS_ErrorEnum BISS_CalculateCRC_Ex(int handle, std::uint32_t polynomial, std::uint32_t startValue,
                                    const std::uint32_t* data, std::uint32_t count, std::uint32_t* crc);

// The KV1U adapter itself

/// Bit i belongs to line i of 12; a direction bit of 1 is an output. Both do nothing on another interface.
BISS_ErrorEnum BISS_SetKv1uPins(int handle, std::uint32_t directions, std::uint32_t levels);
BISS_ErrorEnum BISS_GetKv1uPins(int handle, std::uint32_t* directions, std::uint32_t* levels);

/// Sets the SPI clock to 6 MHz / (divisor + 1).
BISS_ErrorEnum BISS_SetFtdiFreq(int handle, std::uint32_t divisorHigh, std::uint32_t divisorLow);

}  // extern "C"
