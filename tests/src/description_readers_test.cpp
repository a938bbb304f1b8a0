/*
 * Feeds short description texts to the profile and identifier readers of LegacyBissHandle and
 * compares what they leave in its detected table. Reading does this for most tests: its
 * constructor runs one reader over the text and keeps the return value, and its accessors then
 * query the handle. LineReader, ParseNumber and ExtractIdBits are also tested directly. Many
 * expected values are cut out of the two id constants, so changing one byte there changes cases
 * throughout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "src/BISS/legacy_biss_handle.h"
#include "tests/src/description_files.h"

namespace legacy {
namespace {

using testing::ElementsAre;
using Content = ScdContentXmlClass;

// Read as one number this is 0x1A5D, with bit 15 on top. The low five bits of 0x5D are 1 1101,
// which is the 29 expected further down.
constexpr Identification profileId{0x1A, 0x5D};
// The first six bytes answer to bits 47 to 0 of a Range, so 47:40 selects 0x12. The last two are
// the manufacturer id 0x1A2B that identifierFile lists.
constexpr Identification deviceId{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x1A, 0x2B};
// A dash accepts either bit value, so a device with this line fits whatever id is asked for and
// the lines after it get read.
const std::string anyId = "<Id>0b-</Id>|";

/// A handle that has read one file for one channel.
struct Reading {
    static Reading profile(const std::string& text) { return {text, true, profileId, 0}; }
    static Reading identifier(const std::string& text, std::uint32_t channel = 0) {
        return {text, false, deviceId, channel};
    }

    Reading(const std::string& text, bool isProfile, const Identification& id, std::uint32_t channel) {
        LineReader file{text};
        recognised = isProfile ? handle.ReadProfileFile(channel, id, file)
                               : handle.ReadIdentifierFile(channel, id, file);
    }

    std::vector<std::string> labels(std::int32_t channel = 0) const {
        return {handle.GetChannelLabel(channel, Label::description, Table::detected),
                handle.GetChannelLabel(channel, Label::manufacturer, Table::detected),
                handle.GetChannelLabel(channel, Label::slave, Table::detected)};
    }

    /// Length, polynomial, inversion, start value and slave ids.
    std::vector<std::uint32_t> frame(std::uint32_t channel = 0) const {
        std::vector<std::uint32_t> values;
        for (const std::uint32_t id : {0, 1, 2, 7, 6}) {
            values.push_back(handle.parameters().frameValue(channel, FrameParam{id}, Table::detected));
        }
        return values;
    }

    // The index counts the lists of one device, not channels: a file read for channel 3 still
    // fills list 0. The reference points into handle, so the Reading must outlive it.
    const std::vector<Content>& contents(std::size_t list = 0) const {
        return handle.contentDescriptions()[list];
    }

    LegacyBissHandle handle;
    bool recognised = false;
};

TEST(LineReader, SkipsCommentsAndBlankLinesWithAnyLineEnd) {
    // The text mixes CR LF, a lone CR and a lone LF. ReadNextLine never hands out the first line,
    // which in the files of descriptionFile is the XML declaration. Leading blanks stay, while a
    // comment and the blanks around it at the end are cut.
    LineReader file{"first\r\n<!-- only -->\r \t\n a <!-- b --> \r\nlast"};
    EXPECT_EQ(file.ReadNextLine(), " a");
    EXPECT_FALSE(file.IsLastLine());
    EXPECT_EQ(file.ReadNextLine(), "last");
    EXPECT_TRUE(file.IsLastLine());
    EXPECT_EQ(file.ReadNextLine(), "");
    EXPECT_EQ(LineReader{""}.ReadNextLine(), "");
}

TEST(ParseNumber, ReadsThreeNotations) {
    // A dash counts as 0, so 0b1-01 is binary 1001, or 9. A leading zero does not mean octal, a
    // capital X ends the number after its 0, and a value beyond 32 bits is held at 0xFFFFFFFF.
    const std::pair<const char*, std::uint32_t> cases[]{
        {"0x1Fz", 0x1F}, {"0b1-01", 9},      {"0b", 0},   {" 017", 17},
        {"none", 0},     {"-1", 0xFFFFFFFF}, {"0X10", 0}, {"0x123456789", 0xFFFFFFFF},
    };
    // Shared by the cases on purpose of order: the zero expected after 9 or 17 shows that the
    // value is overwritten, not left alone.
    std::uint32_t value = 0;
    for (const auto& [text, expected] : cases) {
        EXPECT_FALSE(ParseNumber(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // True reports an error, here the digit 2 in a binary number.
    EXPECT_TRUE(ParseNumber("0b102", value));
}

TEST(ExtractIdBits, KeepsTheLowByteOfAField) {
    // Profile fields are named by their highest bit: bits 11 to 4 of 0x1A5D are 0xA5. Bit 16 lies
    // outside the id and yields 0.
    EXPECT_EQ(ExtractIdBits(profileId, 11, 8, true), 0xA5);
    EXPECT_EQ(ExtractIdBits(profileId, 15, 16, true), 0x5D);
    EXPECT_EQ(ExtractIdBits(profileId, 16, 4, true), 0);
    // Device fields count from the front instead: skipping 12 bits of 0x123456 leaves 0x45 as the
    // next eight. At 60 only four bits remain, and they come back right-aligned as 0xB.
    EXPECT_EQ(ExtractIdBits(deviceId, 12, 8, false), 0x45);
    EXPECT_EQ(ExtractIdBits(deviceId, 60, 8, false), 0xB);
}

TEST(ProfileReader, SelectsADeviceByItsIds) {
    // Without a Range the digits are compared from the top bit, so 0x1A fits 0x1A5D. Several Id
    // lines are alternatives, but a matching exclude is final: the low digit 0xD rules the device
    // out even though 0x1A follows once more.
    const std::pair<const char*, bool> cases[]{
        {"<Id>0x1A5D</Id>", true},
        {"<Id>0x1A5C</Id>", false},
        {"<Id Range='11:4'>0xA5</Id>", true},
        {"<Id Range='5:0'>0x1D</Id>", true},
        {"<Id Range='5:0'>0x3D</Id>", false},
        {"<Id Range='7:0'>0b0-0-----</Id>", true},
        {"<Id Range='7:0'>0b0-1-----</Id>", false},
        {"<Id>12345</Id>", true},
        {"<Id>0xFFFF</Id>|<Id>0x1A</Id>|<Id>0xFFFF</Id>", true},
        {"<Id>0x1A</Id>|<Id Range='3:0' type='exclude'>0xD</Id>|<Id>0x1A</Id>", false},
        {"<Id>0x1A</Id>|<Id Range='3:0' type='exclude'>0xC</Id>", true},
        {"<Label>no id</Label>", false},
    };
    for (const auto& [ids, expected] : cases) {
        EXPECT_EQ(Reading::profile(profileFile(device(ids))).recognised, expected) << ids;
    }
}

TEST(ProfileReader, RefinesTheFirstMatchByItsNestedDevices) {
    // The first device does not match, so its nested one is never considered although it fits any
    // id. The nested 0xFF adds nothing either, and the device labelled Later comes after the
    // match.
    const auto reading = Reading::profile(profileFile(
        device("<Id>0x00</Id>|" + device(anyId + "<Label>Skipped</Label>")) +
        device(
            "<Id Range='15:12'>0x1</Id>|<Label Pos='0'>Encoder</Label> <!-- base -->|"
            "<SCDS>|<Length>2</Length>|<CrcPoly>0b1000011</CrcPoly>|<Label Pos='3'>Flags</Label>|</SCDS>|" +
            device("<Id>0xFF</Id>|<SCDS>|<Length>50</Length>|</SCDS>") +
            device("<Id Range='4:0'>0b-----</Id>|<Label Pos='2' source='append_id'> ST</Label>|<SCDS>|"
                   "<Length type='incremental' source='id'></Length>|"
                   "<Label Pos='0' Offset='7' Unit='deg'>ST(28:4)</Label>|"
                   "<Length type='decremental'>25</Length>|<Label Pos='1' type='unused'></Label>|</SCDS>")) +
        device(anyId + "<Label>Later</Label>")));

    EXPECT_TRUE(reading.recognised);
    EXPECT_THAT(reading.labels(), ElementsAre("Device: Encoder ST29!", "", "Encoder ST29"));
    // The length adds up as 2 from the outer device, plus 29 from the id, minus 25. The inversion
    // is 1 without any InvCrc line.
    EXPECT_THAT(reading.frame(), ElementsAre(2 + 29 - 25, 0x43, 1, 0, 0));
    // Entries sit at their Pos, and the gap at 2 is a default Content. The fourth field is the
    // highest bit: the running length 29 - 25 = 4 gives 3.
    EXPECT_THAT(reading.contents(),
                ElementsAre(Content{"ST", false, false, 28, 4, 1 << 29, 7, "deg"},
                            Content{"unused", true, false, 3}, Content{}, Content{"Flags", false, false, 1}));
}

TEST(ProfileReader, LeavesNothingOfOneContentInTheNext) {
    const auto reading = Reading::profile(profileFile(
        device(anyId + "<SCDS>|<Label Pos='1'>MT(11:0)</Label>|<Label Pos='0' Unit='deg'>ST(9:3)</Label>|"
                       "<Label Pos='1'>MT</Label>|<Length type='decremental'>9</Length>|</SCDS>")));
    // Neither the unit nor the low bit 3 of ST may reach the MT entry read after it.
    EXPECT_EQ(reading.contents().at(1), (Content{"MT", false, false, 11}));
    // Taking 9 from a length of 0 stays at 0 and does not wrap around.
    EXPECT_EQ(reading.frame().at(0), 0U);
}

TEST(IdentifierReader, PlacesTheSensorsByFallingPosition) {
    const auto reading = Reading::identifier(
        identifierFile(
            device("<Id Range='47:40'>0x12</Id>|<Sens Pos='0'>|<Length source='id'>0</Length>|"
                   "<CrcPoly>0x43</CrcPoly>|<InvCrc>1</InvCrc>|<Label Pos='0'>Angle</Label>|</Sens>|"
                   "<Label source='append_id'>Dual </Label>|"
                   "<Reg>|<IdUsed>2</IdUsed>|<CrcPoly Adr='0x10:0x11'>0x13</CrcPoly>|"
                   "<Label Adr='5'>Gain</Label>|</Reg>|"
                   "<Sens Pos='1'>|<Length>4</Length>|<CrcStart source='id'>0</CrcStart>|"
                   "<Bissmod>1</Bissmod>|<Label type='zero'></Label>|</Sens>")),
        3);

    EXPECT_TRUE(reading.recognised);
    // Channel 3 gets the Sens with Pos 1 and channel 4 the one with Pos 0. A source of id yields
    // the second id byte, 0x34, not the 0x12 that the Range matched.
    EXPECT_THAT(reading.frame(3), ElementsAre(4, 0, 0, 0x34, 0));
    // The polynomial stays 0x43, since the CrcPoly inside Reg belongs to a register range.
    EXPECT_THAT(reading.frame(4), ElementsAre(0x34, 0x43, 1, 0, 2));
    EXPECT_THAT(reading.labels(4), ElementsAre("Manufacturer: Maker / Device: Dual 52!", "Maker", "Dual 52"));
    EXPECT_THAT(reading.contents(0), ElementsAre(Content{"Angle", false, false, 51}));
    EXPECT_THAT(reading.contents(1), ElementsAre(Content{"unused", true, true, 3}));
    EXPECT_EQ(reading.handle.parameters().setting(ComParam::Protocol), line_protocol::bissC);
}

// A label's number is a byte: Pos 513 numbers it 1, 256 numbers it 0 and 70000 numbers it 112.
TEST(DescriptionReaders, NumberTheDeviceLabelPartsByTheLowByteOfPos) {
    const auto parts =
        device(anyId + "<Label Pos='513'>B</Label>|<Label Pos='256'>A</Label>|<Label Pos='70000'>C</Label>");
    const auto profile = Reading::profile(profileFile(parts));
    EXPECT_TRUE(profile.recognised);
    EXPECT_THAT(profile.labels(), ElementsAre("Device: ABC!", "", "ABC"));

    const auto identifier = Reading::identifier(identifierFile(parts));
    EXPECT_TRUE(identifier.recognised);
    EXPECT_THAT(identifier.labels(), ElementsAre("Manufacturer: Maker / Device: ABC!", "Maker", "ABC"));
}

TEST(DescriptionReaders, LabelASlaveTheyDoNotKnow) {
    const std::string foreign = device("<Id>0xFF</Id>");
    const auto noMaker = descriptionFile("<Manufacturer Id='0x1A2B'>|</Manufacturer>");

    // The Id here carries a 0x prefix, unlike the bare 1A2B in identifierFile, and the maker
    // counts as unknown.
    EXPECT_THAT(Reading::identifier(noMaker).labels(),
                ElementsAre("Unknown Manufacturer 0x1A2B!", "Unknown Manufacturer", "Unknown Device"));
    EXPECT_THAT(Reading::identifier(identifierFile(foreign)).labels(),
                ElementsAre("Manufacturer: Maker / Device unknown!", "Maker", "Unknown Device"));
    EXPECT_THAT(Reading::profile(noMaker).labels(),
                ElementsAre("Unknown Manufacturer 0x0000!", "Unknown Manufacturer", "Unknown Device"));
    EXPECT_THAT(Reading::profile(profileFile(foreign)).labels(),
                ElementsAre("Manufacturer:  / Device unknown!", "", "Unknown Device"));
    EXPECT_THAT(Reading::profile("<?xml?>\n<BiSS-Identifier>\n").labels(), ElementsAre("", "", ""));
}

TEST(DescriptionReaders, StopAtALineTheyCannotUse) {
    const std::string common[]{
        "<Id>0x12",
        "<Id Range='7'>0x12</Id>",
        "<Id Range='48:0'>0x1</Id>",
        "<Id Range='-9:0'>0x1</Id>",
        "<Id>0x12345678901234567890</Id>",
        "<Id Range='1:0'>0b---</Id>",
        anyId + "<Label>x",
        anyId + "<SCDS>|<Length>0b2</Length>|</SCDS>",
        anyId + "<SCDS>|<CrcPoly>0x43|</SCDS>",
        anyId + "<SCDS>|<Label Pos='65536'>x</Label>|</SCDS>",
        anyId + "<SCDS>|<Label Pos='-1'>x</Label>|</SCDS>",
        anyId + "<SCDS>|<Label>x(3)</Label>|</SCDS>",
    };
    // The return value alone is not enough, because a merely unknown device also fails but leaves
    // a description saying so.
    const auto expectSilentFailure = [](const Reading& reading) {
        EXPECT_FALSE(reading.recognised);
        EXPECT_EQ(reading.labels()[0], "");
    };
    for (const auto& lines : common) {
        SCOPED_TRACE(lines);
        expectSilentFailure(Reading::profile(profileFile(device(lines))));
        expectSilentFailure(Reading::identifier(identifierFile(device(lines))));
    }
    // Sens positions end at 7 and IdUsed must fit a byte, so 8 and 256 are the first values
    // refused.
    for (const char* lines :
         {"<Sens Pos='8'>|</Sens>", "<Sens Pos='-1'>|</Sens>", "<Reg>|<IdUsed>256</IdUsed>|</Reg>",
          "<Reg>|<CrcPoly Adr='1'>0b2</CrcPoly>|</Reg>", "<Reg>|<Label Adr='1>|</Reg>"}) {
        SCOPED_TRACE(lines);
        expectSilentFailure(Reading::identifier(identifierFile(device(anyId + lines))));
    }

    // A lone Pos 1 still takes two channels: starting at 6 it fills 6 and 7, while starting at 7
    // it would need a ninth.
    const auto twoSensors = identifierFile(device(anyId + "<Sens Pos='1'>|</Sens>"));
    EXPECT_TRUE(Reading::identifier(twoSensors, 6).recognised);
    EXPECT_FALSE(Reading::identifier(twoSensors, 7).recognised);
}

TEST(DescriptionReaders, ComeToAnEndInEveryTruncatedFile) {
    const std::string devices = device("<Id>0xFF</Id>|" + device(anyId)) +
                                device(anyId + "<SCDS>|<Length>4</Length>|</SCDS>|<Reg>|</Reg>");
    for (const bool isProfile : {true, false}) {
        const std::string text = isProfile ? profileFile(devices) : identifierFile(devices);
        // Each cut falls before the matching device is closed, so no prefix may be recognised, and
        // a reader that waits for a closing tag must still return.
        for (std::size_t size = 0; size < text.rfind("</Device>"); size += 3) {
            EXPECT_FALSE(Reading(text.substr(0, size), isProfile, deviceId, 0).recognised) << size;
        }
        EXPECT_TRUE(Reading(text, isProfile, deviceId, 0).recognised);
    }
}

}  // namespace
}  // namespace legacy
