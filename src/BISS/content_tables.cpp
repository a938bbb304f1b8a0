#include <algorithm>

#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

bool isChannel(std::int32_t channel) {
    return static_cast<std::uint32_t>(channel) < channelCount;
}

bool isLabel(std::int32_t channel, Label index) {
    return isChannel(channel) && numberOf(index) < labelCount;
}

}  // namespace

std::string LegacyBissHandle::GetChannelLabel(std::int32_t channel, Label index, Table table) const {
    if (!isLabel(channel, index)) return {};
    return channelLabels_[indexOf(table)][channel][static_cast<std::size_t>(index)];
}

void LegacyBissHandle::SetChannelLabel(std::int32_t channel, Label index, std::string_view text,
                                       std::uint8_t part, Table table) {
    if (!isLabel(channel, index)) return;
    auto& label = channelLabels_[indexOf(table)][channel][static_cast<std::size_t>(index)];
    if (table != Table::detected || index != Label::slave) {
        label = text;
        return;
    }
    auto& parts = slaveLabelParts_[channel];
    if (parts.size() <= part) parts.resize(part + 1U);
    parts[part] = text;
    label.clear();
    for (const auto& each : parts) label += each;
}

void LegacyBissHandle::ClearSlaveLabelParts(std::int32_t channel) {
    if (isChannel(channel)) slaveLabelParts_[channel].clear();
}

// The count in the store decides; the list may be longer.
bool LegacyBissHandle::hasContent(std::int32_t channel, std::int32_t index, Table table) const {
    const auto position = static_cast<std::uint32_t>(index);
    return isChannel(channel) &&
           position < parameters_.frameValue(channel, FrameParam::ScdContentCnt, table) &&
           position < contentTables_[indexOf(table)][channel].size();
}

void LegacyBissHandle::SetContent(std::int32_t channel, std::int32_t index, const ScdContentClass& content,
                                  Table table) {
    if (hasContent(channel, index, table)) contentTables_[indexOf(table)][channel][index] = content;
}

ScdContentClass LegacyBissHandle::GetContent(std::int32_t channel, std::int32_t index, Table table) const {
    if (!hasContent(channel, index, table)) return {};
    return contentTables_[indexOf(table)][channel][index];
}

Result LegacyBissHandle::ResizeContents(std::uint32_t channel, std::int32_t count, Table table) {
    if (channel >= channelCount) return Result::InvalidParameter;
    if (count < 0 || count > maxContentCount) return Result::InvalidValue;

    // The active table keeps the contents that stay; the detected one starts afresh.
    const auto wanted = static_cast<std::uint32_t>(count);
    const auto present = parameters_.frameValue(channel, FrameParam::ScdContentCnt, table);
    auto& contents = contentTables_[indexOf(table)][channel];
    contents.resize(table == Table::detected ? 0 : std::min(present, wanted));
    contents.resize(wanted);
    return parameters_.SetFrameValue(channel, FrameParam::ScdContentCnt, wanted, table);
}

void LegacyBissHandle::ReleaseContents(std::uint32_t channel, Table table) {
    ResizeContents(channel, 0, table);
}

}  // namespace legacy
