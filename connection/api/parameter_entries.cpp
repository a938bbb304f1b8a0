/*
 * Gets and sets the parameters, labels and content descriptions that a handle keeps, and starts
 * detection and the writing of master parameters. Each entry runs on the `BissHandle` of its
 * connection and reports failures by exceptions, which the dispatcher turns into result codes.
 * Labels and contents are changed in place through references into the handle. Texts that don't
 * fit the caller's buffers are still delivered, cut, together with a failure.
 */
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>

#include "connection/api/caller_buffers.h"
#include "connection/api/dispatcher.h"
#include "connection/handle/failure_translation.h"

using namespace rivo::BISS_Dll;
using biss_7lx::BissHandle;
using biss_7lx::caughtText;
using biss_7lx::translate;
namespace content_param = biss_api::content_param;

namespace {

// Neither of the two standard exceptions derives from the other, so their order doesn't matter.
constexpr biss_7lx::Translation comParamFailures[] = {
    translate<std::domain_error, rivo::InvalidValue>(caughtText),
    translate<std::invalid_argument, rivo::InvalidParameter>(caughtText),
};

// A null path counts as an empty one. Failures that already carry a code of the interface pass
// unchanged; other standard exceptions become `CommFailed` with their text.
std::uint32_t detectSlaves(BissHandle& biss, const char* profilePath) {
    try {
        return biss.AutoDetection(profilePath ? profilePath : "");
    } catch (const rivo::RvException&) {
        throw;
    } catch (const std::exception& failure) {
        throw rivo::CommFailed(failure.what());
    }
}

// Null keeps the present text, while an empty string clears it.
void assignIfGiven(std::string& target, const char* text) {
    if (text) target = text;
}

/// The results of copying the texts of one call; the caller sees the cut texts, and learns that they are cut.
void requireWhole(std::initializer_list<bool> copiedWhole) {
    // The list is built before the call, so every text has been copied by now, and one that is cut
    // doesn't hold back the others.
    if (!std::ranges::all_of(copiedWhole, std::identity{})) {
        throw rivo::InvalidParameter("Text buffer too small: the text was cut");
    }
}

/// A content that states no count has as many values as its bits can hold.
std::uint32_t valueCountOf(const biss::ScdContentDescription& content) {
    using Limits = std::numeric_limits<std::uint32_t>;
    // A count that is stated wins, and a content without bits has none, so both are returned as
    // they stand.
    if (content.valueCount != 0 || content.bitLength == 0) return content.valueCount;
    // 13 bits give 8192 values. From 32 bits on the shift would be undefined and the count
    // wouldn't fit, so the largest value stands in.
    return content.bitLength < Limits::digits ? 1U << content.bitLength : Limits::max();
}

}  // namespace

BISS_ErrorEnum BISS_SetComParam(int handle, BISS_ComParamEnum id, std::uint32_t value) {
    return onHandle(handle, [&](BissHandle& biss) {
        // The lookup of the parameter runs inside the translation too, so a failure there is
        // mapped like one from `set`.
        biss_7lx::translating(comParamFailures, [&] { biss.ComParam(id).set(value); });
    });
}

BISS_ErrorEnum BISS_GetComParam(int handle, BISS_ComParamEnum id, std::uint32_t* value) {
    // The right side is evaluated first, so the parameter is read before a null `value` is
    // reported.
    return onHandle(handle, [&](BissHandle& biss) { *required(value) = biss.ComParam(id).get(); });
}

BISS_ErrorEnum BISS_SetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id,
                                  std::uint32_t value) {
    return onHandle(handle, [&](BissHandle& biss) { biss.SetFrameParam(channel, id, value); });
}

BISS_ErrorEnum BISS_GetFrameParam(int handle, std::uint32_t channel, BISS_FrameParamEnum id,
                                  std::uint32_t* value) {
    return onHandle(handle, [&](BissHandle& biss) { *required(value) = biss.GetFrameParam(channel, id); });
}

BISS_ErrorEnum BISS_WriteMasterParams(int handle) {
    return onHandle(handle, [](BissHandle& biss) { biss.WriteMasterParams(); });
}

BISS_ErrorEnum BISS_InitBissComm(int handle) {
    return onHandle(handle, [](BissHandle& biss) { biss.InitBissComm(); });
}

BISS_ErrorEnum BISS_AutoDetection(int handle, const char* profilePath, int* slaveCount,
                                  int writeMasterParams) {
    return onHandle(handle, [&](BissHandle& biss) {
        // Checked before the detection, so a null pointer fails without starting one.
        int& count = *required(slaveCount);
        // Stored before the master parameters are written, so the caller has the count even if the
        // writing fails.
        count = static_cast<int>(detectSlaves(biss, profilePath));
        if (writeMasterParams != 0) biss.WriteMasterParams();
    });
}

BISS_ErrorEnum BISS_SetSlaveLabel(int handle, std::uint32_t slave, const char* manufacturerLabel,
                                  const char* slaveLabel, const char* thirdLabel) {
    return onHandle(handle, [&](BissHandle& biss) {
        auto& labels = biss.channelLabels(slave);
        assignIfGiven(labels.manufacturer, manufacturerLabel);
        assignIfGiven(labels.slave, slaveLabel);
        assignIfGiven(labels.third, thirdLabel);
    });
}

BISS_ErrorEnum BISS_GetSlaveLabel(int handle, std::uint32_t slave, char* manufacturerLabel,
                                  std::size_t manufacturerSize, char* slaveLabel, std::size_t slaveSize,
                                  char* thirdLabel, std::size_t thirdSize) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto& labels = biss.channelLabels(slave);
        // The label "ABC" needs a size of 4. With 3 the caller gets "AB" and a failure; a null
        // buffer skips its text without one.
        requireWhole({copyTextIfWanted(labels.manufacturer, manufacturerLabel, manufacturerSize),
                      copyTextIfWanted(labels.slave, slaveLabel, slaveSize),
                      copyTextIfWanted(labels.third, thirdLabel, thirdSize)});
    });
}

BISS_ErrorEnum BISS_SetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content,
                                        const char* label, const char* secondText) {
    return onHandle(handle, [&](BissHandle& biss) {
        // Must stay a reference, as the assignments below change the description in the handle.
        auto& description = biss.frameConfig().content(channel, content);
        assignIfGiven(description.label, label);
        assignIfGiven(description.secondLabel, secondText);
    });
}

BISS_ErrorEnum BISS_GetScdContentLabels(int handle, std::uint32_t channel, std::uint32_t content, char* label,
                                        std::size_t labelSize, char* secondText, std::size_t secondTextSize) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto& description = biss.frameConfig().content(channel, content);
        requireWhole({copyTextIfWanted(description.label, label, labelSize),
                      copyTextIfWanted(description.secondLabel, secondText, secondTextSize)});
    });
}

BISS_ErrorEnum BISS_SetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                                        const std::uint32_t* params) {
    return onHandle(handle, [&](BissHandle& biss) {
        // The caller's array has to hold `content_param::count` values. Null is refused before
        // anything is changed.
        const auto values = callerArray(params, content_param::count);
        auto& description = biss.frameConfig().content(channel, content);
        description.flag = values[content_param::flag] != 0;
        description.bitLength = values[content_param::length];
        // 0 is stored as it is and means that no count is stated; `BISS_GetScdContentParams` then
        // derives one from the length.
        description.valueCount = values[content_param::valueCount];
        description.auxValue = values[content_param::userValue];
    });
}

BISS_ErrorEnum BISS_GetScdContentParams(int handle, std::uint32_t channel, std::uint32_t content,
                                        std::uint32_t* params) {
    return onHandle(handle, [&](BissHandle& biss) {
        const auto values = callerArray(params, content_param::count);
        const auto& description = biss.frameConfig().content(channel, content);
        // Any flag other than 0 reads back as 1: a 5 that was set returns as 1.
        values[content_param::flag] = description.flag ? 1 : 0;
        values[content_param::length] = description.bitLength;
        // Reading may differ from what was set: length 13 with count 0 reads back as count 8192,
        // while the description keeps its 0.
        values[content_param::valueCount] = valueCountOf(description);
        values[content_param::userValue] = description.auxValue;
    });
}
