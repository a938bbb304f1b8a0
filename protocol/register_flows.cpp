#include "protocol/register_flows.h"

#include <type_traits>
#include <utility>

namespace biss {

template <typename Flow, typename Part>
CdmChoice SlaveRegisterFlow<Flow, Part>::peekCdm() const {
    switch (this->cdmPosition_) {
        case headerBits: return header_.peekCdm();
        case readBit: return CdmChoice::fixed(Flow::reads);
        case writeBit: return CdmChoice::fixed(!Flow::reads);
        case startBit: return CdmChoice::fixed(currentPart_.isValid());
        case byteBits: return currentPart_.peekCdm();
        default: return CdmChoice::fixed(false);
    }
}

template <typename Flow, typename Part>
bool SlaveRegisterFlow<Flow, Part>::expectsCds() const {
    if (this->cdsStage_ == inHeader) return header_.expectsCds();
    if (this->cdsStage_ == inByte) return currentPart_.expectsCds();
    return this->cdsStage_ < trailing;
}

template <typename Flow, typename Part>
bool SlaveRegisterFlow<Flow, Part>::expectsStartBit() const {
    return this->cdsStage_ == inByte ? currentPart_.expectsStartBit() : this->cdsStage_ == afterByte;
}

template <typename Flow, typename Part>
void SlaveRegisterFlow<Flow, Part>::lastReceivedCds(bool cds) {
    checkEcho(cds);
    // A 1 after a byte is the slave's refusal of the next address.
    if (this->cdsStage_ == afterByte && cds) return moveTo(complete, allSent);
    step([cds]<typename Stepped>(Stepped& part) {
        part.lastReceivedCds(cds);
        if constexpr (std::is_same_v<Stepped, ReadRegisterCommunicationPart>) {
            if (part.isComplete() && !part.crcMatches()) {
                throw exception::RegisterCommunicationFailed("Data CRC fail");
            }
        }
    });
}

template <typename Flow, typename Part>
void SlaveRegisterFlow<Flow, Part>::ignoreLastCds() {
    if (Flow::reads && this->cdsStage_ == inByte) {
        throw exception::NotSupported("ignoreLastCds makes no sense with read data");
    }
    step([](auto& part) { part.ignoreLastCds(); });
}

template <typename Flow, typename Part>
void SlaveRegisterFlow<Flow, Part>::skipLastCds() {
    if (Flow::reads && isComplete()) return;
    step([](auto& part) { part.skipLastCds(); });
}

// The slave echoes R and W one frame late, and refuses the address by inverting one of them.
template <typename Flow, typename Part>
void SlaveRegisterFlow<Flow, Part>::checkEcho(bool cds) const {
    if ((this->cdsStage_ == readEcho && cds != Flow::reads) ||
        (this->cdsStage_ == writeEcho && cds == Flow::reads)) {
        throw exception::RegisterAccessFailed();
    }
}

// Passes one frame; `stepPart` passes it in the header or in the byte, whichever is in progress.
template <typename Flow, typename Part>
template <typename StepPart>
void SlaveRegisterFlow<Flow, Part>::step(StepPart stepPart) {
    this->requireIncomplete();
    switch (this->cdsStage_) {
        case inHeader:
            // The header's last frame already carries R.
            stepPart(header_);
            if (header_.isCdmComplete()) ++this->cdmPosition_;
            if (header_.isComplete()) this->cdsStage_ = readEcho;
            return;
        case inByte:
            stepPart(currentPart_);
            if (currentPart_.isCdmComplete()) ++this->cdmPosition_;
            if (currentPart_.isComplete()) self().finishByte();
            return;
        case afterByte: return self().wantsMoreBytes() ? moveTo(inByte, byteBits) : moveTo(trailing, allSent);
        case trailing: return moveTo(complete, allSent);
        default: return this->advance();
    }
}

WriteSlaveRegisterCommunicationFlow::WriteSlaveRegisterCommunicationFlow(std::uint8_t slaveId,
                                                                         std::uint8_t address,
                                                                         std::vector<std::uint8_t> data)
    : SlaveRegisterFlow({slaveId, address}, WriteRegisterCommunicationPart{data.at(0)}),
      data_(std::move(data)) {}

bool WriteSlaveRegisterCommunicationFlow::nextCdm() const {
    // Without a look at the CDS, the slave's start bit is taken to come at once.
    return peekCdm().onCds1 != 0;
}

void WriteSlaveRegisterCommunicationFlow::finishByte() {
    ++bytesDone_;
    if (!wantsMoreBytes()) return moveTo(complete, allSent);
    currentPart_ = WriteRegisterCommunicationPart{data_[bytesDone_]};
    moveTo(afterByte, startBit);
}

ReadSlaveRegisterCommunicationFlow::ReadSlaveRegisterCommunicationFlow(std::uint8_t slaveId,
                                                                       std::uint8_t address,
                                                                       std::uint8_t count,
                                                                       bool acknowledgeOptional)
    : SlaveRegisterFlow({slaveId, address, acknowledgeOptional}, {}), count_(count) {
    received_.reserve(count);
}

void ReadSlaveRegisterCommunicationFlow::finishByte() {
    received_.push_back(currentPart_.data());
    if (!wantsMoreBytes()) return moveTo(afterByte, idleBit);
    currentPart_ = {};
    moveTo(afterByte, startBit);
}

template class SlaveRegisterFlow<WriteSlaveRegisterCommunicationFlow, WriteRegisterCommunicationPart>;
template class SlaveRegisterFlow<ReadSlaveRegisterCommunicationFlow, ReadRegisterCommunicationPart>;

}  // namespace biss
