#include "src/BISS/configuration_file.h"

#include "src/BISS/text.h"
#include "src/BISS/text_file.h"

namespace legacy {
namespace {

constexpr std::string_view rootEnd = "*</BiSS-Configuration>*";

std::string valueElement(std::uint32_t value) {
    return "<Value>0x" + hexDigits(value) + "</Value>\n";
}

std::string channelText(const LegacyBissHandle& handle, std::uint32_t channel) {
    std::string manufacturer;
    std::string slave;
    std::string status;
    handle.GetChannelLabels(channel, manufacturer, slave, status);

    std::string text = " <Datachannel>\n";
    text += "  <SlaveLabel>" + slave + "</SlaveLabel>\n";
    text += "  <ManufacturerLabel>" + manufacturer + "</ManufacturerLabel>\n";
    text += "  <BISS_FrameParamEnum>\n";
    for (std::uint32_t id = 0; id < frameParamCount; ++id) {
        text += "   " + valueElement(handle.parameters().frameValue(channel, FrameParam{id}));
    }
    text += "  </BISS_FrameParamEnum>\n";

    const std::uint32_t contents = handle.parameters().frameValue(channel, FrameParam::ScdContentCnt);
    for (std::uint32_t index = 0; index < contents; ++index) {
        const ScdContentClass content = handle.GetContent(channel, index, Table::active);
        text += "  <ContentLabel Len=\"" + std::to_string(content.length) + "\">" + content.label +
                "</ContentLabel>\n";
    }
    return text + " </Datachannel>\n";
}

/// Takes a file over into the handle line by line. Whatever the handle refuses is passed over.
class ConfigurationReader {
public:
    ConfigurationReader(LineReader& file, LegacyBissHandle& handle) : file_(file), handle_(handle) {}

    /// Throws MalformedLine.
    void read() {
        file_.readUntil("*<BiSS-Configuration*>*");
        if (file_.IsLastLine()) throw MalformedLine{};
        file_.readUntil("*<BISS_ComParamEnum>*", rootEnd);
        requireMore();
        readValues("*</BISS_ComParamEnum>*", [this](std::uint32_t id, std::uint32_t value) {
            handle_.SetComParam(ComParam{id}, value);
        });

        for (std::uint32_t channel = 0; findChannel(); ++channel) readChannel(channel);
        if (!file_.IsLastLine()) file_.skipToLastLine();
        if (!file_.matches(rootEnd)) throw MalformedLine{};
    }

private:
    bool atEnd() const { return file_.IsLastLine() || file_.matches(rootEnd); }

    void requireMore() const {
        if (atEnd()) throw MalformedLine{};
    }

    bool findChannel() {
        file_.readUntil("*<Datachannel>*", rootEnd);
        return !atEnd();
    }

    template <typename Store>
    void readValues(std::string_view closing, Store store) {
        std::uint32_t id = 0;
        const auto readValue = [&] {
            if (file_.matches("*<Value*>*")) store(id++, file_.numberBetween(">", "</Value>"));
        };
        file_.forEachLineUntil(readValue, closing);
    }

    void readChannel(std::uint32_t channel) {
        file_.forEachLineUntil([&] { readLabel(channel); }, "*<BISS_FrameParamEnum>*", rootEnd);
        requireMore();
        readValues("*</BISS_FrameParamEnum>*", [&](std::uint32_t id, std::uint32_t value) {
            handle_.SetFrameParam(channel, FrameParam{id}, value);
        });

        std::uint32_t contents = 0;
        const auto readLine = [&] {
            if (file_.matches("*<ContentLabel*>*")) readContent(channel, contents++);
        };
        file_.forEachLineUntil(readLine, "*</Datachannel>*", rootEnd);
        handle_.SetFrameParam(channel, FrameParam::ScdContentCnt, contents);
        requireMore();
    }

    void readLabel(std::uint32_t channel) {
        if (file_.matches("*<SlaveLabel>*")) {
            handle_.SetChannelLabel(channel, Label::slave, slaveLabel(), 0, Table::active);
        }
        if (file_.matches("*<ManufacturerLabel>*")) {
            const std::string label = file_.between(">", "</ManufacturerLabel>");
            handle_.SetChannelLabel(channel, Label::manufacturer, label, 0, Table::active);
        }
    }

    /// The lines of a label that runs over several are joined without a separator.
    std::string slaveLabel() {
        constexpr std::string_view closing = "</SlaveLabel>";
        std::string label;
        for (file_.cutAfter(">"); !file_.contains(closing); file_.ReadNextLine()) {
            if (file_.IsLastLine()) throw MalformedLine{};
            label += file_.line();
        }
        return label + file_.before(closing);
    }

    void readContent(std::uint32_t channel, std::uint32_t index) {
        ScdContentClass content;
        if (file_.cutToAttribute("Len")) content.length = toSigned(file_.line());
        content.label = file_.between(">", "</ContentLabel>");

        // The first call makes room; the second leaves nothing of a content that was there before.
        handle_.SetContentLabel(channel, index, content.label, "");
        handle_.SetContent(channel, index, content, Table::active);
    }

    LineReader& file_;
    LegacyBissHandle& handle_;
};

}  // namespace

std::string configurationText(const LegacyBissHandle& handle) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<!DOCTYPE BiSS-Configuration SYSTEM \"bisscfg.dtd\">\n"
        "<BiSS-Configuration Version=\"1.0\">\n"
        " <BISS_ComParamEnum>\n";
    for (std::uint32_t id = 0; id < comParamCount; ++id) {
        std::uint32_t value = 0;
        handle.GetComParam(ComParam{id}, value);
        text += "  " + valueElement(value);
    }
    text += " </BISS_ComParamEnum>\n";
    for (std::uint32_t channel = 0; channel < channelCount; ++channel) text += channelText(handle, channel);
    return text + "</BiSS-Configuration>\n";
}

Result applyConfiguration(LineReader& file, LegacyBissHandle& handle) {
    try {
        ConfigurationReader{file, handle}.read();
        return Result::Ok;
    } catch (const MalformedLine&) {
        return Result::InvalidFile;
    }
}

Result LegacyBissHandle::SaveDLLConfig(const std::string& fileName) const {
    return writeTextFile(fileName, configurationText(*this)) ? Result::Ok : Result::InvalidParameter;
}

Result LegacyBissHandle::LoadDLLConfig(const std::string& fileName) {
    const auto text = readTextFile(fileName);
    if (!text) return Result::FileNotFound;
    LineReader file{*text};
    return applyConfiguration(file, *this);
}

}  // namespace legacy
