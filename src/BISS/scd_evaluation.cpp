/*
 * Turns an acquired frame into the values that callers get for each channel. ReadSCD obtains the
 * frame, alone or together with a register request, and evaluateFrame then checks the CRCs left to
 * software and decodes Gray fields. The words are copied out without the CRC block of a long
 * channel, whereas the validity mask keeps one bit per block.
 */
#include "src/BISS/channel_format.h"
#include "src/BISS/legacy_biss_handle.h"

namespace legacy {
namespace {

void decodeGrayField(Value64& word, std::uint32_t msb, std::uint32_t lsb) {
    msb = std::min(msb, bitsPerBlock - 1);
    // A field of one bit is the same in both codes, so equal limits, such as 0 and 0, leave the
    // word alone.
    if (msb <= lsb) return;

    Value64 binary;
    GrayToBinary(word, msb, lsb, binary);
    word.insert(static_cast<std::uint8_t>(msb), static_cast<std::uint8_t>(msb - lsb + 1), binary.high(),
                binary.low());
}

}  // namespace

Result LegacyBissHandle::ReadSCD(std::span<std::uint32_t> high, std::span<std::uint32_t> low,
                                 std::uint32_t& validMask, bool registerRequest, bool* registerEnd) {
    if (interfaceType_ == InterfaceType::none) return Result::InvalidInterface;
    if (registerEnd != nullptr) *registerEnd = false;
    if (std::min(high.size(), low.size()) < dataChannelCount_) return Result::InvalidParameter;

    ScdFrame frame;
    Result result = Result::Ok;
    // A control frame that has begun must be carried on by later reads, even if they request no
    // register access.
    if (registerRequest || controlFrame_.running()) {
        result = ReadScdWithRegisterRequest(registerRequest, registerEnd, frame);
    } else {
        result = AcquireScd(frame, master_.extendedMaster ? instruction::AGS : instruction::GETSENS0);
    }
    if (!frame.delivered) {
        // The master calls every block valid whose CRC it takes for data.
        frame.validMask &= ~softwareCheckedBlocks();
    } else if (!evaluateFrame(frame)) {
        result = Result::CommFailed;
    }

    for (std::uint32_t channel = 0; channel < dataChannelCount_; ++channel) {
        // With a long channel number of 2, channels 0 and 1 come from words 0 and 1, and channel 2
        // from word 3, since word 2 is the CRC block.
        const bool afterCrcBlock =
            longChannel_.present() && static_cast<std::int32_t>(channel) >= longChannel_.number;
        const Value64 word = frame.delivered ? frame.words[channel + (afterCrcBlock ? 1 : 0)] : Value64{};
        word.get(&high[channel], &low[channel]);
    }
    validMask = frame.validMask & maskOf(blockCount());
    return result;
}

std::uint32_t LegacyBissHandle::softwareCheckedBlocks() const {
    std::uint32_t blocks = 0;
    // The loop does not run for an extended master, which takes the CRC off itself, so the mask is
    // then 0.
    for (std::uint32_t block = 0; block < channelCount && !master_.extendedMaster; ++block) {
        if (ChannelFormat{parameters_, block}.needsSoftwareCrc()) blocks |= 1U << block;
    }
    return blocks;
}

bool LegacyBissHandle::evaluateFrame(ScdFrame& frame) {
    const std::uint32_t checked = softwareCheckedBlocks();
    bool allMatch = true;
    for (std::uint32_t block = 0; block < blockCount(); ++block) {
        Value64& word = frame.words[block];
        const ChannelFormat format{parameters_, block};
        const Value64* crcBlock = longChannel_.holdsData(block) ? &frame.words[block + 1] : nullptr;
        // The CRC is checked on the word as transmitted; decoding Gray first would change bits
        // that it covers. A mismatch clears this block's bit only, and the loop goes on so that
        // the other blocks are still decoded.
        if (isSet(checked, 1U << block) && !format.takeOffCrc(word, crcBlock)) {
            frame.validMask &= ~(1U << block);
            allMatch = false;
        }
        decodeGrayField(word, parameters_.frameValue(block, FrameParam::GrayMsb),
                        parameters_.frameValue(block, FrameParam::GrayLsb));
        channelWords_[block] = word;
    }
    return allMatch;
}

}  // namespace legacy
