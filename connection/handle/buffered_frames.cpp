/*
 * Answers queries about the frames that `ReadSCD` or `ReadSCDFrames` left in `scdBuffer_`, without
 * any exchange with the master. The buffer holds the words as received; `dataWord` decodes their
 * Gray range on each query, using the frame configuration of that moment. Asking for too many
 * frames throws, while an unknown channel mostly gives an empty result.
 */
#include "connection/handle/biss_handle.h"
#include "protocol/rv_exception.h"

namespace biss_7lx {

FrameWords BissHandle::GetSCDFrame(std::uint32_t frame) const {
    if (frame >= scdBuffer_.size()) throw rivo::InvalidParameter();

    FrameWords result{.count = comParams_.dataChannelCount.get(), .counter = scdBuffer_.counter(frame)};
    for (std::uint32_t channel = 0; channel < result.count; ++channel) {
        result.words[channel] = dataWord(frame, channel);
    }
    return result;
}

ChannelWords BissHandle::GetSCDFrameEx(std::uint32_t count, std::uint32_t channel) const {
    if (count == 0) throw rivo::InvalidParameter();
    if (count > scdBuffer_.size()) {
        throw rivo::InvalidParameter("sample count > count of current available samples");
    }
    // Checked after the count, so a bad count throws even for a channel that does not exist.
    if (channel >= comParams_.dataChannelCount.get()) return {};
    return channelWords(count, channel);
}

ChannelWords BissHandle::channelWords(std::size_t count, std::uint32_t channel) const {
    ChannelWords result;
    result.words.reserve(count);
    result.counters.reserve(count);
    for (std::size_t frame = 0; frame < count; ++frame) {
        result.words.push_back(dataWord(frame, channel));
        result.counters.push_back(scdBuffer_.counter(frame));
    }
    return result;
}

std::vector<std::uint64_t> BissHandle::GetScdContent(std::uint32_t channel, std::uint32_t frame) const {
    if (scdBuffer_.empty()) throw rivo::InvalidParameter("No single cycle data read - internal buffer empty");
    if (frame >= scdBuffer_.size()) {
        throw rivo::InvalidParameter("sampleIdx >= current avalible sample count");
    }
    if (channel >= scdBuffer_.channelCount()) return {};

    const auto& record = frameConfig_.records().at(channel);
    const std::uint64_t word = dataWord(frame, channel);
    std::vector<std::uint64_t> values(record.contents.size());
    // Counts the bits still below the current content. With a length of 24 and contents of 12, 10,
    // 1 and 1 bits, the shifts are 12, 2, 1 and 0.
    std::uint32_t remaining = record.length;
    // Stops at the first content that does not fit, which also keeps `remaining` from wrapping;
    // later ones stay 0 even if they are short enough.
    for (std::size_t i = 0; i < values.size() && record.contents[i].bitLength <= remaining; ++i) {
        remaining -= record.contents[i].bitLength;
        values[i] = bitField(word, remaining, record.contents[i].bitLength);
    }
    return values;
}

std::vector<std::uint64_t> BissHandle::GetScdFrameContent(std::uint32_t channel, std::uint32_t content,
                                                          std::uint32_t count) const {
    if (count > scdBuffer_.size()) {
        throw rivo::InvalidParameter("sampleCount > count of current available samples");
    }
    if (channel >= scdBuffer_.channelCount()) return {};

    const std::span contents{frameConfig_.records().at(channel).contents};
    if (content >= contents.size()) return {};

    // A content without a length takes all the bits above its place.
    const std::uint32_t width = contents[content].bitLength != 0 ? contents[content].bitLength : dataWordBits;
    std::uint64_t shift = 0;
    // For contents of 12, 10, 1 and 1 bits, the second one starts at bit 2. The channel's length
    // plays no part, so the result matches `GetScdContent` only when the contents fill that length
    // exactly.
    for (const auto& later : contents.subspan(content + 1)) shift += later.bitLength;

    std::vector<std::uint64_t> values;
    values.reserve(count);
    for (std::size_t frame = 0; frame < count; ++frame) {
        values.push_back(bitField(dataWord(frame, channel), shift, width));
    }
    return values;
}

}  // namespace biss_7lx
