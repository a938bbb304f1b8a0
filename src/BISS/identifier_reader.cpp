#include "src/BISS/device_reader.h"
#include "src/BISS/text.h"

namespace legacy {
namespace {

/// Reads a file whose devices are grouped by manufacturer and selected by the slave's device id.
///
/// A device may have several sensors. The one with the highest position gets the channel being detected,
/// and the others the channels after it.
class IdentifierReader final : public DeviceReader {
public:
    IdentifierReader(const Detection& detection, LineReader& file)
        : DeviceReader(detection, file, deviceIdBits) {}

private:
    bool readRoot() override {
        setProtocol(line_protocol::bissB);
        if (!findManufacturer()) return reportUnknown(false);

        file_.readUntil("*<Label>*");
        setLabel(detection_.channel, Label::manufacturer, file_.between(">", "</Label>"));
        clearSlaveLabel();
        file_.ReadNextLine();

        const bool recognised = selectDevices();
        if (!file_.IsLastLine()) file_.skipToLastLine();
        if (!recognised) return reportUnknown(true);
        labelDevice();
        return true;
    }

    bool atEnd() const { return file_.IsLastLine() || file_.matches(rootEnd); }

    bool findManufacturer() {
        do {
            file_.readUntil("*<Manufacturer Id=*>*", rootEnd);
            if (atEnd()) {
                setProtocol(line_protocol::bissC);
                return false;
            }
            if (isOwnManufacturer()) return true;
            file_.readUntil("*</Manufacturer>*", rootEnd);
        } while (!atEnd());
        return false;
    }

    bool isOwnManufacturer() const {
        constexpr std::size_t byteDigits = 2;
        std::string id = file_.line().substr(file_.FindToken("\"") + 1);
        id.resize(2 * byteDigits);
        return toUnsigned(id.substr(0, byteDigits), 16) == detection_.identification[manufacturerIdByte] &&
               toUnsigned(id.substr(byteDigits), 16) == detection_.identification[manufacturerIdByte + 1];
    }

    void labelDevice() {
        const std::string manufacturer = label(Label::manufacturer);
        const std::string device = label(Label::slave);
        const std::uint32_t channel = detection_.channel + highestPosition_;

        detection_.handle.ClearSlaveLabelParts(channel);
        setLabel(channel, Label::description, "Manufacturer: " + manufacturer + " / Device: " + device + '!');
        setLabel(channel, Label::manufacturer, manufacturer);
        setLabel(channel, Label::slave, device);
    }

    void readBlocks() override {
        if (file_.matches("*<Sens*>*") || file_.matches("*<SCDS*>*")) {
            openSensor();
            file_.forEachLineUntil([this] { readSensorLine(); }, "*</Sens>*", "*</SCDS>*");
        }
        if (file_.matches("*<Reg>*")) file_.forEachLineUntil([this] { readRegisterLine(); }, "*</Reg>*");
    }

    std::uint32_t sensorChannel() const { return detection_.channel + highestPosition_ - position_; }

    void openSensor() {
        if (file_.matches("*<SCDS*>*")) {
            setProtocol(line_protocol::bissC);
            setValue(sensorChannel(), FrameParam::SensorMode, 0);
            setValue(sensorChannel(), FrameParam::ScdCrcInvert, 1);
        }

        position_ = position(channelCount - detection_.channel);
        if (position_ <= highestPosition_) return;
        highestPosition_ = position_;
        for (const FrameParam id : {FrameParam::ScdLength, FrameParam::ScdCrcPoly, FrameParam::ScdCrcInvert,
                                    FrameParam::SensorMode, FrameParam::IdUsed}) {
            setValue(detection_.channel + 1, id, value(detection_.channel, id));
            setValue(detection_.channel, id, 0);
        }
    }

    void readSensorLine() {
        const std::uint32_t channel = sensorChannel();
        if (file_.matches(lengthLine)) {
            const std::uint32_t length = numberOrIdBits("</Length>");
            if (file_.matches(takenFromId)) lengthFromId_ = length;
            applyLength(channel, length);
        }
        readPolynomial(channel);
        if (file_.contains("<InvCrc>")) {
            setValue(channel, FrameParam::ScdCrcInvert, isOdd("<InvCrc>", "</InvCrc>") ? 1 : 0);
        }
        if (file_.matches("*<CrcStart*>*")) {
            setValue(channel, FrameParam::Crcs, numberOrIdBits("</CrcStart>"));
        }
        if (file_.contains("<Bissmod>")) {
            setProtocol(isOdd("<Bissmod>", "</Bissmod>") ? line_protocol::bissC : line_protocol::bissB);
        }
        if (file_.matches(labelLine)) readContent(position_);
    }

    std::uint32_t numberOrIdBits(std::string_view closing) const {
        const std::uint32_t number = file_.numberBetween(">", closing);
        return file_.matches(takenFromId) ? bitsBehindComparison() : number;
    }

    bool isOdd(std::string_view opening, std::string_view closing) const {
        return (toSigned(file_.between(opening, closing)) & 1) != 0;
    }

    void readRegisterLine() {
        if (file_.contains("<IdUsed>")) {
            const std::uint32_t ids = file_.numberBetween("<IdUsed>", "</IdUsed>");
            if (ids > slaveIdCount) throw MalformedLine{};
            setValue(sensorChannel(), FrameParam::IdUsed, ids);
        }

        // The description of a register configures nothing, but it has to be well-formed.
        const bool polynomial = file_.contains("<CrcPoly Adr=");
        if (!polynomial && !file_.contains("<Label Adr=")) return;
        file_.cutAfter("\"");
        file_.cutAfter("\"");
        if (polynomial) file_.numberBetween(">", "</CrcPoly>");
    }

    bool endsScan() const override { return file_.matches(rootEnd); }
    std::uint32_t appendedId() const override { return lengthFromId_; }

    std::uint32_t widthAfterDecrement(std::uint32_t /*width*/, std::uint32_t decrement) const override {
        return 0 - decrement;
    }

    void markContent(ScdContentXmlClass& content) const override {
        content.zero = file_.matches("*type=\"zero\"*");
        content.unused = content.zero || file_.matches(markedUnused);
    }

    std::uint32_t position_ = 0;
    std::uint32_t highestPosition_ = 0;
    std::uint32_t lengthFromId_ = 0;
};

}  // namespace

bool LegacyBissHandle::ReadIdentifierFile(std::uint32_t channel, const Identification& identification,
                                          LineReader& file) {
    return IdentifierReader{{*this, parameters_, contentDescriptions_, channel, identification}, file}.read();
}

}  // namespace legacy
