#include "protocol/command_flow.h"

#include "protocol/control_word.h"

namespace biss {
namespace {

using namespace control_word;

constexpr std::int32_t slaveCount = 8;
constexpr std::uint32_t commandBits = 2;
constexpr std::uint8_t commandMask = 0x03;

// After the opening come a start bit, the frames of the answer, the last of which carries the execute bit,
// and a closing frame.
constexpr std::int32_t startPosition = openingBits;
constexpr std::int32_t executePosition = startPosition + slaveCount;
constexpr std::int32_t closingPosition = executePosition + 1;

constexpr std::int32_t openingTailStage = acknowledgeFrames;
constexpr std::int32_t firstAnswerStage = openingTailStage + 1;
constexpr std::int32_t closingStage = firstAnswerStage + slaveCount;
constexpr std::int32_t completeStage = closingStage + 1;

// CTS is 0, and the selection goes out with slave 0 first.
std::uint32_t payload(std::uint8_t selection, std::uint8_t command) {
    std::uint32_t bits = 0;
    for (std::int32_t slave = 0; slave < slaveCount; ++slave) bits = bits << 1 | ((selection >> slave) & 1);
    return bits << commandBits | (command & commandMask);
}

}  // namespace

CommandCommunicationFlow::CommandCommunicationFlow(std::uint8_t selection, std::uint8_t command)
    : toAllSlaves_(selection == 0), bits_(withCrc(payload(selection, command), openingPayloadBits)) {}

bool CommandCommunicationFlow::isComplete() const {
    return cdsStage_ == completeStage;
}

bool CommandCommunicationFlow::isCdmComplete() const {
    return cdmPosition_ == closingPosition;
}

CdmChoice CommandCommunicationFlow::peekCdm() const {
    return CdmChoice::fixed(cdmPosition_ == startPosition || cdmPosition_ == executePosition ||
                            bitInFrame(bits_, openingBits, cdmPosition_));
}

bool CommandCommunicationFlow::expectsCds() const {
    return cdsStage_ != openingTailStage && cdsStage_ < closingStage;
}

void CommandCommunicationFlow::lastReceivedCds(bool cds) {
    requireIncomplete();
    if (cdsStage_ < openingTailStage) {
        if (cds) acknowledges_ |= 1U << cdsStage_;
        advance();
    } else if (cdsStage_ == openingTailStage) {
        if (cdmPosition_++ != startPosition) return;
        cdsStage_ = firstAnswerStage;
        // Nobody answers a command to all slaves.
        if (toAllSlaves_) cdmPosition_ = executePosition;
    } else if (cdsStage_ == closingStage) {
        cdsStage_ = completeStage;
    } else if (toAllSlaves_) {
        cdsStage_ = closingStage;
        cdmPosition_ = closingPosition;
    } else {
        if (cds) answer_ |= 1U << (cdsStage_ - firstAnswerStage);
        advance();
    }
}

}  // namespace biss
