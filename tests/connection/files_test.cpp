/*
 * Checks the files that a connection writes and reads: the dump of the master's registers,
 * register images in Intel HEX, and the configuration as XML. A mocked master supplies register
 * values, so no adapter is involved. The XML tests either compare a saved file byte for byte and
 * load it into a second connection, or build small texts with loadConfiguration() and look at the
 * values that arrive. The failure cases separate two stages: a malformed file is rejected before
 * any value is applied, while a refused value leaves those before it in place.
 */
#include <algorithm>
#include <sstream>

#include "tests/connection/with_mock_master.h"
#include "tests/support/sequences.h"
#include "tests/support/temp_dir.h"

namespace {

using support::readFile;
using support::repeated;
using testing::ElementsAre;

class Files : public WithMockMaster {
protected:
    Result loadConfiguration(const std::string& comValues, const std::string& channels = "") {
        return load("<BiSS-Configuration><BISS_ComParamEnum>" + comValues + "</BISS_ComParamEnum>" +
                    channels + "</BiSS-Configuration>");
    }

    Result load(const std::string& text) {
        return BISS_LoadDLLConfig(biss, folder.write("in.xml", text).c_str());
    }

    support::TempDir folder;
    // Initialised from folder, which therefore has to be declared before it.
    const std::string path = folder.path("out");
};

TEST_F(Files, TheDumpListsTheMastersRegisters) {
    // Makes a register's value its distance from 0xC0, so a dump line with the wrong address or
    // value stands out: 0xC1 holds 1 and 0xF5 holds 0x35.
    ON_CALL(master, readMasterRegisters).WillByDefault([](std::uint8_t address, std::uint32_t) {
        return chip::RegisterValues{{address, static_cast<std::uint8_t>(address - 0xC0)}};
    });
    // The old file is longer than the dump, so leftovers would raise the line count below.
    folder.write("out", std::string(10'000, '\n'));
    ASSERT_OK(BISS_SaveMasterConfig(biss, path.c_str()));

    const std::string text = readFile(path);
    // 48 registers from 0xC0 to 0xEF and the single register 0xF5.
    EXPECT_EQ(std::ranges::count(text, '\n'), 49);
    EXPECT_THAT(text, testing::StartsWith("Adr.: 0xC0\tValue: 0x00\tSL1 / Config Sensor Data\r\n"
                                          "Adr.: 0xC1\tValue: 0x01\tSL1 / Config Sensor Data CRC\r\n"
                                          "Adr.: 0xC2\tValue: 0x02\tSL1 / Config Data Conversion\r\n"));
    EXPECT_THAT(text,
                testing::HasSubstr(
                    "Adr.: 0xDF\tValue: 0x1F\tSL8 / Reserved\r\nAdr.: 0xE0\tValue: 0x20\tReserved\r\n"));
    EXPECT_THAT(text, testing::HasSubstr("Adr.: 0xE5\tValue: 0x25\tSlave ID\r\n"));
    EXPECT_THAT(text,
                testing::EndsWith(
                    "Adr.: 0xEF\tValue: 0x2F\tReserved\r\nAdr.: 0xF5\tValue: 0x35\tCLKENI (Test Modes)\r\n"));
}

TEST_F(Files, AFailedReadLeavesTheOldDump) {
    folder.write("out", "old");
    // The registers have to be read before the file is opened for writing; the other order would
    // destroy the old dump.
    EXPECT_EQ(BISS_SaveMasterConfig(biss, path.c_str()), Result::masterCommFailed);
    EXPECT_EQ(readFile(path), "old");
}

TEST_F(Files, ThatCannotBeOpenedAreNamed) {
    const std::string missing = folder.path("no/such");
    const std::string detail = "Can't open file: " + missing;
    int value = 0;
    EXPECT_FAILURE(BISS_SaveRegister(biss, missing.c_str(), 0, 1, &value), Result::invalidFile, detail);
    EXPECT_FAILURE(BISS_LoadRegister(biss, missing.c_str(), 0, 1, &value), Result::invalidFile, detail);
    EXPECT_FAILURE(BISS_SaveDLLConfig(biss, missing.c_str()), Result::invalidFile, detail);
    EXPECT_FAILURE(BISS_LoadDLLConfig(biss, missing.c_str()), Result::invalidFile, detail);
    // Here the path exists but names a directory.
    EXPECT_EQ(BISS_LoadRegister(biss, folder.path().c_str(), 0, 1, &value), Result::invalidFile);
}

TEST_F(Files, ARegisterImageIsSavedAsIntelHex) {
    const int values[] = {0x101, 2, 3, 4};
    EXPECT_OK(BISS_SaveRegister(biss, path.c_str(), 16, 4, values));
    // The record has 4 bytes at address 0x0010. Only the low byte of a value is saved, so 0x101
    // becomes 01. The bytes of the record add up to 0x1E, and the checksum E2 brings that to
    // 0x100.
    EXPECT_EQ(readFile(path), ":0400100001020304E2\r\n:00000001FF\r\n");
    // With a length of 0 the values may be null, and the end record remains.
    EXPECT_OK(BISS_SaveRegister(biss, path.c_str(), 16, 0, nullptr));
    EXPECT_EQ(readFile(path), ":00000001FF\r\n");
}

TEST_F(Files, ARegisterImageIsLoadedByAddress) {
    // Bytes 0xA1 to 0xA3 at the addresses 1 to 3, and 0xA5 at 5.
    const std::string file = folder.write("in.hex", ":03000100A1A2A316\n:01000500A555\n");
    // The buffer is indexed by the address itself, not by its distance from start. Addresses
    // missing from the file read as 0 up to the last one it holds, here 5; those beyond it and
    // those outside the requested range keep -1. For start 0xFFFFFFFF the end of the range exceeds
    // 32 bits, and nothing may be written.
    const struct {
        std::uint32_t start, length;
        std::vector<int> buffer;
    } cases[] = {
        {0, 7, {0, 0xA1, 0xA2, 0xA3, 0, 0xA5, -1}},    {0, 3, {0, 0xA1, 0xA2, -1, -1, -1, -1}},
        {2, 7, {-1, -1, 0xA2, 0xA3, 0, 0xA5, -1}},     {4, 5, {-1, -1, -1, -1, 0, -1, -1}},
        {0xFFFFFFFF, 7, {-1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto& [start, length, expected] : cases) {
        std::vector<int> buffer(7, -1);
        EXPECT_OK(BISS_LoadRegister(biss, file.c_str(), start, length, buffer.data()));
        EXPECT_EQ(buffer, expected) << start;
    }

    std::vector<int> buffer(7, -1);
    // Only the checksum of the second record is wrong, yet the bytes of the first one must not
    // reach the buffer either.
    folder.write("in.hex", ":03000100A1A2A316\n:01000500A556\n");
    EXPECT_EQ(BISS_LoadRegister(biss, file.c_str(), 0, 7, buffer.data()), Result::commFailed);
    EXPECT_THAT(buffer, testing::Each(-1));
}

// Turns a list of hexadecimal words separated by blanks into Value elements, one per line, so that
// an expected file can be written as a row of numbers.
std::string valueLines(int indent, const std::string& list) {
    std::istringstream words{list};
    std::string lines;
    for (std::string word; words >> word;) {
        lines += std::string(indent, ' ') + "<Value>0x" + word + "</Value>\n";
    }
    return lines;
}

std::string channelLines(const std::string& slave, const std::string& maker, const std::string& values,
                         const std::string& contents) {
    return "    <Datachannel>\n        <SlaveLabel>" + slave + "</SlaveLabel>\n        <ManufacturerLabel>" +
           maker + "</ManufacturerLabel>\n        <BISS_FrameParamEnum>\n" + valueLines(12, values) +
           "        </BISS_FrameParamEnum>\n" + contents + "    </Datachannel>\n";
}

TEST_F(Files, TheConfigurationHasItsExactLayoutAndLoadsBack) {
    biss.set(Com::slaveTimeout, 0x1F4);
    biss.set(Com::userValue15, 0xFFFFFFFF);
    biss.set(0, Frame::length, 30);
    biss.set(0, Frame::crcPolynomial, 0x43);
    biss.set(0, Frame::grayTop, 0x80000000);
    biss.setContentLengths(0, {22, 3'000'000'000});
    EXPECT_OK(BISS_SetScdContentLabels(biss, 0, 0, "ST", nullptr));
    // The first text is saved as the ManufacturerLabel and the second as the SlaveLabel; the third
    // does not reach the file.
    EXPECT_OK(BISS_SetSlaveLabel(biss, 0, "\"M\" \xE4", "A & <B>", "not saved"));
    ASSERT_OK(BISS_SaveDLLConfig(biss, path.c_str()));

    // Values have at least two hexadecimal digits. In labels &, < and > are escaped, quotes are
    // not, and \xE4 stays one byte as the declared encoding demands. Seven untouched channels
    // follow, as all eight are written.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<!DOCTYPE BiSS-Configuration SYSTEM \"bisscfg.dtd\">\n"
        "<BiSS-Configuration Version=\"1.0\">\n"
        "    <BISS_ComParamEnum>\n" +
        valueLines(8, "00 00 00 00 04 02 7C 00 00 00 00 00 1F4 00 00 FFFFFFFF 7C 00 00 00 01 00 00 00") +
        "    </BISS_ComParamEnum>\n" +
        channelLines("A &amp; &lt;B&gt;", "\"M\" \xE4", "1E 43 01 02 00 00 01 00 00 80000000 00 00",
                     "        <ContentLabel Len=\"22\">ST</ContentLabel>\n"
                     "        <ContentLabel Len=\"3000000000\"></ContentLabel>\n") +
        repeated(channelLines("", "", "00 00 00 00 00 00 01 00 00 00 00 00", ""), 7) +
        "</BiSS-Configuration>\n";
    EXPECT_EQ(readFile(path), expected);

    const Connection other;
    ASSERT_OK(BISS_LoadDLLConfig(other, path.c_str()));
    // Saving again from a fresh connection and comparing the files covers the saved values at
    // once, without a getter for each.
    ASSERT_OK(BISS_SaveDLLConfig(other, folder.path("again").c_str()));
    EXPECT_EQ(readFile(folder.path("again")), expected);
}

TEST_F(Files, TheConfigurationHoldsThoseOfTheFirstEightContentsThatHaveALength) {
    biss.setContentLengths(0, {1, 0, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_OK(BISS_SaveDLLConfig(biss, path.c_str()));
    const Connection other;
    ASSERT_OK(BISS_LoadDLLConfig(other, path.c_str()));
    // The second content has no length and is skipped, so the later ones move up. The ninth lies
    // beyond the first eight and is lost, which leaves seven lengths.
    EXPECT_THAT(other.contents(0), ElementsAre(":1", ":3", ":4", ":5", ":6", ":7", ":8", ":0", ":0"));
}

TEST_F(Files, ALongLabelOfAConfigurationIsCutToTheCallersBuffer) {
    const std::string label(300, 'L');
    ASSERT_OK(loadConfiguration("", "<Datachannel><SlaveLabel>" + label + "</SlaveLabel><ManufacturerLabel>" +
                                        label +
                                        "</ManufacturerLabel><BISS_FrameParamEnum/><ContentLabel Len='1'>" +
                                        label + "</ContentLabel></Datachannel>"));
    biss.expectLabelsCut(0, label);
}

TEST_F(Files, AValueIsHexadecimalAfterItsFirstTwoCharacters) {
    // The first two characters are dropped whatever they are, so "10" has nothing left and gives
    // 0. Reading then skips blanks and stops at the first character that is no hexadecimal digit.
    // A minus sign wraps around, and a number too large ends at 0xFFFFFFFF.
    const std::pair<std::string, std::uint32_t> cases[] = {{"0x0a", 10},
                                                           {"10", 0},
                                                           {"7", 0},
                                                           {"zz 1Fg", 0x1F},
                                                           {"0x-1", 0xFFFFFFFF},
                                                           {"0x123456789", 0xFFFFFFFF}};
    for (const auto& [text, value] : cases) {
        EXPECT_OK(loadConfiguration("", "<Datachannel><BISS_FrameParamEnum><Value>" + text +
                                            "</Value></BISS_FrameParamEnum></Datachannel>"));
        EXPECT_EQ(biss.get(0, Frame::length), value) << text;
    }
}

TEST_F(Files, AMalformedConfigurationChangesNothing) {
    // These valid values come ahead of the faults, so the protocol, the first of them, would
    // become 1 if loading applied them before checking the rest.
    const std::string values = repeated("<Value>0x01</Value>", 3);
    EXPECT_FAILURE(load("<BiSS-Configuration>"), Result::invalidFile, "Invalid XML file");
    EXPECT_FAILURE(load("<Other/>"), Result::invalidFile,
                   "No <BiSS-Configuration> element in XML file found");
    EXPECT_FAILURE(loadConfiguration(values, "<Datachannel/>"), Result::invalidFile,
                   "No <BISS_FrameParamEnum> element in XML file found");
    EXPECT_FAILURE(
        loadConfiguration(values, "<Datachannel><BISS_FrameParamEnum/><ContentLabel/></Datachannel>"),
        Result::invalidFile, "No attribute \"Len\" in XML element <ContentLabel> found");
    EXPECT_EQ(loadConfiguration(values + "<Value/>"), Result::commFailed);
    EXPECT_EQ(biss.get(Com::protocol), 0U);
}

TEST_F(Files, ARefusedValueEndsTheLoading) {
    // There are 24 parameters, so the 25th value is refused after the others have been applied.
    EXPECT_EQ(loadConfiguration(repeated("<Value>0x01</Value>", 25)), Result::invalidParameter);
    EXPECT_EQ(biss.get(Com::holdCdmOnWrite), 1U);
    EXPECT_EQ(biss.get(Com::masterVersion), 0U);

    EXPECT_FAILURE(loadConfiguration(repeated("<Value>0x02</Value>", 24)), Result::commFailed,
                   "Unhandled runtime error: Invalid Value for Config for Configuration.");
    // The values ahead of the refused one stay in force; loading does not roll back.
    EXPECT_EQ(biss.get(Com::protocol), 2U);

    const auto channels = [](const std::string& values, int count) {
        return repeated("<Datachannel><BISS_FrameParamEnum>" + valueLines(0, values) +
                            "</BISS_FrameParamEnum></Datachannel>",
                        count);
    };
    // The first eight channels are set before the ninth is refused. The ninth is refused even if
    // it brings no values, as the next case but one shows.
    EXPECT_EQ(loadConfiguration("", channels("08", 9)), Result::invalidParameter);
    EXPECT_EQ(biss.get(Com::dataChannelCount), 8U);
    EXPECT_EQ(loadConfiguration("", channels("", 9)), Result::invalidParameter);
    // Here the channel number is valid and the fourth frame value is the one refused.
    EXPECT_EQ(loadConfiguration("", channels("08 00 00 7FFFFFFF", 1)), Result::invalidValue);
}

}  // namespace
