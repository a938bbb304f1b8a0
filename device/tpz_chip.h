#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "device/chip_layout.h"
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
        registersOverSsi = 0,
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

    /// Fails only when the adapter does; a slave that does not answer is the end of the chain.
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
    /// A register as the chip was last told or showed it, or else as the image or chain detection shows it;
    /// none where nothing does.
    std::optional<int> chipRegister(int address) const;
    /// A parameter that shapes the frame, as the chip has it, where that is known.
    std::optional<std::uint32_t> chipParam(std::uint32_t id) const;
    bool chipHas(std::uint32_t id) const { return chipParam(id).value_or(0) != 0; }
    /// Whether a failed write may have changed a register of the parameter.
    bool paramInDoubt(std::uint32_t id) const;
    /// Whether a failed write may have changed a register that shapes the frame.
    bool frameInDoubt() const;
    /// Whether what the handle knows of the chip at its chain position gives the chip's frame.
    bool frameKnown() const;
    /// Whether what the handle knows of the chips whose frames come before this one's gives their lengths.
    bool framesAheadKnown() const;
    /// Whether the image is of the chip at this chain position, or has never been read from any.
    bool imageCountsForChip() const;
    /// Registers 0 and 3 as chain detection found them, while nothing since may have changed them.
    std::optional<int> detectedRegister(int address) const;
    /// Takes the chip to hold what the image holds in each register that has not been transferred; tells
    /// whether there was one.
    bool takeImageForChip();
    /// Puts away what the handle knows of the chip at its chain position and takes up what it knows of the
    /// chip at `position`.
    void moveToChainPosition(int position);
    /// Forgets the chain and its chips, as a new adapter may serve another.
    void forgetLine();
    /// Notes the bank that the chip at `position` shows, which chain detection found there, and whether its
    /// copies are of the configuration; a chip that refuses to tell is no failure.
    BISS_ErrorEnum noteShownBank(int position, int ownPosition);
    /// Takes what chain detection read of the chip at another position than this one into its record.
    void noteDetectedChip(int position);
    bool sendsThreeCopies() const { return isSet(TPZ_PARAM_SSI) && isSet(TPZ_PARAM_STATUS_FORM); }
    std::uint32_t readField(tpz::FieldDescriptor field) const;
    std::uint8_t writeField(tpz::FieldDescriptor field, std::uint32_t value);
    void mirrorFrameFormat();

    void setComParam(BISS_ComParamEnum id, std::uint32_t value) const;
    void setFrameParam(int channel, BISS_FrameParamEnum id, std::uint32_t value) const;
    std::uint32_t frameParam(int channel, BISS_FrameParamEnum id) const;
    BISS_ErrorEnum writeMasterParams();
    BISS_ErrorEnum setUpRegisterAccess(OperatingMode mode);
    BISS_ErrorEnum setUpSsiRegisterWrite();
    void setUpSensorChannels();
    void setUpOwnChannel();
    void setUpNeighbourChannel(int position);
    void setUpRepeatedChannels();
    void clearChannelsFrom(int first);
    int channelOf(int position) const { return chainCount_ != 0 ? chainCount_ - position - 1 : 0; }
    int leadingZeroBits(int position) const;

    TpzResult acquireRun(Cycles& cycles, int* index) const;
    TpzResult acquireSingly(Cycles& cycles, int* index) const;

    /// Transfers with this chip, which also keep what it has been told or has shown.
    BISS_ErrorEnum readSlave(int address, std::uint32_t* count, int* values);
    BISS_ErrorEnum readSlave(int address, int* value);
    BISS_ErrorEnum writeSlave(int address, std::span<const int> values);
    BISS_ErrorEnum writeSlave(int address, int value);
    /// One register of the slave at `position`, kept nowhere.
    BISS_ErrorEnum readSlaveAt(int position, int address, int* value) const;
    enum class Transfer { read, write };
    void noteChipRegisters(int address, std::span<const int> values, Transfer transfer);
    void noteFailedWrite(int address, std::span<const int> values);
    OperatingMode prepareParamWrite(std::uint32_t id, std::uint32_t oldValue, int firstRegister);
    /// `*reached` tells whether the chip has taken every register.
    TpzResult sendImageRegisters(int first, int count, OperatingMode mode, bool verify, bool* reached);
    TpzResult sendImageRegister(int address, OperatingMode mode, bool verify, bool* reached);
    TpzResult readParamRange(int first, int end, int blockSize, ParamReading& reading);
    void storeReadRegister(int address, int value, ParamReading& reading);
    TpzResult writeAndCompare(int address, std::span<const int> values, int* results);
    TpzResult writeConfiguration(bool verify, int* results);
    /// Runs `transfer`, which reaches the registers from `address` upward, where the configuration's bank is
    /// selected, then selects again the bank that was selected before, where that is known.
    TpzResult inConfigurationBank(int address, const std::function<TpzResult()>& transfer);
    TpzResult selectBank(int bank);
    bool chipRunsBissC() const { return chipHas(TPZ_PARAM_BISS_C) && !chipHas(TPZ_PARAM_SSI); }
    /// Whether the chip has been told, or has shown, that it runs SSI or BiSS B.
    bool chipLeftBissC() const;
    bool imageSaysBissC() const { return isSet(TPZ_PARAM_BISS_C) && !isSet(TPZ_PARAM_SSI); }
    /// Register access goes by the image's protocol, so that the image's next write reaches the chip.
    void followImageProtocol() { setState(registersOverSsi, !imageSaysBissC()); }
    TpzResult sendRegister(int address, int value, std::uint32_t mode);
    TpzResult sendParam(std::uint32_t id, std::uint32_t oldValue, int first, int count, bool verify);
    TpzResult writeProtocolRegisters(const std::array<int, tpz::reg::configurationCount>& sent, int* results);

    BISS_ErrorEnum selectRegisterProtocol(bool ssi, OperatingMode mode = lineProbing);
    /// With `confirm`, for a chip that may not run BiSS C, asks the chip there whether it has come back.
    TpzResult enterBissC(bool confirm);
    TpzResult restoreProtocol();
    TpzResult storeAndVerify(int address, std::span<const int> values);
    TpzResult storeImage(bool outsideBissC);
    void beginBlindWrites(bool holdCdm);
    void writeBlind(int address, int value);
    void endBlindWrites();
    TpzResult leaveAnsweringSsi(int* wasSsi, int* wasBissC);
    TpzResult leaveSilentProtocol(bool holdCdm, int* wasSsi, int* wasBissC);
    TpzResult applyStoredFormat(int* wasSsi, int* wasBissC);
    /// What the handle knows of a chip: for its own chain position `chipRegisters_`, `selectedBank_` and
    /// `doubtfulRegisters_`, kept here for the other positions, and to go back to where a chip did not take a
    /// write.
    struct ChipRecord {
        std::array<std::optional<int>, tpz::reg::configurationCount> registers{};
        std::optional<int> bank = tpz::configurationBank;
        std::bitset<tpz::reg::configurationCount> doubtful;

        /// Whether the chip may have been told to run SSI, or a failed write may have told it.
        bool mayRunSsi() const {
            const auto& protocolBits = registers[tpz::reg::protocol];
            return doubtful[tpz::reg::protocol] ||
                   (protocolBits && (*protocolBits & tpz::protocol::ssi) != 0);
        }
    };
    ChipRecord chipRecord() const { return {chipRegisters_, selectedBank_, doubtfulRegisters_}; }
    /// After writes that take the chip out of BiSS C, which it cannot answer: a chip that still answers in
    /// BiSS C has not taken them and gets its record from `before` back.
    TpzResult confirmLeftBissC(const ChipRecord& before);
    /// After writes that should bring the chip back to BiSS C: a chip that does not answer there has not
    /// taken them and gets its record from `before` back.
    TpzResult confirmEnteredBissC(const ChipRecord& before);
    /// After writes that should change the chip's protocol from or to BiSS C, as `wasBissC` tells.
    TpzResult confirmProtocolChange(bool wasBissC, const ChipRecord& before) {
        return wasBissC ? confirmLeftBissC(before) : confirmEnteredBissC(before);
    }
    /// Puts back the record from `before` where the chip is known not to have taken the writes since, and
    /// otherwise marks what they changed as in doubt.
    void takeBackRecord(const ChipRecord& before, bool untaken);

    /// Registers 0 and 3 of the slave at each chain position, as it holds them: they give the length of its
    /// frame.
    std::array<std::uint8_t, biss_api::maxSlaves> reg0Copies_{};
    std::array<std::uint8_t, biss_api::maxSlaves> reg3Copies_{};
    std::array<tpz::FieldDescriptor, TPZ_PARAM_COUNT> descriptors_{};
    std::array<tpz::FieldDescriptor, 2> param24Parts_{};
    std::array<int, tpz::reg::count> image_{};
    std::array<int, tpz::reg::count> corrected_{};
    std::array<int, configSlotCount> config_{};
    std::array<int, stateSlotCount> state_{};
    /// This chip's configuration registers as it was last told or showed them. The image may hold edits that
    /// have not reached it, and its frames must be read as the chip sends them.
    std::array<std::optional<int>, tpz::reg::configurationCount> chipRegisters_{};
    /// The bank that the chip shows at the addresses of its configuration, while that is known. A chip starts
    /// with the configuration's bank.
    std::optional<int> selectedBank_ = tpz::configurationBank;
    /// Configuration registers that a write may have changed or not: until they are written or read again,
    /// nothing tells how the chip sends.
    std::bitset<tpz::reg::configurationCount> doubtfulRegisters_;
    int bissHandle_ = 0;
    int chainCount_ = 0;
    /// The frame that the master was last set up for.
    tpz::FrameLayout programmedFrame_;
    /// What the handle knows of the chips at the other chain positions than its own.
    std::array<ChipRecord, biss_api::maxSlaves> otherChips_{};
    /// The chain positions whose registers 0 and 3 the last chain detection read.
    std::bitset<biss_api::maxSlaves> detectedPositions_;
    /// The chain positions whose copy of register 0, or of register 3, was read while another bank than the
    /// configuration's, or one that nothing told, was selected, and has not been replaced since.
    std::bitset<biss_api::maxSlaves> formatCopyOfOtherBank_;
    std::bitset<biss_api::maxSlaves> optionsCopyOfOtherBank_;
    /// The chain position of the chip that the image was last read from, or `imageOfAnotherLine`.
    std::optional<int> imagePosition_;
    static constexpr int imageOfAnotherLine = -1;
};
