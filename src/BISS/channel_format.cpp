/*
 * Describes how a channel's word is split into data and CRC, checks that CRC in software, and cuts
 * and decodes bit fields. A ChannelFormat is a copy of the active table's values, so it has to be
 * built anew after they change.
 */
#include "src/BISS/channel_format.h"

#include <algorithm>

#include "src/BISS/bit_string.h"

namespace legacy {
namespace {

constexpr std::int64_t topBit = bitsPerBlock - 1;

}  // namespace

ChannelFormat::ChannelFormat(const LegacySlaveImage& parameters, std::uint32_t channel)
    : length(parameters.frameValue(channel, FrameParam::ScdLength)),
      polynomial(parameters.frameValue(channel, FrameParam::ScdCrcPoly)),
      inverted(parameters.frameValue(channel, FrameParam::ScdCrcInvert) != 0),
      start(parameters.frameValue(channel, FrameParam::Crcs)),
      closingValue(parameters.frameValue(channel, FrameParam::CrcClosingValue)) {}

std::uint32_t ChannelFormat::crcBits() const {
    return static_cast<std::uint32_t>(std::max(crcWidth(polynomial), 0));
}

std::uint32_t ChannelFormat::dataBits() const {
    // Taking the smaller number keeps the unsigned difference from wrapping: 4 bits with a 6-bit
    // CRC give 0.
    return length - std::min(length, crcBits());
}

bool ChannelFormat::takeOffCrc(Value64& word, const Value64* crcBlock) const {
    const auto width = static_cast<std::uint8_t>(crcBits());
    const std::uint32_t sent = crcBlock != nullptr ? crcBlock->low() : word.low();
    // The closing value counts only for a CRC that is not inverted. Bits above the CRC's width are
    // still in here and fall away when the text is built.
    const std::uint32_t received = inverted ? ~sent : sent ^ closingValue;
    // Happens before the comparison, so the word holds the bare data even when the check fails.
    if (crcBlock == nullptr) word.shiftRight(width);

    const auto digits = static_cast<std::int32_t>(std::min(dataBits(), bitsPerBlock));
    // The lowest bit comes first in this text. CrcOfBitStrings starts at the end and so takes the
    // highest bit first.
    const std::string dataText = digits == 0 ? std::string{} : word.toText(Value64::binary, digits, false);
    return CrcOfBitStrings(dataText, BuildBitString(polynomial, width + 1, false),
                           BuildBitString(start, width, false)) == BuildBitString(received, width, false);
}

// Both ends are cut to the word: top 3 with length 6 would reach down to bit -2 and gives the four
// bits 3 to 0. A length of 0 gives an empty word.
Value64 bitField(const Value64& word, std::int64_t top, std::int64_t length) {
    const std::int64_t lowest = std::max<std::int64_t>(top - length + 1, 0);
    const std::int64_t highest = std::min(top, topBit);
    if (highest < lowest) return {};
    return word.slice(static_cast<std::uint8_t>(highest), static_cast<std::uint8_t>(highest - lowest + 1));
}

Value64 wordOf(std::span<const std::uint8_t> bytes) {
    Value64 word;
    for (std::size_t index = 0; index < std::min<std::size_t>(bytes.size(), bytesPerBlock); ++index) {
        word.insert32(static_cast<std::uint8_t>(8 * index + 7), 8, bytes[index]);
    }
    return word;
}

void GrayToBinary(const Value64& word, std::uint32_t msb, std::uint32_t lsb, Value64& binary) {
    if (msb < lsb) return;

    const Value64 gray = bitField(word, msb, std::int64_t{msb} - lsb + 1);
    std::string digits = gray.toText(Value64::binary, 0, true);
    for (std::size_t index = 1; index < digits.size(); ++index) {
        // Each digit is combined with the decoded one before it, so the order from the top
        // matters: 1101 becomes 1001.
        digits[index] = bitCharacter(digits[index] != digits[index - 1]);
    }
    binary.parse(digits);
}

}  // namespace legacy
