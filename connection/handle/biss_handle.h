#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "connection/biss_api.h"
#include "connection/eds/eds_image.h"
#include "connection/handle/adapter.h"
#include "connection/handle/com_params.h"
#include "connection/handle/frame_config.h"
#include "connection/handle/scd_buffer.h"
#include "connection/handle/slave_registers.h"
#include "protocol/master.h"

namespace biss {
struct BissProfile;
}

namespace biss_7lx {

/// The texts that describe the slave of one data channel.
struct ChannelLabels {
    std::string slave;
    std::string manufacturer;
    std::string third;
};

/// The data words of one frame, one for each data channel.
struct FrameWords {
    std::array<std::uint64_t, biss_api::maxDataChannels> words{};
    std::uint32_t count = 0;
    std::uint32_t counter = 0;

    std::span<const std::uint64_t> used() const { return {words.data(), count}; }
};

/// The data words of one data channel, and the counters of the frames that they came in.
struct ChannelWords {
    std::vector<std::uint64_t> words;
    std::vector<std::uint32_t> counters;
};

/// One master and the slaves on its line.
///
/// The operations fail with the classes of `rivo`; those that need the master with `rivo::InvalidInterface`
/// while no interface is selected. What an operation has changed in the master stays changed when it fails.
class BissHandle {
public:
    using Bytes = std::vector<std::uint8_t>;

    BissHandle() = default;
    // Queued register accesses refer to the handle.
    BissHandle(const BissHandle&) = delete;
    BissHandle& operator=(const BissHandle&) = delete;

    // The interface: interface_selection.cpp

    /// Releases the current adapter first, so a failure leaves none selected.
    /// Only an unknown id changes nothing.
    void SetInterface(std::uint32_t id, const std::string& serial);

    /// Takes an open adapter over, in place of the current one.
    void attach(std::unique_ptr<Adapter> adapter);

    std::uint32_t GetInterface() const;
    std::string GetInterfaceInfo(std::uint32_t index) const;
    std::uint32_t failedExchanges() const { return adapter_ ? adapter_->failedExchanges() : 0; }

    /// Stores the version and the revision of the master chip in their communication parameters.
    void readMasterVersion();

    /// Null while no interface is selected.
    Adapter* adapter() { return adapter_.get(); }

    // Parameters and programming the master: configuration.cpp

    ComParamValue& ComParam(BISS_ComParamEnum id);
    const ComParamValue& ComParam(BISS_ComParamEnum id) const;

    void SetFrameParam(std::uint32_t channel, BISS_FrameParamEnum id, std::uint32_t value);
    std::uint32_t GetFrameParam(std::uint32_t channel, BISS_FrameParamEnum id) const {
        return frameConfig_.param(channel, id);
    }

    /// For the contents. Lengths are set with `SetFrameParam`, which also counts the data channels.
    FrameConfig& frameConfig() { return frameConfig_; }
    const FrameConfig& frameConfig() const { return frameConfig_; }

    ChannelLabels& channelLabels(std::uint32_t slave);
    const ChannelLabels& channelLabels(std::uint32_t slave) const { return channelLabels_.at(slave); }

    void WriteMasterParams();
    void InitBissComm();

    // Single-cycle data: acquisition.cpp. Frames that fail their CRC are buffered all the same.

    /// `crcStatus` gets the bit of the last channel with a good CRC, and `registerDone` whether a queued
    /// register access has ended since the last call that succeeded: with this frame, or with a failed one.
    /// Queueing an access forgets one that ended before; one that still waits refuses it with
    /// `rivo::InvalidParameter`.
    FrameWords ReadSCD(std::uint32_t& crcStatus, std::uint32_t mode, bool& registerDone);

    /// Fills `run` with data channel 0. It is complete when this fails with `rivo::UsbDataLoss`.
    void ReadSCDFrames(std::uint32_t count, ChannelWords& run);

    // The buffered frames: buffered_frames.cpp

    FrameWords GetSCDFrame(std::uint32_t frame) const;
    ChannelWords GetSCDFrameEx(std::uint32_t count, std::uint32_t channel) const;

    /// All contents of one frame, counted from the top of the data; those that do not fit are 0.
    std::vector<std::uint64_t> GetScdContent(std::uint32_t channel, std::uint32_t frame) const;

    /// One content of the first `count` frames, counted from the bottom of the data.
    std::vector<std::uint64_t> GetScdFrameContent(std::uint32_t channel, std::uint32_t content,
                                                  std::uint32_t count) const;

    // Registers and commands: register_access.cpp

    /// Returns the number of bytes written.
    std::uint32_t WriteSlaveRegister(std::uint32_t mode, std::uint32_t slave, std::uint32_t address,
                                     const Bytes& data);

    /// Returns at least one byte, but may return fewer than `count`.
    Bytes ReadSlaveRegister(std::uint32_t mode, std::uint32_t slave, std::uint32_t address,
                            std::uint32_t count);

    /// Writes byte by byte, reading each back.
    void VerifyRegister(std::uint32_t mode, std::uint32_t slave, std::uint32_t address, const Bytes& data);

    void SelectSlaveBank(std::uint32_t slave, std::uint32_t bank);
    std::uint16_t ReadSlaveProfileId(std::uint32_t mode, std::uint32_t slave);
    std::uint16_t ReadSlaveManufacturerId(std::uint32_t mode, std::uint32_t slave);
    std::uint64_t ReadSlaveDeviceId(std::uint32_t mode, std::uint32_t slave);
    void WriteMasterRegister(std::uint32_t address, std::uint32_t value);
    std::uint8_t ReadMasterRegister(std::uint32_t address);
    void SendCommand(std::uint32_t selection, std::uint32_t command);

    // The electronic data sheet: eds_transfer.cpp

    biss::eds::SimpleEdsContainer& edsImage() { return edsImage_->container; }
    void ReadEdsParams(std::uint32_t slave);
    void WriteEdsParams(std::uint32_t slave);

    // Finding the slaves: auto_detection.cpp

    /// Replaces the data channels by those of the slaves on the line, and returns the number of slaves. They
    /// are described by the profile file at `path`, or by their EDS when that is empty.
    std::uint32_t AutoDetection(const std::string& path);

private:
    /// Where the EDS lies in the slave.
    struct EdsConfig {
        ComParams::Writable startBank{ComParams::below<ComParams::byteValues>};
    };

    void requireInterface() const;
    biss::Master& master() { return *adapter_->master; }
    void setFrameRate(const ComParamValue& code);
    void countDataChannels() { comParams_.dataChannelCount.store(frameConfig_.activeChannelCount()); }

    void queueRegisterAccess();
    std::uint64_t dataWord(std::size_t frame, std::uint32_t channel) const {
        return frameConfig_.grayRange(channel).decode(scdBuffer_.word(frame, channel));
    }
    ChannelWords channelWords(std::size_t count, std::uint32_t channel) const;

    void checkSlaveAccess(std::uint32_t mode, std::uint32_t slave, std::uint32_t address) const;
    bool slavesCannotAnswer() const;
    void holdCdmForWrite();
    void releaseCdmAfterWrite();
    std::uint64_t readIdentifier(std::uint32_t slave, slave_register::Identifier identifier);
    std::uint64_t identify(std::uint32_t mode, std::uint32_t slave, slave_register::Identifier identifier);

    void readEdsPart(std::uint32_t slave, std::uint32_t bank, biss::eds::Part part);
    void writeEdsPart(std::uint32_t slave, std::uint32_t bank, biss::eds::Part part);

    void programDetectionFrame();
    std::vector<std::uint16_t> readProfileIds();
    void assignChannel(std::uint32_t channel, biss::DataChannel record);
    void configureFromEds(std::uint32_t slaveCount);
    void configureFromProfiles(const std::vector<biss::BissProfile>& profiles);
    std::vector<biss::BissProfile> readProfiles(const std::string& path,
                                                const std::vector<std::uint16_t>& profileIds);
    void lookUpManufacturers(const std::string& text, std::vector<biss::BissProfile>& profiles);

    std::shared_ptr<biss::eds::SimpleEDSconnector> edsImage_ =
        std::make_shared<biss::eds::SimpleEDSconnector>();
    ComParams comParams_;
    EdsConfig edsConfig_;
    std::array<ChannelLabels, biss_api::maxDataChannels> channelLabels_;
    FrameConfig frameConfig_;
    ScdBuffer scdBuffer_;
    bool registerAccessDone_ = false;
    /// Alive while the master holds a queued access.
    std::weak_ptr<void> queuedAccess_;
    /// Last, so that it is released first.
    std::unique_ptr<Adapter> adapter_;
};

}  // namespace biss_7lx
