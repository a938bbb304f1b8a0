#include <algorithm>

#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;
using biss_7lx::ChannelWords;

namespace {

void storeRun(const ChannelWords& run, std::uint32_t* high, std::uint32_t* low, std::uint32_t* counters,
              std::uint32_t* status) {
    storeHalves(run.words, high, low);
    if (counters) std::ranges::copy(run.counters, counters);
    if (status) std::fill_n(status, run.words.size(), biss_api::frameStatus);
}

}  // namespace

BISS_ErrorEnum BISS_ReadSCD(int handle, std::uint32_t* high, std::uint32_t* low, std::uint32_t* crcStatus,
                            std::uint32_t mode, std::uint32_t* registerDone) {
    return onHandle(handle, [&](BissHandle& biss) {
        *required(crcStatus) = 0;
        bool done = false;
        const auto frame = biss.ReadSCD(*crcStatus, mode, done);
        storeHalves(frame.used(), high, low);
        storeIfWanted(registerDone, done ? 1U : 0U);
    });
}

BISS_ErrorEnum BISS_ReadSCDFrames(int handle, std::uint32_t count, std::uint32_t* high, std::uint32_t* low,
                                  std::uint32_t* counters, std::uint32_t* status) {
    return onHandle(handle, [&](BissHandle& biss) {
        ChannelWords run;
        try {
            biss.ReadSCDFrames(count, run);
        } catch (const rivo::UsbDataLoss&) {
            // The frames that did arrive are good.
            storeRun(run, high, low, counters, status);
            throw;
        }
        storeRun(run, high, low, counters, status);
    });
}

BISS_ErrorEnum BISS_GetSCDFrame(int handle, std::uint32_t frame, std::uint32_t* high, std::uint32_t* low,
                                std::uint32_t* counter, std::uint32_t* status) {
    return onHandle(handle, [&](const BissHandle& biss) {
        const auto buffered = biss.GetSCDFrame(frame);
        storeHalves(buffered.used(), high, low);
        storeIfWanted(counter, buffered.counter);
        storeIfWanted(status, biss_api::frameStatus);
    });
}

BISS_ErrorEnum BISS_GetSCDFrameEx(int handle, std::uint32_t count, std::uint32_t channel, std::uint32_t* high,
                                  std::uint32_t* low, std::uint32_t* counters, std::uint32_t* status) {
    return onHandle(handle, [&](const BissHandle& biss) {
        storeRun(biss.GetSCDFrameEx(count, channel), high, low, counters, status);
    });
}

BISS_ErrorEnum BISS_GetScdContent(int handle, std::uint32_t channel, std::uint32_t* values) {
    return BISS_GetScdContentEx(handle, channel, nullptr, values);
}

BISS_ErrorEnum BISS_GetScdContentEx(int handle, std::uint32_t channel, std::uint32_t* high,
                                    std::uint32_t* low) {
    return onHandle(handle, [&](const BissHandle& biss) {
        const auto values = biss.GetScdContent(channel, 0);
        if (high) {
            storeHalves(values, high, low);
        } else {
            storeLowHalves(values, low);
        }
    });
}

BISS_ErrorEnum BISS_GetScdFrameContent(int handle, std::uint32_t count, std::uint32_t channel,
                                       std::uint32_t content, std::uint32_t* values) {
    return onHandle(handle, [&](const BissHandle& biss) {
        storeLowHalves(biss.GetScdFrameContent(channel, content, count), values);
    });
}

BISS_ErrorEnum BISS_GetScdFrameContentEx(int handle, std::uint32_t count, std::uint32_t channel,
                                         std::uint32_t content, std::uint64_t* values) {
    return onHandle(handle, [&](const BissHandle& biss) {
        const auto contents = biss.GetScdFrameContent(channel, content, count);
        std::ranges::copy(contents, callerArray(values, contents.size()).begin());
    });
}
