#pragma once

#include <cstdint>

#include "protocol/control_flow.h"
#include "protocol/exceptions.h"

namespace biss {

/// Sends a BiSS command to the selected slaves, or to all when the selection is 0.
class CommandCommunicationFlow final : public PredictableFlow<CommandCommunicationFlow> {
public:
    CommandCommunicationFlow(std::uint8_t selection, std::uint8_t command);

    bool isComplete() const override;
    bool isCdmComplete() const override;
    CdmChoice peekCdm() const override;
    void lastReceivedCds(bool cds) override;
    bool expectsCds() const override;
    bool nextCdm() const override { throwNotImplemented(); }
    void ignoreLastCds() override { throwNotImplemented(); }
    void skipLastCds() { lastReceivedCds(false); }

    /// Bit n is the CDS of frame n, for the first nine frames. The flow does not check them.
    std::uint16_t acknowledges() const { return acknowledges_; }

    /// Bit n is the answer of slave n; 0 for a command to all.
    std::uint8_t answer() const { return answer_; }

private:
    bool toAllSlaves_;
    /// CTS, selection and command above their CRC; the highest bit is the first on the line.
    std::uint16_t bits_;
    std::uint16_t acknowledges_ = 0;
    std::uint8_t answer_ = 0;
};

}  // namespace biss
