#include "connection/handle/frame_config.h"

#include <algorithm>

#include "connection/crc_mask.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {
namespace {

using Id = BISS_FrameParamEnum;

constexpr std::uint32_t column(Id id) {
    return static_cast<std::uint32_t>(id);
}

void checkReadable(std::uint32_t channel, Id id) {
    const bool known = column(id) < biss_api::frameParamCount && id != Id::reserved;
    if (channel >= biss_api::maxDataChannels || !known) throw rivo::InvalidParameter();
}

void checkWritable(std::uint32_t channel, Id id, std::uint32_t value) {
    checkReadable(channel, id);
    if (id == Id::slaveId) throw rivo::InvalidParameter();
    if ((id == Id::crcInverted || id == Id::flag) && value > 1) throw rivo::InvalidValue();
    if (id == Id::contentCount && value > biss_api::maxContents) throw rivo::InvalidValue();
}

void setCrcInverted(biss::DataChannel& record, bool inverted) {
    const bool hasCrc = biss::crcWidth(record.crcPolynomial) != 0;
    const auto mask = hasCrc ? biss::invertingCrcXorMask(record.crcPolynomial) : biss::fullCrcXorMask;
    record.setCrcXorMask(inverted ? mask : 0);
}

void setCrcPolynomial(biss::DataChannel& record, std::uint32_t polynomial) {
    record.setCrcPolynomial(polynomial);
    if (biss::crcWidth(polynomial) != 0) setCrcInverted(record, record.crcXorMask != 0);
}

}  // namespace

void FrameConfig::setParam(std::uint32_t channel, Id id, std::uint32_t value) {
    checkWritable(channel, id, value);
    auto& target = record(channel);
    switch (id) {
        case Id::length: channelLengths_[channel] = value; break;
        case Id::crcPolynomial: setCrcPolynomial(target, value); break;
        case Id::crcInverted: setCrcInverted(target, value != 0); break;
        case Id::contentCount: target.contents.resize(value); break;
        case Id::crcStartValue: target.setCrcStartValue(static_cast<std::uint16_t>(value)); break;
        case Id::flag: target.setFlag(value != 0); break;
        case Id::grayTop: grayRanges_[channel].top = value; break;
        case Id::grayBottom: grayRanges_[channel].bottom = value; break;
        default: break;  // Accepted, so that a saved configuration loads, but without effect.
    }
    frameParamTable_[channel][column(id)] = value;
}

std::uint32_t FrameConfig::param(std::uint32_t channel, Id id) const {
    checkReadable(channel, id);
    const auto& source = recordOrUnused(channel);
    switch (id) {
        case Id::length: return channelLengths_[channel];
        case Id::crcPolynomial: return source.crcPolynomial;
        case Id::crcInverted: return source.crcXorMask != 0 ? 1 : 0;
        case Id::contentCount: return static_cast<std::uint32_t>(source.contents.size());
        case Id::slaveId: return source.slaveIndex;
        case Id::enabled: return 1;
        case Id::crcStartValue: return source.crcStartValue;
        case Id::flag: return source.flag ? 1 : 0;
        case Id::grayTop: return grayRanges_[channel].top;
        case Id::grayBottom: return grayRanges_[channel].bottom;
        default: return 0;
    }
}

std::uint32_t FrameConfig::activeChannelCount() const {
    return static_cast<std::uint32_t>(std::ranges::count_if(
        frameParamTable_, [](const auto& row) { return row[column(Id::length)] != 0; }));
}

const biss::DataChannel& FrameConfig::recordOrUnused(std::uint32_t channel) const {
    static const biss::DataChannel unused{.crcXorMask = 0};
    return channel < channelRecords_.size() ? channelRecords_[channel] : unused;
}

biss::DataChannel& FrameConfig::record(std::uint32_t channel) {
    if (channel >= biss_api::maxDataChannels) throw rivo::InvalidParameter();
    if (channelRecords_.size() <= channel) channelRecords_.resize(channel + 1);
    return channelRecords_[channel];
}

biss::ScdContentDescription& FrameConfig::content(std::uint32_t channel, std::uint32_t index) {
    if (channel >= biss_api::maxDataChannels) throw rivo::InvalidParameter("Invalid data channel id");
    if (index >= biss_api::maxContents) throw rivo::InvalidParameter("Invalid content index");
    auto& contents = record(channel).contents;
    if (contents.size() <= index) contents.resize(index + 1);
    return contents[index];
}

void FrameConfig::assign(std::uint32_t channel, biss::DataChannel record) {
    const auto& stored = this->record(channel) = std::move(record);
    channelLengths_[channel] = stored.length + biss::crcWidth(stored.crcPolynomial);
    for (const Id id : {Id::length, Id::crcPolynomial, Id::crcInverted, Id::contentCount, Id::slaveId,
                        Id::enabled, Id::crcStartValue, Id::flag}) {
        frameParamTable_[channel][column(id)] = param(channel, id);
    }
}

void FrameConfig::clearChannels() {
    channelRecords_.clear();
    channelLengths_.fill(0);
    frameParamTable_ = {};
}

std::vector<biss::DataChannel> FrameConfig::prepareForMaster() {
    // The first record goes to the master even without a length.
    std::ptrdiff_t usedCount = channelRecords_.empty() ? 0 : 1;
    for (std::uint32_t channel = 0; channel < channelRecords_.size(); ++channel) {
        const std::uint32_t length = channelLengths_[channel];
        const std::uint32_t crcBits =
            length == 0 ? 0 : biss::crcWidth(channelRecords_[channel].crcPolynomial);
        if (length < crcBits) throw rivo::InvalidValue("< configured CRC length");
        channelRecords_[channel].setLength(length - crcBits);
        if (length != 0) usedCount = static_cast<std::ptrdiff_t>(channel) + 1;
    }
    return {channelRecords_.begin(), channelRecords_.begin() + usedCount};
}

}  // namespace biss_7lx
