#pragma once

#include <cstdint>

namespace biss {

/// The master's control bit (CDM) of one frame, chosen by the slave's control bit (CDS) of the same frame.
struct CdmChoice {
    std::uint8_t onCds1 = 0;
    std::uint8_t onCds0 = 0;

    static constexpr CdmChoice fixed(bool cdm) { return {cdm, cdm}; }
    constexpr bool isFixed() const { return onCds1 == onCds0; }

    friend bool operator==(const CdmChoice&, const CdmChoice&) = default;
};

/// A master that can run the frames of control communication one by one, or in packages. Bits are 0 or 1.
class PackageBasedMultiCycleDataI {
public:
    /// Runs one frame. Mind the order of the arguments, which is not that of `CdmChoice`.
    virtual void sendCdm(std::uint8_t onCds0, std::uint8_t onCds1) = 0;

    /// The CDS of the last frame.
    virtual std::uint8_t lastCds() = 0;

    /// Produces one frame on the adapter's lines, without the master's frame logic.
    virtual void sendCdmDirect(bool cdm) = 0;

    /// Runs `count` frames in one transfer.
    virtual void sendCdmSequence(const CdmChoice* cdm, std::uint32_t count) = 0;

    /// Runs up to `count` frames in one transfer, stores their CDS and returns how many were run.
    virtual std::uint32_t transferCdmSequence(const std::uint8_t* cdm, std::uint8_t* cds,
                                              std::uint32_t count) = 0;

protected:
    ~PackageBasedMultiCycleDataI() = default;
};

}  // namespace biss
