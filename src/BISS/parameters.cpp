/*
 * Gives access by id to the communication and frame parameters, and passes register files and CRC
 * requests on to LegacySlaveImage. Values live in parameters_, apart from a few that describe the
 * master or are derived from the frame lengths. Setting a frame parameter therefore also brings
 * the derived channel count up to date.
 */
#include "src/BISS/legacy_biss_handle.h"

namespace legacy {

Result LegacyBissHandle::SetComParam(ComParam id, std::uint32_t value) {
    return parameters_.SetSetting(id, value);
}

Result LegacyBissHandle::GetComParam(ComParam id, std::uint32_t& value) const {
    if (numberOf(id) >= comParamCount) return Result::InvalidParameter;
    // These five ids are answered from master_ and dataChannelCount_, not from parameters_, so a
    // number stored under them through SetComParam does not show up here.
    switch (id) {
        case ComParam::MasterVersion: value = master_.masterVersion; break;
        case ComParam::MasterRevision: value = master_.masterRevision; break;
        case ComParam::MaxSlaveCnt: value = master_.maxDataChannels; break;
        case ComParam::MaxRegCnt: value = master_.maxRegisterBytes; break;
        case ComParam::ScdChannelCnt: value = dataChannelCount_; break;
        default: return parameters_.GetSetting(id, value);
    }
    return Result::Ok;
}

Result LegacyBissHandle::SetFrameParam(std::uint32_t channel, FrameParam id, std::uint32_t value) {
    if (!isFrameParam(channel, id)) return Result::InvalidParameter;
    // A new content count has to resize the contents of the active table, so it does not go
    // straight to SetFrameValue.
    const auto result = id == FrameParam::ScdContentCnt
                            ? ResizeContents(channel, static_cast<std::int32_t>(value), Table::active)
                            : parameters_.SetFrameValue(channel, id, value);

    // Without any channel in use the count keeps its former value.
    for (std::uint32_t used = 0; used < channelCount; ++used) {
        // There is no early exit, so the highest channel with a length decides, gaps included:
        // lengths 12, 0, 8 and then zeros give a count of 3.
        if (parameters_.frameValue(used, FrameParam::ScdLength) != 0) dataChannelCount_ = used + 1;
    }
    return result;
}

Result LegacyBissHandle::GetFrameParam(std::uint32_t channel, FrameParam id, std::uint32_t& value) const {
    if (!isFrameParam(channel, id)) return Result::InvalidParameter;
    return parameters_.GetFrameValue(channel, id, value);
}

Result LegacyBissHandle::SaveRegister(const std::string& fileName, std::uint32_t start,
                                      std::span<const std::uint32_t> data) {
    return LegacySlaveImage::WriteHexFile(fileName, start, data);
}

Result LegacyBissHandle::LoadRegister(const std::string& fileName, std::uint32_t start,
                                      std::span<std::uint32_t> data) {
    auto count = static_cast<std::uint32_t>(data.size());
    return LegacySlaveImage::ReadHexFile(fileName, start, count, data, false);
}

Result LegacyBissHandle::CalculateCrc(std::uint32_t polynomial, std::uint32_t start,
                                      std::span<const std::uint32_t> data, std::uint32_t& crc) {
    return LegacySlaveImage::ComputeCrc(polynomial, start, data, crc);
}

}  // namespace legacy
