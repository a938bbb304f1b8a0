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
#include "src/BISS/control_frame.h"
#include "src/BISS/failure_log.h"
#include "src/BISS/identification.h"
#include "src/BISS/line_reader.h"
#include "src/BISS/master_image.h"
#include "src/BISS/master_registers.h"
#include "src/BISS/parameter_ids.h"
#include "src/BISS/result.h"
#include "src/BISS/scd_content.h"
#include "src/BISS/scd_frames.h"
#include "src/BISS/slave_registers.h"
#include "src/legacy_parallel_port.h"
#include "src/legacy_slave_image.h"
#include "src/usb/adapter_package.h"
#include "src/usb/legacy_usb_link.h"
#include "src/usb/usb_kit.h"

namespace legacy {

void GetLibraryVersion(std::int32_t& major, std::int32_t& minor);

enum class InfoText : std::uint32_t { device = 0, driverVersion = 1 };

/// One BiSS master and the slaves on its line, behind any of the interface types. One thread at a time.
///
/// Each group of operations has a source file of its own, named above it.
class LegacyBissHandle {
public:
    /// The mask that writes a whole register without reading it first.
    static constexpr std::int32_t noMask = -1;

    /// The same for a slave register.
    static constexpr std::uint8_t allBits = 0xFF;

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

    // contents.cpp: the active contents and labels. An array that is too short gives InvalidParameter.

    /// One value per content, from the last frame that ReadSCD delivered; `high` may be empty.
    Result GetContentValues(std::uint32_t channel, std::span<std::uint32_t> high,
                            std::span<std::uint32_t> low) const;

    /// One value per stored frame; `values` must have exactly that size.
    Result GetContentFrameValues(std::uint32_t channel, std::uint32_t index,
                                 std::span<std::uint32_t> values) const;

    /// Copies detected contents; `withLead` puts the first of channel `source` + 1 in front.
    Result CopyContents(std::uint32_t source, std::uint32_t destination, bool withLead);
    Result SetContentLabel(std::uint32_t channel, std::uint32_t index, std::string_view label,
                           std::string_view unit);
    Result GetContentLabel(std::uint32_t channel, std::uint32_t index, std::string& label,
                           std::string& unit) const;
    Result SetContentInfo(std::uint32_t channel, std::uint32_t index, const ContentInfo& info);
    Result GetContentInfo(std::uint32_t channel, std::uint32_t index, ContentInfo& info) const;

    /// A null text leaves its label as it is.
    Result SetChannelLabels(std::uint32_t channel, const char* manufacturer, const char* slave,
                            const char* status);

    /// The slave label ends before its first comma.
    Result GetChannelLabels(std::uint32_t channel, std::string& manufacturer, std::string& slave,
                            std::string& status) const;

    // line_startup.cpp

    /// Puts the line into a defined state; also the recovery after a time-out.
    Result InitBissComm();

    // scd_acquisition.cpp

    /// Runs one frame. `registerFlag` receives the slave's control bit.
    Result AcquireScd(ScdFrame& frame, std::uint8_t instruction, std::uint32_t* registerFlag = nullptr);
    Result ExtractChannelWords(std::span<const std::uint8_t> blockBytes, std::uint32_t validMask,
                               std::span<Value64, channelCount> words);

    // scd_evaluation.cpp

    /// One checked and decoded word per data channel. `registerRequest` starts the access that the
    /// communication parameters describe; it advances by one bit with every call until `registerEnd` is set.
    Result ReadSCD(std::span<std::uint32_t> high, std::span<std::uint32_t> low, std::uint32_t& validMask,
                   bool registerRequest = false, bool* registerEnd = nullptr);

    // slave_registers.cpp and the files below it: `data` holds one word per register to be moved, and `count`
    // receives the number that were moved, also on failure.

    Result ReadSlaveRegister(RegisterMode mode, std::uint32_t slave, std::uint32_t address,
                             std::span<std::uint32_t> data, std::uint32_t& count);

    /// The mask applies to a single register written by the master.
    Result WriteSlaveRegister(RegisterMode mode, std::uint32_t slave, std::uint32_t address,
                              std::span<const std::uint32_t> data, std::uint32_t& count,
                              std::uint8_t mask = allBits);
    Result ReadRegistersCdm(std::uint32_t slave, std::uint32_t address, std::span<std::uint32_t> data,
                            std::uint32_t& count);
    Result WriteRegistersCdm(std::uint32_t slave, std::uint32_t address, std::span<const std::uint32_t> data,
                             std::uint32_t& count);
    Result ReadRegistersExtended(std::uint32_t slave, std::uint32_t address, std::span<std::uint32_t> data,
                                 std::uint32_t& count);
    Result WriteRegistersExtended(std::uint32_t slave, std::uint32_t address,
                                  std::span<const std::uint32_t> data, std::uint32_t& count);

    // registers_by_master.cpp

    Result ReadRegistersByMaster(std::uint32_t slave, std::uint32_t address, std::span<std::uint32_t> data,
                                 std::uint32_t& count);
    Result WriteRegistersByMaster(std::uint32_t slave, std::uint32_t address,
                                  std::span<const std::uint32_t> data, std::uint32_t& count,
                                  std::uint8_t mask);

    // usb_slave_registers.cpp

    Result ReadUsbSlaveRegisters(std::uint32_t slave, std::uint32_t address, std::span<std::uint32_t> data,
                                 std::uint32_t& count);
    Result WriteUsbSlaveRegisters(std::uint32_t slave, std::uint32_t address,
                                  std::span<const std::uint32_t> data, std::uint32_t& count);

    // registers_bit_by_bit.cpp

    std::uint8_t ControlFrameStep(const ControlRequest& request, ControlProgress& progress);
    Result ControlFrameEvaluate(bool answer, bool last, ControlProgress& progress);
    Result ControlFrameCycle(const ControlRequest& request, bool last, ControlProgress& progress,
                             ScdFrame& frame);
    Result ReadScdWithRegisterRequest(bool registerRequest, bool* registerEnd, ScdFrame& frame);

    // commands.cpp: `idl` has one bit per slave, or is 0 for all of them.

    Result SendCommand(std::uint32_t idl, std::uint32_t command);
    Result SendUsbCommand(std::uint32_t idl, std::uint32_t command);

    /// A slave that does not acknowledge cancels the command, which is not reported.
    Result SendCdmCommand(std::uint32_t idl, std::uint32_t command);
    Result RunInstruction(std::uint8_t instruction);
    static Result TranslateStatus(std::uint32_t status);

    // usb_single_frame.cpp

    Result RequestUsbFrame();
    Result ReadUsbScdBlock(std::uint32_t channels, std::span<std::uint8_t> data, std::uint8_t& status,
                           std::uint32_t& validMask, std::uint8_t instruction);

    // usb_frames.cpp

    /// Stores `count` frames of all channels and delivers those of channel 0.
    Result ReadUsbScdFrames(std::uint32_t count, const FrameArrays& out);
    Result GetUsbScdFrame(std::uint32_t index, std::span<std::uint32_t> high, std::span<std::uint32_t> low,
                          std::uint32_t* counter, std::uint32_t* status) const;
    Result GetUsbScdChannelFrames(std::uint32_t count, std::uint32_t channel, const FrameArrays& out) const;

    /// The stream carries channel 0 only, unchecked.
    Result StartUsbScdStream(std::uint32_t& framesPerPackage);
    Result ReadUsbScdStream(bool stop, const FrameArrays& out);

    // eds.cpp

    Result SetChannelParam(std::uint32_t row, std::uint32_t id, std::uint32_t value);
    Result GetChannelParam(std::uint32_t row, std::uint32_t id, std::uint32_t& value) const;
    Result SetEdsParam(EdsParam number, std::uint32_t value);
    Result GetEdsParam(EdsParam number, std::uint32_t& value) const;
    Result SetEdsRegister(std::uint32_t index, std::uint32_t value);
    Result GetEdsRegister(std::uint32_t index, std::uint32_t& value) const;
    Result SaveEdsImage(const std::string& fileName) const;
    Result LoadEdsImage(const std::string& fileName);
    Result ReadEds(std::uint32_t slave);
    Result WriteEds(std::uint32_t slave);

    // profile_reader.cpp, identifier_reader.cpp, device_reader.cpp: they fill the detected tables.

    bool ReadProfileFile(std::uint32_t channel, const Identification& identification, LineReader& file);
    bool ReadIdentifierFile(std::uint32_t channel, const Identification& identification, LineReader& file);
    void ReportUnknownDevice(std::uint32_t channel, bool manufacturerKnown,
                             const Identification& identification);
    const auto& contentDescriptions() const { return contentDescriptions_; }

    // auto_detection.cpp

    /// Configures the channels from a "*profile*.xml" or "*idbiss*.xml" file, after which the caller programs
    /// the master; or, with an empty path, channel 0 from the first slave's data sheet.
    Result AutoDetection(const std::string& path, std::int32_t& channels);
    void ApplyDetectedChannels(std::uint32_t count);

    // configuration_file.cpp, master_dump.cpp: a file that cannot be written gives InvalidParameter.

    Result SaveDLLConfig(const std::string& fileName) const;
    Result LoadDLLConfig(const std::string& fileName);
    Result SaveMasterConfig(const std::string& fileName);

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
    Result readChannelParams(std::uint32_t channel, const MasterInfo& master);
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

    /// Reads on while `reply` is no confirmation, and gives the status of the last read.
    UsbStatus readUntilConfirmed(AdapterReply& reply, int maxReads);

    // content_tables.cpp
    bool hasContent(std::int32_t channel, std::int32_t index, Table table) const;

    // contents.cpp
    std::vector<ScdContentClass> contentsOf(std::uint32_t channel, Table table) const;
    Result replaceContents(std::uint32_t channel, std::span<const ScdContentClass> contents, Table table);
    void storeContent(std::uint32_t channel, std::int32_t index, const ScdContentClass& content);

    // scd_acquisition.cpp
    std::uint32_t blockCount() const;
    std::uint32_t blockLength(std::uint32_t block) const;
    Result acquireOverLink(std::span<std::uint8_t> bytes, std::uint32_t& validMask, std::uint8_t instruction,
                           std::uint32_t* registerFlag);
    Result acquireByRegisters(std::span<std::uint8_t> bytes, std::uint32_t& validMask,
                              std::uint8_t instruction, std::uint32_t* registerFlag);

    // scd_evaluation.cpp

    /// One bit for each block whose CRC the library has to check.
    std::uint32_t softwareCheckedBlocks() const;

    /// Takes off the CRCs that the master has left in and undoes Gray code; false when a CRC is wrong.
    bool evaluateFrame(ScdFrame& frame);

    // slave_registers.cpp

    /// A read when `written` is empty.
    Result runExtendedTransfer(std::uint32_t slave, std::uint32_t address, std::size_t size,
                               std::span<const std::uint32_t> written, std::uint32_t& count);
    Result awaitExtendedTransfer(std::uint32_t& status);

    // registers_bit_by_bit.cpp
    Result readBitByBit(std::uint32_t slave, std::uint32_t address, std::span<std::uint32_t> data,
                        std::uint32_t& count);
    Result writeBitByBit(std::uint32_t slave, std::uint32_t address, std::span<const std::uint32_t> data,
                         std::uint32_t& count);
    Result prepareBitWrite(bool ssiWrite);
    Result endSsiWrite();

    // usb_slave_registers.cpp
    Result startUsbTransfer(std::span<const RegisterPair> description);
    Result runUsbTransfer(std::span<const RegisterPair> description, std::uint32_t& status);
    Result finishUsbTransfer(std::uint32_t status, std::size_t size, std::uint32_t& count);
    Result abortUsbTransfer(Result failure);
    Result resetAfterFailure(Result failure);

    // usb_single_frame.cpp
    Result awaitUsbFrameEnd(std::uint8_t& status);
    Result awaitUsbConfirmation(AdapterReply& reply);
    void breakIntoSsi();

    // usb_frames.cpp
    Result restoreFrameRate();
    Result requestStream(std::span<const std::uint32_t> sizes);

    // auto_detection.cpp
    Result detectFromEds(std::int32_t& channels);
    Result walkChain(const std::string& path, std::int32_t& channels);
    Result readIdentification(std::uint32_t slave, bool profile, Identification& identification);
    Result describeSlave(const std::string& path, std::uint32_t channel, const Identification& identification,
                         std::uint32_t& furtherSensors);
    void activateChannel(std::uint32_t source, std::uint32_t channel, std::uint32_t dataBits);

    PerChannel<std::vector<ScdContentXmlClass>> contentDescriptions_;
    std::array<PerChannel<std::vector<ScdContentClass>>, tableCount> contentTables_;
    std::array<PerChannel<std::array<std::string, labelCount>>, tableCount> channelLabels_;
    PerChannel<std::vector<std::string>> slaveLabelParts_;

    MasterInfo master_;
    MasterRegisterWords masterRegisterShadow_{};
    MasterRegisterWords masterRegisterImage_{};
    bool masterProgrammed_ = false;  ///< Whether the shadow can be trusted to tell what the master holds.

    ControlFrame controlFrame_;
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
