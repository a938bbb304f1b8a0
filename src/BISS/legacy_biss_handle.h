#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/value64.h"
#include "src/BISS/failure_log.h"
#include "src/BISS/master_image.h"
#include "src/BISS/master_registers.h"
#include "src/BISS/parameter_ids.h"
#include "src/BISS/result.h"
#include "src/BISS/scd_content.h"
#include "src/legacy_parallel_port.h"
#include "src/legacy_slave_image.h"
#include "src/usb/adapter_package.h"
#include "src/usb/legacy_usb_link.h"
#include "src/usb/usb_kit.h"

namespace legacy {

void GetLibraryVersion(std::int32_t& major, std::int32_t& minor);

enum class InfoText : std::uint32_t { device = 0, driverVersion = 1 };

/// The state of the control frame that the library clocks out itself, one bit per BiSS frame.
struct ControlFrameState {
    std::uint8_t cdmStep = 0;
    std::uint8_t cdmData = 0;
    std::uint8_t cdsExpected = 0;
    std::uint8_t cdmAddress = 0;
    std::uint8_t cdmSlaveId = 0;
    std::uint8_t cdmCommand = 0;
    std::string cdmBits;
    std::string cdsCrcBits;
    std::string cdmCrcBits;
    std::uint8_t cdsWaitCount = 0;
    bool cdmDone = false;
};

/// One frame of the last USB acquisition.
struct StoredFrame {
    std::uint32_t counter = 0;
    std::uint32_t status = 0;
    std::array<Value64, channelCount> words{};
};

/// One BiSS master and the slaves on its line, behind any of the interface types. One thread at a time.
///
/// Each group of operations has a source file of its own, named above it.
class LegacyBissHandle {
public:
    /// The mask that writes a whole register without reading it first.
    static constexpr std::int32_t noMask = -1;

    // interface_selection.cpp

    /// `name` is the port address in hexadecimal, the KV1U's device name or the end of a USB adapter's
    /// serial number; the empty name selects the default.
    Result SetInterface(InterfaceType type, const std::string& name);
    Result GetInterface(InterfaceType& type) const;

    /// Copies the whole text and its terminator.
    Result GetInterfaceInfo(InfoText index, char* buffer) const;
    static Result Reserved();
    Result SetKv1uPins(std::uint32_t directions, std::uint32_t values);
    Result GetKv1uPins(std::uint32_t& directions, std::uint32_t& values);
    Result SetFtdiFreq(std::uint32_t high, std::uint32_t low);
    static bool IsLibraryLoadable(const std::string& fileName);
    static bool IsPortDriverPresent();
    static bool IsFtdiDriverPresent();
    static Result OpenCard();

    // master_access.cpp

    /// Identifies the master first if that has not succeeded yet.
    MasterInfo GetMasterInfo();
    void IdentifyMaster();
    Result TestMasterRegister(std::uint8_t address);
    Result WriteMasterRegister(std::uint32_t address, std::uint32_t value, std::int32_t mask = noMask);
    Result ReadMasterRegister(std::uint32_t address, std::uint32_t& value);

    /// Writes the image's value of one register and verifies it.
    Result CommitMasterRegister(std::uint8_t address, bool onlyIfChanged);
    Result ReadEndOfTransmission(bool& ended);

    /// Takes the byte from `snapshot`, or from the master when that is empty.
    Result ReadMasterRegisterFrom(std::uint32_t address, std::uint8_t& value,
                                  std::span<const std::uint8_t> snapshot);

    /// The value that the parameters call for, not the one that the master holds.
    Result GetMasterRegister(std::uint32_t index, std::uint32_t& value);

    // parameters.cpp

    Result SetComParam(ComParam id, std::uint32_t value);
    Result GetComParam(ComParam id, std::uint32_t& value) const;
    Result SetFrameParam(std::uint32_t channel, FrameParam id, std::uint32_t value);
    Result GetFrameParam(std::uint32_t channel, FrameParam id, std::uint32_t& value) const;
    static Result SaveRegister(const std::string& fileName, std::uint32_t start,
                               std::span<const std::uint32_t> data);
    static Result LoadRegister(const std::string& fileName, std::uint32_t start,
                               std::span<std::uint32_t> data);
    static Result CalculateCrc(std::uint32_t polynomial, std::uint32_t start,
                               std::span<const std::uint32_t> data, std::uint32_t& crc);
    const LegacySlaveImage& parameters() const { return parameters_; }

    // master_programming.cpp

    Result ComputeMasterImage();
    Result WriteMasterParams(bool onlyIfChanged);
    Result ReadMasterParams();

    // error_records.cpp

    static Result GetErrorText(Result code, ErrorClass& errorClass, std::string& text);
    Result RecordError(const ErrorRecordClass& record);
    Result GetLastErrorRecord(Result& code, ErrorClass& errorClass, std::string& text) const;

    // usb_adapter.cpp

    Result OpenUsbAdapter(InterfaceType type, const std::string& name);
    Result CloseUsbAdapter();
    Result SetupUsbAdapter(bool option1, bool option2, bool option3);

    // usb_registers.cpp: `values` and `reported` hold one byte per address.

    Result ReadUsbRegisters(std::span<const std::uint8_t> addresses, std::span<std::uint8_t> values,
                            std::uint8_t& status);
    Result ReadUsbRegisterBlock(std::span<const std::uint8_t> addresses, std::span<std::uint8_t> values,
                                std::uint8_t& status);
    Result ReadUsbRegisterValues(std::span<const std::uint8_t> addresses, std::span<std::uint8_t> values);
    Result WriteUsbRegisters(std::span<const RegisterPair> pairs, std::span<std::uint8_t> reported,
                             std::uint8_t& status);
    Result WriteUsbRegisterValues(std::span<const RegisterPair> pairs);
    Result WriteUsbInstruction(bool noWait, bool abort);

    // content_tables.cpp: a channel, label, index or count out of range changes nothing and reads as empty.

    std::string GetChannelLabel(std::int32_t channel, Label index, Table table) const;

    /// The detected slave label is the concatenation of its parts; no other label uses `part`.
    void SetChannelLabel(std::int32_t channel, Label index, std::string_view text, std::uint8_t part,
                         Table table);
    void ClearSlaveLabelParts(std::int32_t channel);
    void SetContent(std::int32_t channel, std::int32_t index, const ScdContentClass& content, Table table);
    ScdContentClass GetContent(std::int32_t channel, std::int32_t index, Table table) const;
    Result ResizeContents(std::uint32_t channel, std::int32_t count, Table table);
    void ReleaseContents(std::uint32_t channel, Table table);

private:
    template <typename T>
    using PerChannel = std::array<T, channelCount>;

    // interface_selection.cpp
    Result openParallelPort(const std::string& name);
    Result openKv1u(const std::string& name);
    Result openUsb(const std::string& name);
    Result openTransport(const std::string& name);
    Result startMaster();
    std::string& infoText(InfoText index) { return infoText_[static_cast<std::size_t>(index)]; }

    // master_access.cpp
    Result writeThroughTransport(RegisterPair pair);
    Result readThroughTransport(std::uint8_t address, std::uint8_t& value);

    // master_programming.cpp
    Result readChannelParams(std::uint32_t channel, bool firstGeneration);
    Result readLineParams();

    // usb_adapter.cpp
    bool findUsbAdapter(InterfaceType type, const std::string& name);
    std::uint8_t usbFlags(std::uint8_t options = adapter_flag::standard) const;

    /// Sends one request with the standard flags; MasterCommFailed when it is not taken.
    Result sendUsbRequest(AdapterCommand command, std::span<const RegisterPair> pairs,
                          std::chrono::milliseconds timeout = adapterTimeout);

    /// A failed read leaves `reply` as it was.
    UsbStatus readUsbReply(AdapterReply& reply, std::chrono::milliseconds timeout = adapterTimeout);

    // usb_registers.cpp
    Result awaitUsbReply(std::uint8_t firstAddress, AdapterReply& reply);
    Result awaitInstructionEnd(std::uint8_t written, std::uint8_t& reported, std::uint8_t& status);

    // content_tables.cpp
    bool hasContent(std::int32_t channel, std::int32_t index, Table table) const;

    PerChannel<std::vector<ScdContentXmlClass>> contentDescriptions_;
    std::array<PerChannel<std::vector<ScdContentClass>>, tableCount> contentTables_;
    std::array<PerChannel<std::array<std::string, labelCount>>, tableCount> channelLabels_;
    PerChannel<std::vector<std::string>> slaveLabelParts_;

    MasterInfo master_;
    MasterRegisterWords masterRegisterShadow_{};
    MasterRegisterWords masterRegisterImage_{};
    bool masterProgrammed_ = false;  ///< whether the shadow can be trusted to tell what the master holds

    ControlFrameState controlFrame_;
    bool registerRequestActive_ = false;

    std::optional<LegacyParallelPort> parallelPort_;
    LegacyUsbLink ftdiLink_;
    InterfaceType interfaceType_ = InterfaceType::none;

    LegacySlaveImage parameters_;
    std::uint32_t dataChannelCount_ = 0;
    LongChannel longChannel_;
    PerChannel<Value64> channelWords_{};

    UsbDevice usbDevice_;
    UsbPipe inputPipe_;
    UsbPipe outputPipe_;
    std::vector<StoredFrame> storedFrames_;
    bool highSpeedWarning_ = false;
    bool agsRewritePending_ = false;

    std::array<std::string, 2> infoText_;
    FailureLog failureLog_;
};

}  // namespace legacy
