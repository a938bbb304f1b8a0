#include "src/BISS/device_reader.h"

#include "src/BISS/text.h"

namespace legacy {
namespace {

constexpr std::string_view deviceStart = "*<Device>*";
constexpr std::string_view deviceEnd = "*</Device>*";
constexpr int bitsPerHexDigit = 4;

std::uint32_t digitValue(char digit) {
    return toUnsigned({&digit, 1}, 16);
}

}  // namespace

void LegacyBissHandle::ReportUnknownDevice(std::uint32_t channel, bool manufacturerKnown,
                                           const Identification& identification) {
    const auto set = [&](Label index, const std::string& text) {
        SetChannelLabel(channel, index, text, 0, Table::detected);
    };

    ClearSlaveLabelParts(channel);
    if (manufacturerKnown) {
        const std::string manufacturer = GetChannelLabel(channel, Label::manufacturer, Table::detected);
        set(Label::description, "Manufacturer: " + manufacturer + " / Device unknown!");
    } else {
        set(Label::description, "Unknown Manufacturer 0x" + hexDigits(identification[manufacturerIdByte]) +
                                    hexDigits(identification[manufacturerIdByte + 1]) + '!');
        set(Label::manufacturer, "Unknown Manufacturer");
    }
    set(Label::slave, "Unknown Device");
}

bool DeviceReader::read() {
    for (auto& list : detection_.contentDescriptions) list.clear();
    file_.rewind();
    file_.readUntil("*<BiSS-Identifier*>*");
    if (file_.IsLastLine() || detection_.channel >= channelCount) return false;

    try {
        return readRoot();
    } catch (const MalformedLine&) {
        return false;
    }
}

// The closing line of a completed device is counted by its body and again by the scan. That leaves the
// nesting below zero, so the first matching device of the top level is the only one.
bool DeviceReader::selectDevices() {
    do {
        scanForDevice();
        if (file_.matches(rootEnd)) break;
        if (file_.IsLastLine()) return false;

        if (!readIdList()) skipDevice();
        if (nesting_ > 0) {
            readBody();
        } else {
            file_.ReadNextLine();
        }
    } while (!file_.IsLastLine());
    return deviceCompleted_;
}

void DeviceReader::scanForDevice() {
    while (!file_.matches(deviceStart)) {
        if (file_.matches(deviceEnd)) --nesting_;
        file_.ReadNextLine();
        if (file_.IsLastLine() || endsScan()) return;
    }
    ++nesting_;
}

bool DeviceReader::readIdList() {
    bool matched = false;
    for (file_.ReadNextLine(); file_.matches("*<Id*>*"); file_.ReadNextLine()) {
        if (!compareId()) continue;
        matched = !file_.matches("*type=\"exclude\"*");
        if (!matched) break;
    }
    file_.stepBack();
    return matched;
}

bool DeviceReader::compareId() {
    readIdRange();
    const std::string text = file_.between(">", "</Id>");
    const bool hexadecimal = text.starts_with("0x");
    if (!hexadecimal && !text.starts_with("0b")) return true;

    // The first hexadecimal digit carries the bits that do not fill a whole one.
    int bits = rangeLength_ % bitsPerHexDigit != 0 ? rangeLength_ % bitsPerHexDigit : bitsPerHexDigit;
    bool equal = true;
    for (const char digit : text.substr(2)) {
        if (idOffset_ >= idBits_) throw MalformedLine{};
        if (!(hexadecimal ? compareHexDigit(digit, bits) : compareBinaryDigit(digit))) equal = false;
        bits = bitsPerHexDigit;
    }
    return equal;
}

void DeviceReader::readIdRange() {
    rangeTop_ = idBits_ - 1;
    std::int64_t bottom = 0;
    if (file_.contains("Range=\"")) {
        rangeTop_ = toSigned(file_.between("Range=\"", ":"));
        file_.cutAfter(":");
        bottom = toSigned(file_.before("\""));
    }
    if (rangeTop_ < 0 || rangeTop_ >= idBits_) throw MalformedLine{};

    idOffset_ = idBits_ - 1 - rangeTop_;
    rangeLength_ = static_cast<std::uint8_t>(rangeTop_ - bottom + 1);
}

bool DeviceReader::compareHexDigit(char digit, int bits) {
    const std::int32_t nibbleOffset = idOffset_ - idOffset_ % bitsPerHexDigit;
    const std::uint8_t nibble =
        ExtractIdBits(detection_.identification, nibbleOffset, bitsPerHexDigit, false);
    idOffset_ += bits;
    return ((digitValue(digit) ^ nibble) & maskOf(bits)) == 0;
}

bool DeviceReader::compareBinaryDigit(char digit) {
    const std::uint8_t bit = ExtractIdBits(detection_.identification, idOffset_++, 1, false);
    return digit == '-' || (digitValue(digit) & 1) == bit;
}

void DeviceReader::skipDevice() {
    --nesting_;
    std::int32_t open = 1;
    do {
        file_.ReadNextLine();
        if (file_.matches(deviceStart)) ++open;
        if (file_.matches(deviceEnd)) --open;
    } while (open > 0 && !file_.IsLastLine());
}

void DeviceReader::readBody() {
    deviceCompleted_ = false;
    do {
        file_.ReadNextLine();
        if (file_.matches(labelLine)) readLabelPart();
        readBlocks();
        if (file_.matches("*</Device>")) {
            --nesting_;
            deviceCompleted_ = true;
        }
    } while (nesting_ > 0 && !file_.IsLastLine() && !file_.matches(deviceStart));
}

void DeviceReader::readLabelPart() {
    // The part number is a byte: a Pos of 256 or more wraps around. The part list grows to fit it.
    const auto part = static_cast<std::uint8_t>(toSigned(file_.attribute("Pos").value_or("")));
    std::string text = file_.between(">", "</Label>");
    if (file_.matches("*source=\"append_id\"*")) text += std::to_string(appendedId());
    setLabel(detection_.channel, Label::slave, text, part);
}

void DeviceReader::applyLength(std::uint32_t channel, std::uint32_t length) {
    std::uint32_t total = value(channel, FrameParam::ScdLength);
    if (file_.matches("*type=\"incremental\"*")) {
        total += length;
        width_ = length;
    } else if (file_.matches("*type=\"decremental\"*")) {
        width_ = total < length ? total : widthAfterDecrement(width_, length);
        total -= std::min(total, length);
    } else {
        total = width_ = length;
    }
    setValue(channel, FrameParam::ScdLength, total);
}

void DeviceReader::readPolynomial(std::uint32_t channel) {
    if (!file_.contains("<CrcPoly>")) return;
    setValue(channel, FrameParam::ScdCrcPoly, file_.numberBetween("<CrcPoly>", "</CrcPoly>"));
}

void DeviceReader::readContent(std::uint32_t list) {
    auto& contents = detection_.contentDescriptions[list];
    const std::uint32_t index = position(maxContentCount);

    ScdContentXmlClass content;
    markContent(content);
    content.offset = toUnsigned(file_.attribute("Offset").value_or(""));
    content.unit = file_.attribute("Unit").value_or("");
    file_.cutAfter(">");
    if (file_.contains("(")) {
        content.label = file_.before("(");
        file_.cutAfter("(");
        content.firstBit = toSigned(file_.before(":"));
        content.lastBit = toSigned(file_.between(":", ")"));
        content.scale = scaleOf(content.label);
    } else {
        content.label = file_.before("<");
        if (content.unused && content.label.empty()) content.label = "unused";
        const bool repeated = index < contents.size() && contents[index].label == content.label;
        content.firstBit = repeated ? contents[index].firstBit : static_cast<std::int32_t>(width_ - 1);
    }

    if (index >= contents.size()) contents.resize(index + 1);
    contents[index] = std::move(content);
}

std::uint32_t DeviceReader::position(std::uint32_t limit) {
    const auto position = static_cast<std::uint32_t>(toSigned(file_.attribute("Pos").value_or("")));
    if (position >= limit) throw MalformedLine{};
    return position;
}

std::uint8_t DeviceReader::rangeBits() const {
    return ExtractIdBits(detection_.identification, rangeTop_, rangeLength_, true);
}

std::uint8_t DeviceReader::bitsBehindComparison() const {
    return ExtractIdBits(detection_.identification, idOffset_, rangeLength_, false);
}

bool DeviceReader::reportUnknown(bool manufacturerKnown) {
    detection_.handle.ReportUnknownDevice(detection_.channel, manufacturerKnown, detection_.identification);
    return false;
}

void DeviceReader::setProtocol(std::uint32_t protocol) {
    detection_.parameters.SetSetting(ComParam::Protocol, protocol);
}

void DeviceReader::setValue(std::uint32_t channel, FrameParam id, std::uint32_t value) {
    detection_.parameters.SetFrameValue(channel, id, value, Table::detected);
}

std::uint32_t DeviceReader::value(std::uint32_t channel, FrameParam id) const {
    return detection_.parameters.frameValue(channel, id, Table::detected);
}

void DeviceReader::setLabel(std::uint32_t channel, Label index, std::string_view text, std::uint8_t part) {
    detection_.handle.SetChannelLabel(channel, index, text, part, Table::detected);
}

std::string DeviceReader::label(Label index) const {
    return detection_.handle.GetChannelLabel(detection_.channel, index, Table::detected);
}

void DeviceReader::clearSlaveLabel() {
    setLabel(detection_.channel, Label::slave, "");
    detection_.handle.ClearSlaveLabelParts(detection_.channel);
}

}  // namespace legacy
