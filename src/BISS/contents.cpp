#include "src/BISS/channel_format.h"
#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

bool isContentSlot(std::uint32_t channel, std::uint32_t index) {
    return channel < channelCount && index < static_cast<std::uint32_t>(maxContentCount);
}

/// The contents fill the word from its top: the last one ends at bit 0.
std::int64_t topBitOf(std::span<const ScdContentClass> contents) {
    std::int64_t top = -1;
    for (const auto& content : contents) top += content.length;
    return top;
}

Value64 valueOf(const ScdContentClass& content, const Value64& word, std::int64_t top) {
    return content.unused ? Value64{} : bitField(word, top, content.length);
}

}  // namespace

Result LegacyBissHandle::GetContentValues(std::uint32_t channel, std::span<std::uint32_t> high,
                                          std::span<std::uint32_t> low) const {
    if (channel >= channelCount) return Result::InvalidParameter;
    const auto contents = contentsOf(channel, Table::active);
    if (low.size() < contents.size() || (!high.empty() && high.size() < contents.size())) {
        return Result::InvalidParameter;
    }

    std::int64_t top = topBitOf(contents);
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const Value64 value = valueOf(contents[index], channelWords_[channel], top);
        low[index] = value.low();
        if (!high.empty()) high[index] = value.high();
        top -= contents[index].length;
    }
    return Result::Ok;
}

Result LegacyBissHandle::GetContentFrameValues(std::uint32_t channel, std::uint32_t index,
                                               std::span<std::uint32_t> values) const {
    if (!isContentSlot(channel, index)) return Result::InvalidParameter;
    if (storedFrames_.empty() || values.size() != storedFrames_.size()) return Result::InvalidParameter;
    const auto contents = contentsOf(channel, Table::active);
    if (index >= contents.size()) return Result::Ok;

    const std::int64_t top = topBitOf(std::span{contents}.subspan(index));
    for (std::size_t frame = 0; frame < values.size(); ++frame) {
        values[frame] = valueOf(contents[index], storedFrames_[frame].words[channel], top).low();
    }
    return Result::Ok;
}

Result LegacyBissHandle::CopyContents(std::uint32_t source, std::uint32_t destination, bool withLead) {
    if (source >= channelCount - (withLead ? 1 : 0) || destination >= channelCount) {
        return Result::InvalidParameter;
    }

    auto contents = contentsOf(source, Table::detected);
    if (withLead) contents.insert(contents.begin(), GetContent(source + 1, 0, Table::detected));
    return replaceContents(destination, contents, Table::active);
}

Result LegacyBissHandle::SetContentLabel(std::uint32_t channel, std::uint32_t index, std::string_view label,
                                         std::string_view unit) {
    if (!isContentSlot(channel, index)) return Result::InvalidParameter;

    ScdContentClass content = GetContent(channel, index, Table::active);
    content.label = label;
    content.unit = unit;
    storeContent(channel, index, content);
    return Result::Ok;
}

Result LegacyBissHandle::GetContentLabel(std::uint32_t channel, std::uint32_t index, std::string& label,
                                         std::string& unit) const {
    if (!isContentSlot(channel, index)) return Result::InvalidParameter;

    const ScdContentClass content = GetContent(channel, index, Table::active);
    label = content.label;
    unit = content.unit;
    return Result::Ok;
}

Result LegacyBissHandle::SetContentInfo(std::uint32_t channel, std::uint32_t index, const ContentInfo& info) {
    if (!isContentSlot(channel, index)) return Result::InvalidParameter;

    ScdContentClass content = GetContent(channel, index, Table::active);
    content.zero = info.zero != 0;
    content.length = static_cast<std::int32_t>(info.length);
    content.scale = static_cast<std::int32_t>(info.scale);
    content.offset = info.offset;
    storeContent(channel, index, content);
    return Result::Ok;
}

Result LegacyBissHandle::GetContentInfo(std::uint32_t channel, std::uint32_t index, ContentInfo& info) const {
    if (!isContentSlot(channel, index)) return Result::InvalidParameter;

    const ScdContentClass content = GetContent(channel, index, Table::active);
    info = {.zero = content.zero ? 1U : 0U,
            .length = static_cast<std::uint32_t>(content.length),
            .scale = static_cast<std::uint32_t>(content.scale),
            .offset = content.offset};
    if (content.scale == 0 && content.length > 0) info.scale = Value64{0, 1}.shiftLeft(content.length).low();
    return Result::Ok;
}

Result LegacyBissHandle::SetChannelLabels(std::uint32_t channel, const char* manufacturer, const char* slave,
                                          const char* status) {
    if (channel >= channelCount) return Result::InvalidParameter;

    if (manufacturer != nullptr) {
        SetChannelLabel(channel, Label::manufacturer, manufacturer, 0, Table::active);
    }
    if (slave != nullptr) SetChannelLabel(channel, Label::slave, slave, 0, Table::active);
    if (status != nullptr) SetChannelLabel(channel, Label::description, status, 0, Table::active);
    return Result::Ok;
}

Result LegacyBissHandle::GetChannelLabels(std::uint32_t channel, std::string& manufacturer,
                                          std::string& slave, std::string& status) const {
    if (channel >= channelCount) return Result::InvalidParameter;

    const std::string fullSlaveLabel = GetChannelLabel(channel, Label::slave, Table::active);
    slave = fullSlaveLabel.substr(0, fullSlaveLabel.find(','));
    manufacturer = GetChannelLabel(channel, Label::manufacturer, Table::active);
    status = GetChannelLabel(channel, Label::description, Table::active);
    return Result::Ok;
}

std::vector<ScdContentClass> LegacyBissHandle::contentsOf(std::uint32_t channel, Table table) const {
    std::vector<ScdContentClass> contents;
    for (std::int32_t index = 0; hasContent(channel, index, table); ++index) {
        contents.push_back(GetContent(channel, index, table));
    }
    return contents;
}

Result LegacyBissHandle::replaceContents(std::uint32_t channel, std::span<const ScdContentClass> contents,
                                         Table table) {
    const auto count = static_cast<std::int32_t>(contents.size());
    if (auto result = ResizeContents(channel, count, table); failed(result)) return result;
    for (std::int32_t index = 0; index < count; ++index) SetContent(channel, index, contents[index], table);
    return Result::Ok;
}

void LegacyBissHandle::storeContent(std::uint32_t channel, std::int32_t index,
                                    const ScdContentClass& content) {
    if (!hasContent(channel, index, Table::active)) ResizeContents(channel, index + 1, Table::active);
    SetContent(channel, index, content, Table::active);
}

}  // namespace legacy
