#include "src/legacy_slave_image.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace legacy {
namespace {

constexpr std::pair<ComParam, std::uint32_t> defaultSettings[] = {
    {ComParam::FreqScd, 4},      {ComParam::FreqReg, 2},  {ComParam::FreqAgs, 124},
    {ComParam::FreqAgsReg, 124}, {ComParam::SlaveLoc, 1},
};

/// These describe the connected master, and the handle holds them.
constexpr std::array readOnlySettings{ComParam::MasterVersion, ComParam::MasterRevision,
                                      ComParam::MaxSlaveCnt, ComParam::MaxRegCnt, ComParam::ScdChannelCnt};

constexpr std::uint32_t topBit = 7;

/// The bits of a field that lie in one byte.
struct Piece {
    std::uint32_t byte;
    std::uint32_t width;
    std::uint32_t shiftInByte;
    std::uint32_t shiftInValue;
};

/// Visits the pieces of a field of up to 32 bits, the most significant first.
template <typename Visitor>
void forEachPiece(EdsDescriptor field, Visitor visit) {
    std::uint32_t available = std::min(field.msb, topBit) + 1;
    for (std::uint32_t remaining = std::min<std::uint32_t>(field.length, 32); remaining > 0;) {
        const std::uint32_t width = std::min(remaining, available);
        remaining -= width;
        visit(Piece{field.byte, width, available - width, remaining});
        available = topBit + 1;
        field.byte = field.ascending ? field.byte + 1 : field.byte - 1;
    }
}

}  // namespace

LegacySlaveImage::LegacySlaveImage() {
    for (const auto& [id, value] : defaultSettings) settings_[numberOf(id)] = value;
}

Result LegacySlaveImage::SetSetting(ComParam id, std::uint32_t value) {
    if (numberOf(id) >= comParamCount || std::ranges::count(readOnlySettings, id) != 0) {
        return Result::InvalidParameter;
    }
    if (id == ComParam::Protocol && value > line_protocol::ssi) return Result::InvalidValue;
    settings_[numberOf(id)] = value;
    return Result::Ok;
}

Result LegacySlaveImage::GetSetting(ComParam id, std::uint32_t& value) const {
    value = setting(id);
    return numberOf(id) < comParamCount ? Result::Ok : Result::InvalidParameter;
}

std::uint32_t LegacySlaveImage::setting(ComParam id) const {
    return numberOf(id) < comParamCount ? settings_[numberOf(id)] : 0;
}

Result LegacySlaveImage::SetFrameValue(std::uint32_t channel, FrameParam id, std::uint32_t value,
                                       Table table) {
    if (!isFrameParam(channel, id)) return Result::InvalidParameter;
    frameTable_[indexOf(table)][channel][numberOf(id)] = value;
    return Result::Ok;
}

Result LegacySlaveImage::GetFrameValue(std::uint32_t channel, FrameParam id, std::uint32_t& value,
                                       Table table) const {
    value = frameValue(channel, id, table);
    return isFrameParam(channel, id) ? Result::Ok : Result::InvalidParameter;
}

std::uint32_t LegacySlaveImage::frameValue(std::uint32_t channel, FrameParam id, Table table) const {
    return isFrameParam(channel, id) ? frameTable_[indexOf(table)][channel][numberOf(id)] : 0;
}

Result LegacySlaveImage::SetChannelValue(std::uint32_t row, std::uint32_t id, std::uint32_t value) {
    if (row >= channelCount || id >= channelValueCount) return Result::InvalidParameter;
    channelTable_[row][id] = value;
    return Result::Ok;
}

Result LegacySlaveImage::GetChannelValue(std::uint32_t row, std::uint32_t id, std::uint32_t& value) const {
    value = 0;
    if (row >= channelCount || id >= channelValueCount) return Result::InvalidParameter;
    value = channelTable_[row][id];
    return Result::Ok;
}

Result LegacySlaveImage::SetImageByte(std::uint32_t index, std::uint32_t value) {
    if (index >= imageSize) return Result::InvalidAddress;
    image_[index] = value;
    UpdateBankChecksums();
    return Result::Ok;
}

Result LegacySlaveImage::GetImageByte(std::uint32_t index, std::uint32_t& value) const {
    if (index >= imageSize) return Result::InvalidAddress;
    value = image_[index];
    return Result::Ok;
}

/// Moves a profile parameter into image bank 1, provided that the data sheet has a profile bank.
Result LegacySlaveImage::locate(EdsParam number, EdsDescriptor& field) const {
    field = edsDescriptor(number);
    if (number < EdsParam::BP_VER) return Result::Ok;

    const std::uint32_t profileBank = edsParameter(EdsParam::BANK1);
    if (profileBank == erasedByte || profileBank <= setting(ComParam::EdsStartBank)) {
        return Result::InvalidEds;
    }
    field.byte += bankSize;
    return Result::Ok;
}

Result LegacySlaveImage::SetEdsParameter(EdsParam number, std::uint32_t value) {
    if (numberOf(number) >= edsParamCount) return Result::InvalidParameter;
    if (value > maskOf(edsDescriptor(number).length)) return Result::InvalidValue;

    EdsDescriptor field;
    if (auto result = locate(number, field); failed(result)) return result;
    std::uint8_t bytesWritten = 0;
    WriteField(field.byte, field.msb, field.length, value, bytesWritten, field.ascending);
    return Result::Ok;
}

Result LegacySlaveImage::GetEdsParameter(EdsParam number, std::uint32_t& value) const {
    if (numberOf(number) >= edsParamCount) return Result::InvalidParameter;

    EdsDescriptor field;
    if (auto result = locate(number, field); failed(result)) return result;
    value = ReadField(field.byte, field.msb, field.length, field.ascending);
    return Result::Ok;
}

std::uint32_t LegacySlaveImage::edsParameter(EdsParam number) const {
    std::uint32_t value = 0;
    GetEdsParameter(number, value);
    return value;
}

void LegacySlaveImage::WriteField(std::uint32_t byte, std::uint32_t msb, std::uint32_t length,
                                  std::uint32_t value, std::uint8_t& bytesWritten, bool ascending) {
    bytesWritten = 0;
    forEachPiece({byte, msb, length, ascending}, [&](const Piece& piece) {
        std::uint32_t old = 0;
        if (failed(GetImageByte(piece.byte, old))) return;
        const std::uint32_t mask = maskOf(piece.width) << piece.shiftInByte;
        SetImageByte(piece.byte, (old & ~mask) | (value >> piece.shiftInValue << piece.shiftInByte & mask));
        ++bytesWritten;
    });
}

std::uint32_t LegacySlaveImage::ReadField(std::uint32_t byte, std::uint32_t msb, std::uint32_t length,
                                          bool ascending) const {
    std::uint32_t value = 0;
    forEachPiece({byte, msb, length, ascending}, [&](const Piece& piece) {
        std::uint32_t word = 0;
        GetImageByte(piece.byte, word);
        value |= (word >> piece.shiftInByte & maskOf(piece.width)) << piece.shiftInValue;
    });
    return value;
}

bool LegacySlaveImage::holdsEds() const {
    const std::uint32_t length = edsParameter(EdsParam::EDS_LEN);
    return isBank(setting(ComParam::EdsStartBank)) && length != 0 && length <= maxEdsLength;
}

std::uint32_t LegacySlaveImage::profileBankCount() const {
    if (!isBank(edsParameter(EdsParam::BANK1))) return 0;
    std::uint32_t count = 0;
    return failed(GetEdsParameter(EdsParam::BP_LEN, count)) ? 1 : count;
}

Result LegacySlaveImage::UpdateBankChecksums() {
    if (!holdsEds()) return Result::InvalidEds;
    image_[checksumByte] = bankChecksum(0);

    const std::uint32_t profileBanks = profileBankCount();
    if (profileBanks > maxProfileBanks) return Result::InvalidEds;
    for (std::uint32_t bank = 1; bank <= profileBanks; ++bank) {
        image_[bank * bankSize + checksumByte] = bankChecksum(bank);
    }
    return Result::Ok;
}

std::uint8_t LegacySlaveImage::bankChecksum(std::uint32_t bank) const {
    std::uint32_t sum = 0;
    for (const auto word : std::span{image_}.subspan(bank * bankSize, checksumByte)) sum += word;
    return static_cast<std::uint8_t>(sum);
}

Result LegacySlaveImage::ComputeCrc(std::uint32_t polynomial, std::uint32_t start,
                                    std::span<const std::uint32_t> data, std::uint32_t& crc) {
    crc = 0;
    if (polynomial < 2) return Result::Ok;

    const auto width = static_cast<std::uint32_t>(std::bit_width(polynomial)) - 1;
    std::uint32_t shiftRegister = start;
    for (const auto word : data) {
        for (int bit = topBit; bit >= 0; --bit) {
            const bool feedback = ((shiftRegister >> (width - 1) ^ word >> bit) & 1) != 0;
            shiftRegister = shiftRegister << 1 ^ (feedback ? polynomial | 1 : 0);
        }
    }
    crc = shiftRegister & maskOf(width);
    return Result::Ok;
}

}  // namespace legacy
