/*
 * Checks how the settings of a LegacyBissHandle are written to a configuration file and read back,
 * and how the registers of a master are dumped as text. One helper fills a handle with awkward
 * values, and the text made from it is the reference for most cases. They alter that text, load it
 * into a fresh handle and compare the result code or the text written anew. Round trips and bad
 * paths go through real files in a temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/BISS/configuration_file.h"
#include "tests/support/temp_dir.h"

namespace legacy {
namespace {

using testing::HasSubstr;

// The values reach for the edges of the format: a number of more than two hex digits, one that
// fills 32 bits in the last channel, a label that mixes a single-byte umlaut with a two-byte one
// and a bare ampersand, and a content without a length. Of "Rotary,rev2" just the part before the
// comma reaches the file.
void configure(LegacyBissHandle& handle) {
    handle.SetComParam(ComParam::SsiWriteTimeout, 0x1A5);
    handle.SetFrameParam(0, FrameParam::ScdLength, 32);
    handle.SetFrameParam(0, FrameParam::ScdCrcPoly, 0x43);
    handle.SetFrameParam(7, FrameParam::CrcClosingValue, 0xFFFFFFFF);
    handle.SetChannelLabels(0, "M\xFCller & S\xC3\xB6hne", "Rotary,rev2", nullptr);
    handle.SetContentLabel(0, 0, "ST", "");
    handle.SetContentInfo(0, 0, {.length = 26});
    handle.SetContentLabel(0, 1, "none", "");
}

std::string configuredText() {
    LegacyBissHandle handle;
    configure(handle);
    return configurationText(handle);
}

// Changes the first occurrence alone. If the pattern is absent, find gives npos and replace throws
// std::out_of_range, so a case whose pattern no longer fits the text fails instead of testing the
// unaltered file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

Result load(LegacyBissHandle& handle, const std::string& text) {
    LineReader file{text};
    return applyConfiguration(file, handle);
}

TEST(ConfigurationFile, HasOneElementPerLine) {
    const std::string text = configuredText();
    EXPECT_THAT(text, testing::StartsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                          "<!DOCTYPE BiSS-Configuration SYSTEM \"bisscfg.dtd\">\n"
                                          "<BiSS-Configuration Version=\"1.0\">\n"
                                          " <BISS_ComParamEnum>\n"
                                          "  <Value>0x00</Value>\n"));
    EXPECT_THAT(text, HasSubstr("  <Value>0x1A5</Value>\n"));
    EXPECT_THAT(text, HasSubstr(" </BISS_ComParamEnum>\n"
                                " <Datachannel>\n"
                                "  <SlaveLabel>Rotary</SlaveLabel>\n"
                                "  <ManufacturerLabel>M\xFCller & S\xC3\xB6hne</ManufacturerLabel>\n"
                                "  <BISS_FrameParamEnum>\n"
                                "   <Value>0x20</Value>\n"
                                "   <Value>0x43</Value>\n"));
    EXPECT_THAT(text, HasSubstr("  </BISS_FrameParamEnum>\n"
                                "  <ContentLabel Len=\"26\">ST</ContentLabel>\n"
                                "  <ContentLabel Len=\"0\">none</ContentLabel>\n"
                                " </Datachannel>\n"));
    EXPECT_THAT(text, testing::EndsWith("   <Value>0xFFFFFFFF</Value>\n"
                                        "  </BISS_FrameParamEnum>\n"
                                        " </Datachannel>\n"
                                        "</BiSS-Configuration>\n"));
    // Four lines lead up to the first value, followed by 24 values and their closing line, 18
    // lines for each of the eight channels, the two content labels of channel 0 and the last
    // closing line: 176 in all.
    EXPECT_EQ(std::ranges::count(text, '\n'), 4 + 24 + 1 + 8 * 18 + 2 + 1);
}

TEST(ConfigurationFile, SurvivesARoundTripWithLongLabelsAndLeavesNothingOld) {
    const support::TempDir folder;
    LegacyBissHandle saved;
    configure(saved);
    // Lines of more than 5000 characters must come through whole, so a reader with a short fixed
    // buffer would fail here.
    const std::string longLabel(5000, 'x');
    saved.SetChannelLabels(3, longLabel.c_str(), longLabel.c_str(), nullptr);
    saved.SetContentLabel(3, 0, longLabel, "");
    ASSERT_EQ(saved.SaveDLLConfig(folder.path("a.cfg")), Result::Ok);

    LegacyBissHandle loaded;
    // The handle starts with more contents than the file has, and with an old entry whose fields
    // are all set. Loading must remove the surplus and reset even the fields that the file does
    // not carry, such as the unit.
    loaded.ResizeContents(0, 5, Table::active);
    loaded.SetContent(0, 0, {"old", true, true, 1, 2, 3, "mm"}, Table::active);
    EXPECT_EQ(loaded.LoadDLLConfig(folder.path("a.cfg")), Result::Ok);
    EXPECT_EQ(configurationText(loaded), support::readFile(folder.path("a.cfg")));
    EXPECT_EQ(loaded.GetContent(0, 0, Table::active), (ScdContentClass{.label = "ST", .length = 26}));
    EXPECT_EQ(loaded.GetContent(3, 0, Table::active).label, longLabel);
}

TEST(ConfigurationFile, IsReadFromUtf16) {
    // After the little-endian byte order mark, each byte becomes one 16-bit unit with a high byte
    // of zero. The two-byte umlaut thus turns into two separate characters, and reading must
    // narrow each of them to its one byte again.
    std::string wide = "\xFF\xFE";
    for (const char byte : configuredText()) wide += {byte, '\0'};
    const support::TempDir folder;
    LegacyBissHandle handle;

    EXPECT_EQ(handle.LoadDLLConfig(folder.write("wide.cfg", wide)), Result::Ok);
    EXPECT_EQ(configurationText(handle), configuredText());
}

TEST(ConfigurationFile, AcceptsOtherSpellingsOfTheSameSettings) {
    const std::string text = configuredText();
    const std::string lastLine = "</BiSS-Configuration>";
    // Each change must load and then be written as the original text. 421 is 0x1A5 in decimal and
    // 0b1000011 is 0x43. The oversized 0x7FFFFFFF still ends up as 0x02, a missing Len counts as
    // 0, and a label broken over lines is joined without gaps. A surplus value, a ninth channel
    // and elements behind the closing tag have no effect.
    const std::pair<std::string, std::string> cases[]{
        {"0x1A5", "421"},
        {"0x43</Value>", "0b1000011</Value> <!-- CRC -->\r\n"},
        {"0x02</Value>\n   <Value>0x00", "0x7FFFFFFF</Value>\n   <Value>0x00"},
        {" </BISS_ComParamEnum>", "<Value>1</Value>\n</BISS_ComParamEnum>"},
        {" Len=\"0\"", ""},
        {"Rotary", "Ro\nta\nry"},
        {lastLine,
         "<Datachannel>\n<BISS_FrameParamEnum>\n<Value>1</Value>\n</BISS_FrameParamEnum>\n"
         "<ContentLabel>ninth</ContentLabel>\n</Datachannel>\n" +
             lastLine},
        {lastLine, lastLine + "\n<Datachannel>\n" + lastLine},
    };
    for (const auto& [from, to] : cases) {
        LegacyBissHandle handle;
        EXPECT_EQ(load(handle, replaced(text, from, to)), Result::Ok) << to;
        EXPECT_EQ(configurationText(handle), text) << to;
    }
}

TEST(ConfigurationFile, IsRejectedWhenMalformedOrCutShort) {
    const std::string text = configuredText();
    // One flaw is enough: a missing prolog, a missing opening or closing tag, or the digit 2 in a
    // binary number. So is an empty line at the very end, whereas the accepted case with elements
    // behind the closing tag ends in that tag again.
    std::vector<std::string> files{
        text.substr(text.find("<BiSS-Configuration")), text + '\n',
        replaced(text, " <BISS_ComParamEnum>", ""),    replaced(text, "0x1A5", "0b102"),
        replaced(text, "0x1A5</Value>", "0x1A5"),      replaced(text, "</ManufacturerLabel>", ""),
        replaced(text, "ST</ContentLabel>", "ST"),     replaced(text, " </Datachannel>\n</BiSS", "</BiSS"),
    };
    // Cuts the text after 0, 19, 38 and so on up to 1482 characters, so the ends fall at varying
    // places within lines and tags. The text must stay longer than that, since an uncut copy would
    // load.
    for (std::size_t size = 0; size < 1500; size += 19) files.push_back(text.substr(0, size));

    for (const auto& file : files) {
        LegacyBissHandle handle;
        EXPECT_EQ(load(handle, file), Result::InvalidFile) << file;
    }
}

TEST(MasterDump, ListsTheImageForAllEightSlavesOfAnUnknownMaster) {
    const support::TempDir folder;
    LegacyBissHandle handle;
    handle.SetFrameParam(7, FrameParam::ScdLength, 32);
    handle.SetFrameParam(7, FrameParam::ScdCrcPoly, 0x43);
    EXPECT_EQ(handle.SaveMasterConfig(folder.path("dump.txt")), Result::Ok);

    const std::string text = support::readFile(folder.path("dump.txt"));
    EXPECT_EQ(std::ranges::count(text, '\n'), 49);
    // The CRC register holds 0x43 without its lowest bit, which is 0x21. The low six bits of 0x59
    // hold 25, which is the 32 bits less six for the CRC of that polynomial, less one.
    for (const char* lines : {"Adr.: 0xDC\tValue: 0x59\tSL8 / Config Sensor Data\r\n"
                              "Adr.: 0xDD\tValue: 0x21\tSL8 / Config Sensor Data CRC\r\n",
                              "Adr.: 0xE5\tValue: 0x00\tSlave ID\r\n"
                              "Adr.: 0xE6\tValue: 0x44\tFrequency Division\r\n",
                              "Adr.: 0xEC\tValue: 0x00\tReserved\r\n"
                              "Adr.: 0xED\tValue: 0x55\tReserved\r\n"
                              "Adr.: 0xEE\tValue: 0x00\tReserved\r\n"}) {
        EXPECT_THAT(text, HasSubstr(lines));
    }
    // Starts at 1 so that the 0 expected below must come from the call.
    std::uint32_t maxChannels = 1;
    handle.GetComParam(ComParam::MaxSlaveCnt, maxChannels);
    EXPECT_EQ(maxChannels, 0U);

    // 80 - 6 - 1 is 73, more than the 63 that six bits can hold. The field is filled with ones,
    // giving 0x7F, and the file is written even though the result reports an invalid value.
    handle.SetFrameParam(7, FrameParam::ScdLength, 80);
    EXPECT_EQ(handle.SaveMasterConfig(folder.path("dump.txt")), Result::InvalidValue);
    EXPECT_THAT(support::readFile(folder.path("dump.txt")), HasSubstr("0xDC\tValue: 0x7F"));
}

TEST(ConfigurationFiles, ReportAPathThatLeadsNowhere) {
    const support::TempDir folder;
    LegacyBissHandle handle;
    EXPECT_EQ(handle.SaveDLLConfig(folder.path("no/file")), Result::InvalidParameter);
    EXPECT_EQ(handle.SaveMasterConfig(folder.path("no/file")), Result::InvalidParameter);
    EXPECT_EQ(handle.LoadDLLConfig(folder.path("no/file")), Result::FileNotFound);
    // The folder itself exists but is no file, and loading reports it in the same way as a missing
    // one.
    EXPECT_EQ(handle.LoadDLLConfig(folder.path()), Result::FileNotFound);
}

}  // namespace
}  // namespace legacy
