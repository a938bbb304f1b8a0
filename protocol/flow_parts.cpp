/*
 * Steps through the parts of a register access one frame at a time: the opening header, a byte
 * written and a byte read. Each part tracks the position of the next bit to send apart from the
 * stage of the slave's answer, because the answer arrives later than the bit it belongs to. The
 * caller sends what `peekCdm` offers and then reports the received CDS, which is checked or stored
 * before the part moves on. In the byte parts, stage 0 is the wait for the slave's start bit.
 */
#include "protocol/flow_parts.h"

namespace biss {
namespace {

using namespace control_word;

// The header's stages are the acknowledge frames, one for all the frames after them, and the end.
constexpr std::int32_t headerTailStage = acknowledgeFrames;
constexpr std::int32_t headerCompleteStage = headerTailStage + 1;

constexpr std::uint32_t ctsRegisterAccess = 1U << 10;
constexpr std::uint32_t addressBits = 7;
constexpr std::uint8_t addressMask = 0x7F;
constexpr std::uint8_t slaveIdMask = 0x07;

}  // namespace

// Slave 2 and address 0x45 give the payload 0x400 | 0x100 | 0x45 = 0x545, ahead of the CRC.
// `slaveId_` keeps the unmasked value, which `lastReceivedCds` relies on.
RegisterCommunicationHeaderPart::RegisterCommunicationHeaderPart(std::uint8_t slaveId, std::uint8_t address,
                                                                 bool acknowledgeOptional)
    : slaveId_(slaveId),
      acknowledgeOptional_(acknowledgeOptional),
      bits_(withCrc(ctsRegisterAccess | (slaveId & slaveIdMask) << addressBits | (address & addressMask),
                    openingPayloadBits)) {}

bool RegisterCommunicationHeaderPart::isComplete() const {
    return cdsStage_ == headerCompleteStage;
}

bool RegisterCommunicationHeaderPart::isCdmComplete() const {
    return cdmPosition_ == openingBits;
}

bool RegisterCommunicationHeaderPart::expectsCds() const {
    return !acknowledgeOptional_ && cdsStage_ < acknowledgeFrames;
}

bool RegisterCommunicationHeaderPart::nextCdm() const {
    return bitInFrame(bits_, openingBits, cdmPosition_);
}

// Frame n carries the acknowledge of slave n. Only a missing one from the addressed slave fails,
// so for slave 3 a 0 matters in stage 3 alone; an id above 7 is never checked.
void RegisterCommunicationHeaderPart::lastReceivedCds(bool cds) {
    if (cdsStage_ < acknowledgeFrames) {
        if (cds) {
            acknowledges_ |= 1U << cdsStage_;
        } else if (slaveId_ <= slaveIdMask && cdsStage_ == slaveId_) {
            throw exception::RegisterCommunicationFailed();
        }
    }
    ignoreLastCds();
}

void RegisterCommunicationHeaderPart::ignoreLastCds() {
    requireIncomplete();
    skipLastCds();
}

// After the last CDM bit one more call is needed to complete the header. Unlike `ignoreLastCds`,
// this may be called on a complete header, where it changes nothing.
void RegisterCommunicationHeaderPart::skipLastCds() {
    if (cdsStage_ < headerTailStage) {
        advance();
    } else if (isCdmComplete()) {
        cdsStage_ = headerCompleteStage;
    } else {
        ++cdmPosition_;
    }
}

// `bits_` belongs to the base class, so it cannot be set in the initializer list.
WriteRegisterCommunicationPart::WriteRegisterCommunicationPart(std::uint8_t data) {
    bits_ = withCrc(data, byteBits);
}

CdmChoice WriteRegisterCommunicationPart::peekCdm() const {
    // The master repeats its own start bit for as long as the slave is busy.
    if (expectsStartBit()) return {.onCds1 = nextCdm(), .onCds0 = 1};
    return CdmChoice::fixed(nextCdm());
}

bool WriteRegisterCommunicationPart::nextCdm() const {
    return bitInFrame(bits_, bitCount, cdmPosition_);
}

void WriteRegisterCommunicationPart::lastReceivedCds(bool cds) {
    requireIncomplete();
    if (expectsStartBit()) return awaitStartBit(cds);
    // Stage 0 was the start bit, so stage 1 checks frame bit 0. Stages 1 to 8 echo the data and 9
    // to 12 the CRC, which selects the message.
    if (cds != bitInFrame(bits_, bitCount, cdsStage_ - 1)) {
        throw exception::RegisterCommunicationFailed(
            cdsStage_ <= byteBits ? "Register write fail: send DATA bit != received DATA bit"
                                  : "Register write fail: send CRC bit != received CRC bit");
    }
    advance();
}

// Also steps over the start bit, which `skipLastCds` refuses to do.
void WriteRegisterCommunicationPart::ignoreLastCds() {
    requireIncomplete();
    advance();
}

// The master holds 1 while the slave is busy and sends 0 from the moment the start bit arrives.
CdmChoice ReadRegisterCommunicationPart::peekCdm() const {
    return {.onCds1 = 0, .onCds0 = expectsStartBit()};
}

void ReadRegisterCommunicationPart::lastReceivedCds(bool cds) {
    requireIncomplete();
    if (expectsStartBit()) return awaitStartBit(cds);
    // Stage 1 fills bit 11 and stage 12 fills bit 0, the layout that `data()` and `crc()` take
    // apart. A wrong CRC does not fail here.
    if (cds) bits_ |= 1U << (bitCount - cdsStage_);
    advance();
}

}  // namespace biss
