/*
 * Wraps one BISS_* handle for the fuzzers: it is opened and given an adapter on construction, and
 * closed on destruction. The reading methods give the entries freshly allocated arrays of exactly
 * the size requested. `useConfiguration` joins them into one pass: it programs the master, reads a
 * frame, then fetches contents, a run of frames and the labels. Apart from `readFrame`, the
 * methods drop the results, because a failure is acceptable there and only a crash or an overrun
 * counts.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "connection/biss_api.h"
#include "tests/fuzz/support/fuzzer.h"

namespace fuzz {

/// An open connection. Its arrays are no longer than the entries ask for, so that an overrun shows.
class Connection {
public:
    using Words = std::vector<std::uint32_t>;

    // `require` aborts the process, so no object exists without an open handle and a selected
    // interface.
    explicit Connection(std::uint32_t interfaceId) {
        require(BISS_Open(&handle_) == BISS_ErrorEnum::ok, "a connection opens");
        require(BISS_SetInterface(handle_, interfaceId, "") == BISS_ErrorEnum::ok, "a sound adapter opens");
    }
    // A copy would close the same handle a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { BISS_Close(handle_); }

    // Lets the object stand directly as the handle argument of the BISS_* entries.
    operator int() const { return handle_; }

    bool readFrame(std::uint32_t mode = biss_api::scd_mode::dataOnly) const {
        Words high(biss_api::maxDataChannels), low(high);
        std::uint32_t crcStatus = 0;
        return BISS_ReadSCD(handle_, high.data(), low.data(), &crcStatus, mode, nullptr) ==
               BISS_ErrorEnum::ok;
    }

    // All three entries share arrays of `count` elements. With a count of 0 the vectors are empty
    // and their pointers may be null.
    void readRun(std::uint32_t count) const {
        Words high(count), low(count), counters(count), status(count);
        BISS_ReadSCDFrames(handle_, count, high.data(), low.data(), counters.data(), status.data());
        BISS_GetSCDFrameEx(handle_, count, 1, high.data(), low.data(), counters.data(), status.data());
        BISS_GetScdFrameContent(handle_, count, 0, 1, low.data());
    }

    /// Programs the master with whatever the connection now holds, and reads by that.
    void useConfiguration() const {
        // Comes before the reads, which would otherwise run on the master's previous settings.
        BISS_WriteMasterParams(handle_);
        readFrame(biss_api::scd_mode::withRegisterAccess);
        for (std::uint32_t channel = 0; channel < biss_api::maxDataChannels; ++channel) {
            // Stays 0 if the query fails without setting it, and the content arrays are then
            // empty.
            std::uint32_t count = 0;
            BISS_GetFrameParam(handle_, channel, BISS_FrameParamEnum::contentCount, &count);
            Words high(count), low(count);
            BISS_GetScdContentEx(handle_, channel, high.data(), low.data());
        }
        readRun(3);
        for (std::uint32_t channel = 0; channel < biss_api::maxDataChannels; ++channel) readLabels(channel);
    }

    /// Into buffers so short that most labels are cut.
    void readLabels(std::uint32_t channel) const {
        std::vector<char> first(labelBufferSize), second(labelBufferSize), third(labelBufferSize);
        BISS_GetSlaveLabel(handle_, channel, first.data(), first.size(), second.data(), second.size(),
                           third.data(), third.size());
        std::uint32_t count = 0;
        BISS_GetFrameParam(handle_, channel, BISS_FrameParamEnum::contentCount, &count);
        // Reading a content that is not there would add it.
        if (count == 0) return;
        // Asks for the last content. The return above also keeps `count - 1` from wrapping round
        // to 4294967295.
        BISS_GetScdContentLabels(handle_, channel, count - 1, first.data(), first.size(), second.data(),
                                 second.size());
    }

private:
    static constexpr std::size_t labelBufferSize = 8;

    int handle_ = 0;
};

}  // namespace fuzz
