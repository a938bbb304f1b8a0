#pragma once

#include <cstdint>
#include <vector>

#include "protocol/flow_parts.h"

namespace biss {

/// What reading and writing slave registers have in common: the header, the R, W and S bits, then byte after
/// byte with one frame between them in which the slave may refuse to go on.
template <typename Flow, typename Part>
class SlaveRegisterFlow : public PredictableFlow<Flow> {
public:
    bool isComplete() const final { return this->cdsStage_ == complete; }
    bool isCdmComplete() const final { return this->cdmPosition_ == allSent; }
    CdmChoice peekCdm() const final;
    void lastReceivedCds(bool cds) final;
    bool expectsCds() const final;
    bool expectsStartBit() const final;
    void ignoreLastCds() final;
    void skipLastCds();

    /// Bit n is set when the slave with id n has acknowledged.
    std::uint16_t acknowledges() const { return header_.acknowledges(); }

protected:
    enum Position : std::int32_t {
        headerBits,
        readBit,
        writeBit,
        startBit,
        byteBits,
        stopBit,
        idleBit,
        allSent
    };
    enum Stage : std::int32_t { inHeader, readEcho, writeEcho, inByte, afterByte, trailing, complete };

    SlaveRegisterFlow(const RegisterCommunicationHeaderPart& header, const Part& firstPart)
        : header_(header), currentPart_(firstPart) {}

    void moveTo(Stage stage, Position position) {
        this->cdsStage_ = stage;
        this->cdmPosition_ = position;
    }

    RegisterCommunicationHeaderPart header_;
    Part currentPart_;

private:
    template <typename StepPart>
    void step(StepPart stepPart);

    void checkEcho(bool cds) const;

    Flow& self() { return static_cast<Flow&>(*this); }
};

/// Writes consecutive slave registers.
class WriteSlaveRegisterCommunicationFlow final
    : public SlaveRegisterFlow<WriteSlaveRegisterCommunicationFlow, WriteRegisterCommunicationPart> {
public:
    /// Fails with `std::out_of_range` when there is nothing to write.
    WriteSlaveRegisterCommunicationFlow(std::uint8_t slaveId, std::uint8_t address,
                                        std::vector<std::uint8_t> data);

    bool nextCdm() const override;

    /// The bytes that the slave has echoed in full.
    std::uint32_t bytesDone() const { return bytesDone_; }

private:
    friend SlaveRegisterFlow;
    static constexpr bool reads = false;

    bool wantsMoreBytes() const { return bytesDone_ < data_.size(); }
    void finishByte();

    std::vector<std::uint8_t> data_;
    std::uint32_t bytesDone_ = 0;
};

/// Reads consecutive slave registers; at least one, even with a count of 0.
class ReadSlaveRegisterCommunicationFlow final
    : public SlaveRegisterFlow<ReadSlaveRegisterCommunicationFlow, ReadRegisterCommunicationPart> {
public:
    ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId, std::uint8_t address, std::uint8_t count,
                                       bool acknowledgeOptional);

    bool nextCdm() const override { throwNotImplemented(); }

    /// The bytes that have passed their CRC test.
    const std::vector<std::uint8_t>& received() const { return received_; }

private:
    friend SlaveRegisterFlow;
    static constexpr bool reads = true;

    bool wantsMoreBytes() const { return received_.size() < count_; }
    void finishByte();

    std::uint32_t count_;
    std::vector<std::uint8_t> received_;
};

extern template class SlaveRegisterFlow<WriteSlaveRegisterCommunicationFlow, WriteRegisterCommunicationPart>;
extern template class SlaveRegisterFlow<ReadSlaveRegisterCommunicationFlow, ReadRegisterCommunicationPart>;

}  // namespace biss
