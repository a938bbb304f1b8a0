/*
 * Looks up a slave's profile id in a profile file and takes the data channel's length, CRC
 * polynomial and contents from the matching entry. ProfileReader fills in the steps that
 * DeviceReader leaves virtual; readRoot goes from profile to profile and lets selectDevices look
 * for the id.
 */
#include "src/BISS/device_reader.h"
#include "src/BISS/text.h"

namespace legacy {
namespace {

/// Reads a file whose devices are selected by the slave's profile id.
class ProfileReader final : public DeviceReader {
public:
    ProfileReader(const Detection& detection, LineReader& file)
        : DeviceReader(detection, file, profileIdBits) {}

private:
    bool readRoot() override {
        bool recognised = false;
        // The normal way out is that selectDevices leaves the file on its last line. If the search
        // for another profile reaches that line first, the slave is reported as unknown, whatever
        // an earlier pass returned.
        do {
            file_.readUntil("*<Profile>*");
            if (file_.IsLastLine()) return reportUnknown(false);
            clearSlaveLabel();
            recognised = selectDevices();
        } while (!file_.IsLastLine());

        if (!recognised) return reportUnknown(true);
        setLabel(detection_.channel, Label::description, "Device: " + label(Label::slave) + '!');
        return true;
    }

    void readBlocks() override {
        if (file_.matches("*<SCDS>*")) file_.forEachLineUntil([this] { readDataLine(); }, "*</SCDS>*");
    }

    void readDataLine() {
        const std::uint32_t channel = detection_.channel;
        if (file_.matches(lengthLine)) {
            setProtocol(line_protocol::bissC);
            setValue(channel, FrameParam::ScdCrcInvert, 1);
            const std::uint32_t length = file_.numberBetween(">", "</Length>");
            // On a line that matches takenFromId, rangeBits() replaces the number found in the
            // element.
            applyLength(channel, file_.matches(takenFromId) ? rangeBits() : length);
        }
        readPolynomial(channel);
        if (file_.matches(labelLine)) readContent(0);
    }

    std::uint32_t appendedId() const override { return rangeBits(); }

    std::uint32_t widthAfterDecrement(std::uint32_t width, std::uint32_t decrement) const override {
        return width - decrement;
    }

    void markContent(ScdContentXmlClass& content) const override {
        content.unused = file_.matches(markedUnused);
    }

    // The profile id ends in the singleturn resolution.
    std::int32_t scaleOf(std::string_view label) const override {
        constexpr std::uint8_t resolutionBits = 0x1F;
        if (!matches(label, "*ST*")) return 0;
        // The low five bits serve as an exponent: 0x2D & 0x1F is 13, which gives a scale of 1 <<
        // 13 = 8192.
        return static_cast<std::int32_t>(1U << (detection_.identification[1] & resolutionBits));
    }
};

}  // namespace

bool LegacyBissHandle::ReadProfileFile(std::uint32_t channel, const Identification& identification,
                                       LineReader& file) {
    return ProfileReader{{*this, parameters_, contentDescriptions_, channel, identification}, file}.read();
}

}  // namespace legacy
