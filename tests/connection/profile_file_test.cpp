/*
 * Feeds small XML texts to the two profile readers and checks the profile or the exception that
 * results. Helpers wrap fragments into devices, so that a case shows just the elements it is
 * about. A device applies when its Id elements match the identifier; its lengths, CRC settings and
 * labels then go into the profile, together with those of matching devices nested in it. The
 * manufacturer file adds a step before this, the search for the manufacturer.
 */
#include "connection/files/profile_file.h"

#include <stdexcept>

#include "tests/support/failure.h"

namespace {

using biss::BissProfile;
using biss::BissProfileXmlFileFormatException;
using testing::ElementsAre;

// An empty Id matches whatever identifier is searched.
const std::string anyId = "<Id/>";

std::string device(const std::string& inner) {
    return "<Device>" + inner + "</Device>";
}

std::string data(const std::string& inner) {
    return "<SCDS>" + inner + "</SCDS>";
}

std::string length(int bits) {
    return data("<Length>" + std::to_string(bits) + "</Length>");
}

BissProfile read(const std::string& devices, std::uint16_t id = 0x122A) {
    return biss::readProfileFile("<BiSS-Identifier>\n<Profile>" + devices + "</Profile></BiSS-Identifier>",
                                 id);
}

TEST(ProfileFile, MatchesIdentifiers) {
    // A range picks bits of the identifier: 15:8 of 0x122A is 0x12, and 7:0 is 0x2A, binary
    // 00101010. A dash in a binary value stands for a bit of either value, so 0b0-1-1-1- matches.
    // One matching Id among several is enough, a device without an Id does not match, and an
    // exclude that matches overrules the others.
    const std::pair<const char*, bool> cases[] = {
        {"<Id>0x122A</Id>", true},
        {"<Id>4650</Id>", true},
        {"<Id>0x122B</Id>", false},
        {"<Id>0x122B</Id><Id>0x122A</Id>", true},
        {"<Id Range='15:8'>0x12</Id>", true},
        {"<Id Range='15:8'>0xF12</Id>", true},
        {"<Id Range='15 : 8'>0x12</Id>", false},
        {"<Id Range='7:0'>0b0-1-1-1-</Id>", true},
        {"<Id Range='7:0'>0b1-1-1-1-</Id>", false},
        {"<Id Range='15:13'>077</Id>", true},
        {"<Id/>", true},
        {"", false},
        {"<Id/><Id type='exclude' Range='3:0'>0xA</Id>", false},
        {"<Id/><Id type='exclude' Range='3:0'>0xB</Id>", true},
    };
    // The second device matches whatever the identifier is and shows by its length of 2 that the
    // first was passed over. If both applied, the length would be 3.
    for (const auto& [ids, matches] : cases) {
        EXPECT_EQ(read(device(ids + length(1)) + device(anyId + length(2))).length, matches ? 1U : 2U) << ids;
    }
    // When no device matches, the result is an empty profile, not an exception.
    EXPECT_EQ(read(device("<Id>1</Id>" + length(1))).length, 0U);
}

// Bits 7:4 of the identifier are 2, so the nested device for 3 does not add its 100, and the
// length is 2 + 10 = 12. The last device appends the bits of its own range to the label: 0x2A
// gives "T42". The label without a position is dropped, and the unused position 1 is filled with
// an empty text.
TEST(ProfileFile, EveryMatchingNestedDeviceAddsToItsParent) {
    const auto profile =
        read(device("<Id Range='15:8'>0x12</Id><Label Pos='0'>family</Label><Label>no place</Label>" +
                    length(2) + device("<Id Range='7:4'>3</Id>" + length(100)) +
                    device("<Id Range='7:4'>2</Id><Sens><Length>10</Length></Sens>") +
                    device("<Id Range='7:0'/><Label Pos='2' source='append_id'>T</Label>")));
    EXPECT_EQ(profile.length, 12U);
    EXPECT_THAT(profile.labels, ElementsAre("family", "", "T42"));
}

TEST(ProfileFile, ReadsLengthAndCrc) {
    // The surrounding device selects bits 7:4, so source='id' yields 2. Numbers follow the C
    // prefixes: 24 + 010 (octal 8) - 0x2 = 30. A polynomial without InvCrc means an inverted CRC,
    // with a mask as wide as its degree but at most 16 bits. The mask does not depend on the order
    // of the elements: InvCrc before 0x13 still gives 0xF.
    const struct {
        const char* description;
        std::array<std::uint32_t, 4> lengthPolynomialMaskStart;
    } cases[] = {
        {"<Length>24</Length><Length type='incremental'>010</Length><Length type='decremental'>0x2</Length>",
         {30, 0, 0, 0}},
        {"<Length>24</Length><Length source='id'/><CrcStart source='id'/>", {2, 0, 0, 2}},
        {"<CrcPoly>0x43</CrcPoly><CrcStart>0x12345</CrcStart>", {0, 0x43, 0x3F, 0x2345}},
        {"<CrcPoly>0x43</CrcPoly><InvCrc>0</InvCrc>", {0, 0x43, 0, 0}},
        {"<InvCrc/><CrcPoly>0x43</CrcPoly>", {0, 0x43, 0, 0}},
        {"<InvCrc>1</InvCrc>", {0, 0, 0xFFFF, 0}},
        {"<InvCrc>1</InvCrc><CrcPoly>0x13</CrcPoly>", {0, 0x13, 0xF, 0}},
        {"<CrcPoly>0xFFFFFFFF</CrcPoly>", {0, 0xFFFFFFFF, 0xFFFF, 0}},
    };
    for (const auto& [description, expected] : cases) {
        const auto profile = read(device("<Id Range='7:4'/>" + data(description)));
        EXPECT_THAT(expected, ElementsAre(profile.length, profile.crcPolynomial, profile.crcXorMask,
                                          profile.crcStartValue))
            << description;
    }
    EXPECT_EQ(read(device(anyId + data("<Bissmod>0</Bissmod>"))).bissMode, 0U);
}

TEST(ProfileFile, TakesAContentsLengthFromItsBitRangeOrFromTheDescription) {
    const std::string longName(200'000, 'x');
    // A bit range counts when it ends the text and the name before it has no parentheses:
    // "ST(23:0)" gives 24 bits. Otherwise the whole text, trailing space included, is the name and
    // the length is the 5 of the description. The very long name must not exhaust the stack, as a
    // matcher that recurses for each character could.
    const struct {
        std::string text, name;
        std::uint32_t bits;
    } cases[] = {
        {"ST(23:0)", "ST", 24},
        {"ST", "ST", 5},
        {"ST(23:0) ", "ST(23:0) ", 5},
        {"a(b)(1:0)", "a(b)(1:0)", 5},
        {"(:)", "(:)", 5},
        {"", "", 5},
        {longName + "(1:0)", longName, 2},
    };
    for (const auto& [text, name, bits] : cases) {
        const auto profile =
            read(device(anyId + data("<Label Pos='3' type='t'>" + text + "</Label><Length>5</Length>")));
        // Comparing inside EXPECT_TRUE and cutting the text to 20 characters keep the long name
        // out of a failure message.
        EXPECT_TRUE(profile.contents ==
                    (decltype(profile.contents){{3, {.label = name, .bitLength = bits, .type = "t"}}}))
            << text.substr(0, 20);
    }
}

TEST(ProfileFile, SaysWhatIsMalformed) {
    const std::pair<std::string, const char*> cases[] = {
        {"<Id Range='48:0'/>", R"(Parsing error of value "48:0" in line 2)"},
        {"<Id Range='0:7'/>", R"(Parsing error of value "0:7" in line 2)"},
        {"<Id>0b012</Id>", ""},
        {anyId + "<Label Pos='65536'/>", R"(Parsing error of value "65536" in line 2)"},
        {anyId + data("<Label Pos='2000000000'/>"), R"(Parsing error of value "2000000000" in line 2)"},
        {anyId + data("<CrcStart source='x'/>"), R"(Parsing error, source "x" not supported, see line 2)"},
        {anyId + data("<Length type='y'>1</Length>"), R"(Parsing error, type "y" not supported, see line 2)"},
    };
    for (const auto& malformed : cases) {
        EXPECT_THAT([&] { read(device(malformed.first)); },
                    failsWith<BissProfileXmlFileFormatException>(malformed.second));
    }

    // A bit-range number too large for its field is malformed too, however the file spells it.
    const std::string tooLarge = "99999999999999999999";
    // 4294967296 is 2 to the power of 32 and would pass as 0 if it were cut to 32 bits; 2147483648
    // is one more than a signed 32-bit number can hold.
    const std::pair<std::string, std::string> ranges[] = {
        {"<Id Range='" + tooLarge + ":0'/>", tooLarge + ":0"},
        {"<Id Range='0:" + tooLarge + "'/>", "0:" + tooLarge},
        {"<Id Range='4294967296:0'/>", "4294967296:0"},
        {anyId + "<Label Pos='0'>T(" + tooLarge + ":0)</Label>", tooLarge + ":0"},
        {anyId + data("<Label Pos='0'>T(0:2147483648)</Label>"), "0:2147483648"},
    };
    for (const auto& range : ranges) {
        EXPECT_THAT([&] { read(device(range.first)); },
                    failsWith<BissProfileXmlFileFormatException>("Parsing error of value \"" + range.second +
                                                                 "\" in line 2"));
    }
    // Other numbers fail as the standard conversion does.
    const std::string others[] = {
        anyId + "<Label Pos='" + tooLarge + "'/>",
        anyId + "<Label Pos='-2147483649'/>",
        "<Id>" + tooLarge + "</Id>",
        "<Id>0x10000000000000000</Id>",
        anyId + data("<Length>" + tooLarge + "</Length>"),
        anyId + data("<CrcPoly>0x10000000000000000</CrcPoly>"),
        anyId + data("<CrcStart>" + tooLarge + "</CrcStart>"),
    };
    for (const std::string& number : others) EXPECT_THROW(read(device(number)), std::out_of_range) << number;
    EXPECT_THROW(read(device("<Id>none</Id>")), std::invalid_argument);
    EXPECT_THROW(read(device(anyId + data("<Length>bits</Length>"))), std::invalid_argument);
    // The smallest int still converts; as a position it is negative, and its label is skipped
    // without an error.
    EXPECT_EQ(read(device(anyId + "<Label Pos='-2147483648'>skipped</Label>")).labels.size(), 0U);
    EXPECT_THAT([] { read("<Device>"); }, failsWith<biss::BissProfileFileLoadException>("Load file error"));
    EXPECT_THAT([] { biss::readProfileFile("<BiSS-Identifier/>", 0); },
                failsWith<biss::BissProfileXmlElementNotFound>("No <Profile> element in XML file found"));
}

// Manufacturer ids are hexadecimal with or without a prefix, and an entry without an Id is passed
// over. The device pattern leaves bit 43 open, so the top bytes 0x01 and 0x09 match while 0x03
// does not. The manufacturer's label is found even if none of its devices matches.
TEST(ManufacturerFile, IsSearchedByManufacturerAndDevice) {
    const std::string text =
        "<BiSS-Identifier><Manufacturer/><Manufacturer Id='0x1'/><Manufacturer Id='AB'><Label>Maker</Label>" +
        device("<Id Range='47:40'>0b0000-001</Id>" + length(9)) + "</Manufacturer></BiSS-Identifier>";
    EXPECT_EQ(biss::readManufacturerFile(text, 0xAB, 0x0100'0000'0000).length, 9U);
    EXPECT_EQ(biss::readManufacturerFile(text, 0xAB, 0x09FF'0000'0001).length, 9U);
    EXPECT_EQ(biss::readManufacturerFile(text, 0xAB, 0x0300'0000'0000).length, 0U);
    EXPECT_EQ(biss::readManufacturerFile(text, 0xAB, 0).manufacturerLabel, "Maker");
    EXPECT_EQ(biss::readManufacturerFile(text, 1, 0).manufacturerLabel, "");
    EXPECT_THAT(
        [&] { biss::readManufacturerFile(text, 0xAC, 0); },
        failsWith<biss::BissProfileManufacturerIdNotFound>("Manufacturer id 0x00AC in XML file found"));
    EXPECT_THROW(biss::readManufacturerFile("<BiSS-Identifier/>", 0, 0), biss::BissProfileXmlElementNotFound);
    // The id has 17 hexadecimal digits. Cut to 64 bits it would be 0, the very id that is searched
    // here.
    EXPECT_THROW(biss::readManufacturerFile(
                     "<BiSS-Identifier>\n<Manufacturer Id='10000000000000000'/></BiSS-Identifier>", 0, 0),
                 std::out_of_range);
}

}  // namespace
