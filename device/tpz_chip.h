#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "device/chip_layout.h"
#include "device/chip_link.h"
#include "device/line_record.h"
#include "device/master_preparation.h"
#include "device/sensor_frame.h"
#include "device/tpz_result.h"

/// The object behind one handle: the image of a TPZ chip's registers and its BiSS connection to that chip.
///
/// Pointers must be valid unless the export of the same name allows null.
class TpzChip {
public:
    /// What the master is programmed for.
    enum OperatingMode : int {
        registerAccess = 0,
        lineProbing = 1,  ///< Register access while the chain or the chip's protocol is unknown.
        sensorData = 2,
        ssiRegisterWrite = 3,
        notSetUp = 4,
    };

    enum StateSlot : int {
        /// The image's protocol, as its last edit left it: 1 for SSI or BiSS B.
        imageOutsideBissC = 0,
        setUpStale = 1,
        operatingMode = 2,
        stateSlotCount = 3,
    };

    static constexpr int configSlotCount = TPZ_CONFIG_LINE_TTL + 1;

    // The connection and the slots: tpz_chip.cpp

    /// Probes the driver libraries and touches no device.
    TpzChip();
    TpzChip(const TpzChip&) = delete;
    TpzChip& operator=(const TpzChip&) = delete;

    /// The connection belongs to the BiSS layer's registry, which also releases it when the library unloads.
    TpzResult open();
    void close();

    TpzResult setConfig(int index, int value);
    TpzResult getConfig(int index, int* value) const;
    TpzResult setState(int index, int value);
    TpzResult getState(int index, int* value) const;

    TpzResult setInterface(std::uint32_t type, const char* device);
    TpzResult getInterface(std::uint32_t* type) const;
    TpzResult getInterfaceInfo(int index, char* text) const;
    TpzResult initialize();
    TpzResult saveMasterConfig(const char* file);

    // The image alone: tpz_chip_image.cpp

    void resetDescriptors();
    TpzResult getRegister(int address, int* value) const;
    TpzResult getCorrectedRegisters(int* flags) const;
    TpzResult writeImageRegister(int address, int value);
    TpzResult writeImageField(std::uint8_t address, std::uint8_t topBit, std::uint8_t width,
                              std::uint32_t value, std::uint8_t* touched);
    std::uint32_t readImageField(std::uint8_t address, std::uint8_t topBit, std::uint8_t width) const;
    TpzResult getParam(std::uint32_t id, std::uint32_t* value) const;
    TpzResult setParamBits(std::uint32_t id, std::uint32_t value, std::uint8_t* firstRegister,
                           std::uint8_t* registerCount);
    TpzResult getParam24Part(std::uint32_t part, std::uint32_t* value) const;
    TpzResult setParam24Part(std::uint32_t part, std::uint32_t value);
    TpzResult saveParams(const char* file) const;
    TpzResult loadParams(const char* file);

    // Programming the master: tpz_chip_setup.cpp

    /// Does nothing when the master is set up for `mode` already.
    BISS_ErrorEnum setUp(OperatingMode mode, bool writeMaster);

    /// A slave that does not answer is the end of the chain. Fails when the adapter does, when a slave
    /// refuses register 0 or 3, which give the length of its frame, and when a slave behind the end answers.
    TpzResult detectChain();

    // Sensor values: tpz_chip_sensor.cpp

    TpzResult readSens(int* out1, int* out2, int* out3, int* out4, std::uint32_t count, int* index);

    // Registers and parameters of the chip: tpz_chip_transfers.cpp

    TpzResult setRegister(int address, int value, std::uint32_t mode);
    TpzResult setParam(std::uint32_t id, std::uint32_t value, std::uint32_t mode);
    TpzResult readChipRegister(int address, int* value);
    TpzResult writeRegisterInMode(int address, int value, OperatingMode mode);
    TpzResult readParams();
    TpzResult writeParams(bool verify, int* results);
    TpzResult writeChipRegisters(std::uint8_t address, int* count, const int* values);
    TpzResult readChipRegisters(std::uint8_t address, int* count, int* values);

    // Operations that change the chip's protocol: tpz_chip_protocol.cpp

    TpzResult writeEeprom();
    TpzResult switchToBiss(int* wasSsi, int* wasBissC);

private:
    struct Cycles;
    struct ParamReading;

    std::uint32_t selectedInterface() const;
    bool hasInterface() const { return selectedInterface() != biss_api::interface_id::none; }
    bool hasUsbInterface() const;
    tpz::MasterVersion masterVersion() const;
    TpzResult identifyMaster();
    int chainPosition() const { return config_[TPZ_CONFIG_CHAIN_POSITION]; }

    std::uint32_t param(std::uint32_t id) const;
    bool isSet(std::uint32_t id) const { return param(id) != 0; }
    std::uint32_t readField(tpz::FieldDescriptor field) const;
    std::uint8_t writeField(tpz::FieldDescriptor field, std::uint32_t value);
    void mirrorFrameFormat();
    bool imageSaysBissC() const { return isSet(TPZ_PARAM_BISS_C) && !isSet(TPZ_PARAM_SSI); }
    /// State slot 0 follows the image's edits. It tells nothing of how a chip is reached: the record does.
    void followImageProtocol() { setState(imageOutsideBissC, !imageSaysBissC()); }

    void setComParam(BISS_ComParamEnum id, std::uint32_t value) const;
    void setFrameParam(int channel, BISS_FrameParamEnum id, std::uint32_t value) const;
    std::uint32_t frameParam(int channel, BISS_FrameParamEnum id) const;
    BISS_ErrorEnum writeMasterParams();
    BISS_ErrorEnum setUpRegisterAccess(OperatingMode mode);
    BISS_ErrorEnum setUpSsiRegisterWrite();
    /// `withTail` adds a channel for the bits behind the chain's last frame, where the master has one to
    /// spare.
    void setUpSensorChannels(bool withTail);
    void setUpOwnChannel(const tpz::ChipFrame& chip);
    void setUpNeighbourChannel(int position);
    void setUpRepeatedChannels();
    void clearChannelsFrom(int first);
    int masterChannels() const;
    int channelOf(int position) const {
        return line_.chainCount() != 0 ? line_.chainCount() - position - 1 : 0;
    }
    int leadingZeroBits(int position) const;
    struct Probe;
    /// Reads registers 0, 3, 2 and 64 of the chip at `position` into the record.
    Probe probeChainPosition(int position);
    /// After detection stopped: TPZ_COMM_FAILED where a slave answers register 0 or 3 at chain position
    /// `next` or behind it, the result of a read where the adapter failed. `nextSilent` tells that the one at
    /// `next` did not answer register 0.
    TpzResult checkNothingBehind(int next, bool nextSilent) const;
    /// Whether a chip that did not answer detection at `position` stays in the chain.
    bool keepsKnownChip(int position, const Probe& probe);
    /// One frame read as the `count` chips found send: TPZ_COMM_FAILED where a frame fails its CRC or bits
    /// follow the last one. `endOpen` tells that the last chip found did not answer, and may hide others.
    TpzResult confirmChainEnd(int count, bool endOpen);

    /// Reads one frame of the chip at `position`, this handle's, as the record has it: whether it came.
    bool sendsItsFrame(int position);
    /// Runs frames, whose data count for nothing, until every slave has left its control frame.
    void endControlFrame() const;
    TpzResult acquireRun(Cycles& cycles, int* index) const;
    TpzResult acquireSingly(Cycles& cycles, int* index) const;

    using Road = tpz::Road;
    using Transfer = tpz::Transfer;
    /// Programs the master for register access on `road`, where it is not so already.
    BISS_ErrorEnum reach(Road road, OperatingMode mode = registerAccess);
    BISS_ErrorEnum reachInBissC() { return reach(Road::bissC, registerMode()); }
    OperatingMode registerMode() const;

    /// Transfers with this handle's chip through the link. Reads go in BiSS C; `*count` receives the count of
    /// registers that the transfer reports.
    Transfer readSlave(int address, std::uint32_t* count, int* values);
    Transfer readSlave(int address, int* value);
    /// A write over SSI frames that succeeds has `unanswered` for its outcome, and counts as sent unanswered
    /// where that says written.
    Transfer writeSlave(int address, std::span<const int> values, Road road,
                        tpz::LineRecord::Outcome unanswered = tpz::LineRecord::Outcome::written);
    /// One register of the slave at `position`, kept nowhere.
    BISS_ErrorEnum readSlaveAt(int position, int address, int* value) const {
        return link_.readUnrecorded(position, address, value).result;
    }

    /// Writes where the chip can answer: in BiSS C, and over SSI frames only to a chip outside BiSS C by the
    /// record that answered nothing there, neither acknowledgement nor refusal. `*road` receives the road
    /// of the write that counted. `overSsiFrames`, where not empty, goes there in place of `values`.
    Transfer writeToChip(int address, std::span<const int> values, Road* road = nullptr,
                         std::span<const int> overSsiFrames = {});
    Transfer writeToChip(int address, int value, Road* road = nullptr) {
        return writeToChip(address, std::span{&value, 1}, road);
    }
    /// Writes over SSI frames to a chip that answered nothing; one that may now run BiSS C is asked again.
    Transfer writeUnanswered(int address, std::span<const int> values, Road road);
    /// How the chip sent before a write: by registers 0 and 3 where they are known, and by what was last
    /// known of them.
    struct Frames {
        std::optional<tpz::ChipFrame> known;
        std::optional<tpz::ChipFrame> last;
    };
    /// Whether `write`, of `values` from `address`, failed in BiSS C with no answer at all; `frames` tell how
    /// the chip sent before the write.
    bool answeredNothing(const Transfer& write, int address, std::span<const int> values,
                         const Frames& frames);
    /// One frame read as the BiSS C frame that this chip would send as `frame` has it, where the chip sends
    /// first: whether it came with a good CRC. Nothing where no frame can tell.
    std::optional<bool> sendsBissCFrame(std::optional<tpz::ChipFrame> frame);
    /// The same for `frame`, and for `other` where that one gave no good CRC, which can only show an answer.
    std::optional<bool> sendsEitherFrame(const std::optional<tpz::ChipFrame>& frame,
                                         const std::optional<tpz::ChipFrame>& other);

    /// How the record says the chip at this handle's position runs; BiSS B where it tells only that the chip
    /// is outside BiSS C, and BiSS C where it cannot tell, so that a write is answered or fails.
    tpz::ChipProtocol chipProtocol() const;
    bool chipRunsBissC() const { return chipProtocol() == tpz::ChipProtocol::bissC; }
    /// The register protocol switch of the protocol switch itself, which programs the master afresh.
    BISS_ErrorEnum setProtocol(bool ssi);

    TpzResult asOneCall(const std::function<TpzResult()>& transfers) { return link_.asOneCall(transfers); }

    /// Writes `values` from `address` to the chip where it can answer. Writes that change the protocol that
    /// the chip runs by the record are confirmed in BiSS C. `*written` receives the result of the write.
    TpzResult sendToChip(int address, std::span<const int> values, Transfer* written = nullptr);
    TpzResult sendToChip(int address, int value, Transfer* written = nullptr) {
        return sendToChip(address, std::span{&value, 1}, written);
    }
    /// Whether the record knows the chip to hold `values` from `address`.
    bool chipShows(int address, std::span<const int> values) const;
    /// Asks the chip in BiSS C what its registers 0 and 2 hold, after writes that should have changed its
    /// protocol to `intended`; `acknowledged` is the write that the chip acknowledged in BiSS C, if any.
    struct Write {
        int address = 0;
        std::span<const int> values;
    };
    TpzResult confirmProtocol(tpz::ChipProtocol intended, const Write& acknowledged);
    /// Reads the registers beside 0 and 2 that shape the frame of a chip that has come back to BiSS C.
    TpzResult rereadFrameRegisters();

    void prepareParamWrite(std::uint32_t id, int firstRegister);
    /// `*reached` tells whether the chip has taken every register.
    TpzResult sendImageRegisters(int first, int count, bool verify, bool* reached);
    TpzResult sendImageRegister(int address, bool verify, bool* reached);
    /// Reads registers 0 to 31 and 120 to 127 into the image, writing corrected values back.
    TpzResult readConfiguration();
    TpzResult readParamRange(int first, int end, int blockSize, ParamReading& reading);
    void storeReadRegister(int address, int value, ParamReading& reading);
    /// Writes `values`, or `overSsiFrames` where the chip is written over SSI frames, which `road` tells;
    /// where `results` is not null, reads back what went in BiSS C.
    TpzResult writeAndCompare(int address, std::span<const int> values, std::span<const int> overSsiFrames,
                              int* results, Road& road);
    struct ConfigurationBlocks;
    ConfigurationBlocks configurationBlocks() const;
    TpzResult writeConfigurationBlocks(ConfigurationBlocks& blocks, bool verify, bool* answers, int* results);
    TpzResult writeConfiguration(bool verify, int* results);
    /// The order in which registers 0 and 2 take the chip to the image's protocol.
    std::array<int, 2> protocolRegisterOrder() const;
    TpzResult writeProtocolRegisters(const std::array<int, tpz::reg::configurationCount>& sent, int* results);
    TpzResult sendRegister(int address, int value, std::uint32_t mode);
    Transfer readBackFromChip(int address, int* value);
    TpzResult sendParam(std::uint32_t id, std::uint32_t oldValue, int first, int count, bool verify);
    /// After a verified write that the chip, outside BiSS C, cannot show; `before` is the protocol it ran.
    void takeUnverified(int address, std::optional<tpz::ChipProtocol> before);
    /// Whether the chip holds the image's registers from `first`, as far as the record tells.
    bool chipHoldsImage(int first, int count) const;
    /// Runs `transfer`, which reaches the registers from `address` upward, where the configuration's bank is
    /// selected, then selects again the bank that was selected before, where that is known.
    TpzResult inConfigurationBank(int address, const std::function<TpzResult()>& transfer);
    /// Selects the configuration's bank, and makes sure that a chip that may have shown another has left it.
    TpzResult selectConfigurationBank();

    TpzResult enterBissC();
    TpzResult restoreProtocol();
    TpzResult storeAndVerify(int address, std::span<const int> values);
    TpzResult storeImage();
    struct Configured;
    TpzResult switchProtocol(Configured& configured);
    TpzResult switchAnsweringChip(Configured& configured);
    /// Sets the master up for writes that nothing answers, and gives their road.
    Road beginBlindWrites(bool holdCdm);
    void writeBlind(Road road, int address, int value);
    void endBlindWrites();
    TpzResult leaveAnsweringSsi(Configured& configured);
    TpzResult leaveSilentProtocol(bool holdCdm, Configured& configured);
    TpzResult applyStoredFormat(Configured& configured);

    std::array<tpz::FieldDescriptor, TPZ_PARAM_COUNT> descriptors_{};
    std::array<tpz::FieldDescriptor, 2> param24Parts_{};
    std::array<int, tpz::reg::count> image_{};
    std::array<int, tpz::reg::count> corrected_{};
    std::array<int, configSlotCount> config_{};
    std::array<int, stateSlotCount> state_{};
    int bissHandle_ = 0;
    /// All that the handle knows of the chips on its line.
    tpz::LineRecord line_;
    /// The frame that the master was last set up for, and the chip's frame that it followed.
    tpz::FrameLayout programmedFrame_;
    std::optional<tpz::ChipFrame> programmedChip_;
    /// The channel that the master was last set up to take the bits behind the chain's last frame with, and
    /// whether the set-up was for runs of frames, which take none.
    std::optional<int> programmedTail_;
    bool setUpForRuns_ = false;
    /// The road that the master was last set up for.
    Road road_ = Road::bissC;
    /// Every register transfer with the chips goes through it.
    tpz::ChipLink link_{line_, [this](Road road) { return reach(road, registerMode()); },
                        [this](int position) { return sendsItsFrame(position); }};
};
