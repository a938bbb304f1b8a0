#include <algorithm>

#include "device/check_byte.h"
#include "device/hex_file.h"
#include "device/tpz_chip.h"

using namespace tpz;

namespace {

constexpr int registerTopBit = 7;
constexpr std::uint32_t highPart = 0;
constexpr std::uint32_t lowPart = 1;

/// A parameter file holds registers 0 to 15, then 32 to 127, then zeros: the layout of the chip's EEPROM.
constexpr int parameterFileSize = 128;
constexpr int parameterFileUsedSize = reg::count - reg::storedCopy;

bool isRegister(int address) {
    return address >= 0 && address < reg::count;
}

bool fits(std::uint32_t value, FieldDescriptor field) {
    return (value >> field.width) == 0;
}

/// The parameters whose registers the identification repeats.
bool isMirrored(std::uint32_t id) {
    return id == TPZ_PARAM_RESOLUTION || id == TPZ_PARAM_EXTENSION || id == TPZ_PARAM_BISS_C ||
           id == TPZ_PARAM_SSI_NO_STATUS || id == TPZ_PARAM_STATUS_FORM;
}

/// Visits the piece of a field in each register, the most significant first, with the number of the field's
/// bits that lie below that piece. A field without bits still has one piece.
template <typename Visit>
void forEachPiece(FieldDescriptor field, Visit visit) {
    do {
        const auto width = std::min<std::uint8_t>(field.width, field.topBit + 1);
        const std::uint8_t below = field.width - width;
        visit(FieldDescriptor{field.address, field.topBit, width}, below);
        field = {static_cast<std::uint8_t>(field.address - 1), registerTopBit, below};
    } while (field.width > 0);
}

/// A field of the registers that `registerAt` gives by address.
template <typename Registers>
std::uint32_t fieldOf(FieldDescriptor field, Registers registerAt) {
    std::uint32_t value = 0;
    forEachPiece(field, [&](FieldDescriptor piece, int /*below*/) {
        const Value64 content{0, static_cast<std::uint8_t>(registerAt(piece.address))};
        value = value << piece.width | content.extract(piece.topBit, piece.width);
    });
    return value;
}

}  // namespace

void TpzChip::resetDescriptors() {
    descriptors_ = parameterFields;
    param24Parts_ = compositeFields;
}

TpzResult TpzChip::getRegister(int address, int* value) const {
    if (!isRegister(address)) return TPZ_INVALID_ADDRESS;
    *value = image_[address];
    return TPZ_OK;
}

TpzResult TpzChip::getCorrectedRegisters(int* flags) const {
    std::ranges::copy(corrected_, flags);
    return TPZ_OK;
}

TpzResult TpzChip::writeImageRegister(int address, int value) {
    if (!isRegister(address)) return TPZ_INVALID_ADDRESS;
    const bool corrected = (value & reservedBits(address)) != 0;
    image_[address] = value & ~reservedBits(address);
    corrected_[address] = corrected;

    if (address < reg::checkByte) {
        image_[reg::checkByte] = computeCrc(checkBytePolynomial, std::span{image_}.first(reg::checkByte));
        corrected_[reg::checkByte] = false;
    }
    return corrected ? TPZ_VALUE_CORRECTED : TPZ_OK;
}

TpzResult TpzChip::writeImageField(std::uint8_t address, std::uint8_t topBit, std::uint8_t width,
                                   std::uint32_t value, std::uint8_t* touched) {
    *touched = 0;
    forEachPiece({address, topBit, width}, [&](FieldDescriptor piece, int below) {
        Value64 content{0, static_cast<std::uint8_t>(image_.at(piece.address))};
        content.insert32(piece.topBit, piece.width, Value64{0, value}.shiftRight(below).low());
        writeImageRegister(piece.address, static_cast<int>(content.low()));
        ++*touched;
    });
    return TPZ_OK;
}

std::uint32_t TpzChip::readImageField(std::uint8_t address, std::uint8_t topBit, std::uint8_t width) const {
    return fieldOf({address, topBit, width}, [this](int at) { return image_.at(at); });
}

std::uint32_t TpzChip::readField(FieldDescriptor field) const {
    return readImageField(field.address, field.topBit, field.width);
}

std::uint8_t TpzChip::writeField(FieldDescriptor field, std::uint32_t value) {
    std::uint8_t touched = 0;
    writeImageField(field.address, field.topBit, field.width, value, &touched);
    return touched;
}

std::uint32_t TpzChip::param(std::uint32_t id) const {
    if (id != param::composite) return readField(descriptors_.at(id));
    return readField(param24Parts_[highPart]) << param24Parts_[lowPart].width |
           readField(param24Parts_[lowPart]);
}

TpzResult TpzChip::getParam(std::uint32_t id, std::uint32_t* value) const {
    if (id >= descriptors_.size()) return TPZ_INVALID_INDEX;
    *value = param(id);
    return TPZ_OK;
}

TpzResult TpzChip::setParamBits(std::uint32_t id, std::uint32_t value, std::uint8_t* firstRegister,
                                std::uint8_t* registerCount) {
    const auto field = descriptors_.at(id);
    if (!fits(value, field)) return TPZ_INVALID_VALUE;

    if (id == param::composite) {
        const auto [high, low] = param24Parts_;
        writeField(high, value >> low.width);
        writeField(low, value);
        *firstRegister = low.address;
        *registerCount = high.address - low.address + 1;
    } else {
        *registerCount = writeField(field, value);
        *firstRegister = field.address - *registerCount + 1;
    }
    if (isMirrored(id)) mirrorFrameFormat();
    return TPZ_OK;
}

void TpzChip::mirrorFrameFormat() {
    writeImageRegister(reg::frameFormatMirror, image_[reg::frameFormat]);
    writeImageRegister(reg::frameOptionsMirror,
                       (image_[reg::frameOptions] & frame_options::mirrored) |
                           (image_[reg::frameOptionsMirror] & frame_options::mirrorKept));
}

TpzResult TpzChip::getParam24Part(std::uint32_t part, std::uint32_t* value) const {
    if (part >= param24Parts_.size()) return TPZ_INVALID_INDEX;
    *value = readField(param24Parts_[part]);
    return TPZ_OK;
}

TpzResult TpzChip::setParam24Part(std::uint32_t part, std::uint32_t value) {
    if (part >= param24Parts_.size()) return TPZ_INVALID_INDEX;
    if (!fits(value, param24Parts_[part])) return TPZ_INVALID_VALUE;
    writeField(param24Parts_[part], value);
    return TPZ_OK;
}

TpzResult TpzChip::saveParams(const char* file) const {
    std::array<int, parameterFileSize> bytes{};
    const auto afterConfiguration = std::copy_n(image_.begin(), reg::configurationCount, bytes.begin());
    std::copy(image_.begin() + reg::storedCopyEnd, image_.end(), afterConfiguration);
    return writeHex(file, 0, &parameterFileSize, bytes.data(), true);
}

TpzResult TpzChip::loadParams(const char* file) {
    std::array<int, parameterFileUsedSize> bytes{};
    int count = parameterFileUsedSize;
    if (auto result = readHex(file, 0, &count, bytes.data(), false); failed(result)) return result;

    bool corrected = false;
    for (int i = 0; i < count; ++i) {
        if (i < reg::checkByte) corrected |= failed(writeImageRegister(i, bytes[i]));
        writeImageRegister(reg::storedCopy + i, bytes[i]);
    }
    followImageProtocol();
    return corrected ? TPZ_VALUE_CORRECTED : TPZ_OK;
}
