#pragma once

#include <cstdint>

#include "protocol/control_flow.h"
#include "protocol/control_word.h"
#include "protocol/exceptions.h"

namespace biss {

/// The 16 frames that open a register access: CTS, slave id, address and CRC, while the slaves acknowledge.
class RegisterCommunicationHeaderPart final : public PredictableFlow<RegisterCommunicationHeaderPart> {
public:
    /// `acknowledgeOptional` only changes what `expectsCds` reports.
    RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address,
                                    bool acknowledgeOptional = false);

    bool isComplete() const override;
    bool isCdmComplete() const override;
    CdmChoice peekCdm() const override { return CdmChoice::fixed(nextCdm()); }
    void lastReceivedCds(bool cds) override;
    bool expectsCds() const override;
    bool nextCdm() const override;
    void ignoreLastCds() override;
    void skipLastCds();

    /// Bit n is the CDS of frame n, for the first nine frames.
    std::uint16_t acknowledges() const { return acknowledges_; }

private:
    std::uint8_t slaveId_;
    bool acknowledgeOptional_;
    std::uint16_t acknowledges_ = 0;
    /// All that is sent, with the CRC in the low four bits.
    std::uint16_t bits_;
};

/// The frames of one register byte: the wait for the slave's start bit, then eight data and four CRC bits.
/// `Timeout` is thrown when the slave stays busy.
template <typename Part, typename Timeout>
class RegisterBytePart : public PredictableFlow<Part> {
public:
    bool isComplete() const final { return this->cdsStage_ > bitCount; }
    bool isCdmComplete() const final { return this->cdmPosition_ == bitCount; }
    bool isAtStart() const final { return this->cdsStage_ == 0 && startBitWaits_ == 0; }
    bool expectsCds() const final { return !isComplete(); }
    bool expectsStartBit() const final { return this->cdsStage_ == 0; }

    void skipLastCds() {
        if (expectsStartBit()) {
            throw exception::CommunicationFailed("skipLastCds is not possible for the 'S' bit");
        }
        this->requireIncomplete();
        this->advance();
    }

    std::uint8_t data() const { return static_cast<std::uint8_t>(bits_ >> control_word::crcBits); }
    std::uint8_t crc() const { return bits_ & ((1 << control_word::crcBits) - 1); }

protected:
    static constexpr std::int32_t bitCount = control_word::byteBits + control_word::crcBits;

    void awaitStartBit(bool cds) {
        if (cds) this->advance();
        if (++startBitWaits_ > maxStartBitWaits) {
            throw Timeout("Wait for slave busy timeout. CDS S bit set not set to high");
        }
    }

    /// The byte above its CRC; the highest bit is the first on the line.
    std::uint16_t bits_ = 0;

private:
    static constexpr std::int32_t maxStartBitWaits = 20;

    std::int32_t startBitWaits_ = 0;
};

/// One byte written to a register; the slave echoes every bit one frame late.
class WriteRegisterCommunicationPart final
    : public RegisterBytePart<WriteRegisterCommunicationPart, exception::RegisterCommunicationFailed> {
public:
    explicit WriteRegisterCommunicationPart(std::uint8_t data);

    CdmChoice peekCdm() const override;
    void lastReceivedCds(bool cds) override;
    bool nextCdm() const override;
    void ignoreLastCds() override;
};

/// One byte read from a register; its owner asks whether the CRC is right.
class ReadRegisterCommunicationPart final
    : public RegisterBytePart<ReadRegisterCommunicationPart, exception::RegisterAccessFailed> {
public:
    CdmChoice peekCdm() const override;
    void lastReceivedCds(bool cds) override;
    bool nextCdm() const override { throwNotImplemented(); }
    void ignoreLastCds() override { throwNotImplemented(); }

    bool crcMatches() const { return bits_ == control_word::withCrc(data(), control_word::byteBits); }
};

}  // namespace biss
