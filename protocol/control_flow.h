#pragma once

#include <cstdint>

#include "protocol/multi_cycle_data.h"

namespace biss {

/// The least number of frames with CDM 0 before the start bit of a flow.
inline constexpr std::uint32_t leadInFrameCount = 14;

/// The step machine of a BiSS C register access or command, which takes one bit each way per frame.
///
/// A flow does no input or output. Its owner sends the lead-in and the start bit; then, until the flow is
/// complete, runs a frame with `peekCdm` and hands the answer to `lastReceivedCds`. A flow that has thrown
/// is of no further use, except for reading its results.
class ControlCommunicationFlow {
public:
    virtual ~ControlCommunicationFlow() = default;

    /// Every CDS has been taken.
    virtual bool isComplete() const = 0;

    /// Every CDM has been handed out.
    virtual bool isCdmComplete() const = 0;

    virtual bool isAtStart() const { return cdsStage_ == 0; }

    /// The flow is ready for its start bit.
    virtual bool isValid() const { return true; }

    /// The CDM of the next frame.
    virtual CdmChoice peekCdm() const = 0;

    /// How many of the next frames can be run in one batch, with their answers taken afterwards.
    /// Looks at no more than `count` frames, unless that is 0,
    /// and stores up to `count` CDMs, unless `cdm` is null.
    virtual std::uint32_t predictCdmSkipping(std::uint8_t* cdm, std::uint32_t count) const = 0;

    /// Likewise, how many frames remain when every CDS is ignored.
    virtual std::uint32_t predictCdmIgnoring(std::uint8_t* cdm, std::uint32_t count) const = 0;

    /// Checks and stores the CDS of the frame just run, and moves on.
    virtual void lastReceivedCds(bool cds) = 0;

    /// The CDS of the next frame carries information.
    virtual bool expectsCds() const = 0;

    /// The CDS of the next frame may be the slave's start bit, so the frame cannot be batched.
    virtual bool expectsStartBit() const { return false; }

    /// The CDM of the next frame when the CDS is ignored. Only flows that read nothing offer it.
    virtual bool nextCdm() const = 0;

    /// Moves on as if the CDS had been the expected one.
    virtual void ignoreLastCds() = 0;

    std::int32_t cdmPosition() const { return cdmPosition_; }
    std::int32_t cdsStage() const { return cdsStage_; }

protected:
    ControlCommunicationFlow() = default;
    ControlCommunicationFlow(const ControlCommunicationFlow&) = default;
    ControlCommunicationFlow& operator=(const ControlCommunicationFlow&) = default;

    void advance() {
        ++cdmPosition_;
        ++cdsStage_;
    }

    /// Fails with `std::overflow_error` when the flow is complete.
    void requireIncomplete() const;

    std::int32_t cdmPosition_ = 0;
    std::int32_t cdsStage_ = 0;
};

/// Gives a flow its predictions, which step a copy of it. `Flow` adds `skipLastCds`: it moves on without
/// looking at the CDS like `ignoreLastCds`, but refuses to pass a start bit of the slave.
template <typename Flow>
class PredictableFlow : public ControlCommunicationFlow {
public:
    std::uint32_t predictCdmSkipping(std::uint8_t* cdm, std::uint32_t count) const final {
        Flow copy = static_cast<const Flow&>(*this);
        std::uint32_t frames = 0;
        while (goesOn(copy, frames, count) && !copy.expectsStartBit() && copy.peekCdm().isFixed()) {
            store(cdm, count, frames++, copy.peekCdm().onCds0 != 0);
            copy.skipLastCds();
        }
        return frames;
    }

    std::uint32_t predictCdmIgnoring(std::uint8_t* cdm, std::uint32_t count) const final {
        Flow copy = static_cast<const Flow&>(*this);
        std::uint32_t frames = 0;
        while (goesOn(copy, frames, count)) {
            store(cdm, count, frames++, copy.nextCdm());
            copy.ignoreLastCds();
        }
        return frames;
    }

private:
    static bool goesOn(const Flow& flow, std::uint32_t frames, std::uint32_t limit) {
        return !flow.isComplete() && (limit == 0 || frames < limit);
    }

    static void store(std::uint8_t* cdm, std::uint32_t room, std::uint32_t index, bool bit) {
        if (cdm != nullptr && index < room) cdm[index] = bit;
    }
};

}  // namespace biss
