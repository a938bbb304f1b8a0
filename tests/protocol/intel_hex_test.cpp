/*
 * Tests writing a MemoryImage as Intel HEX text and reading it back. A HexFile built from an image
 * splits it into records, and toText prints them; the stream operator parses text into records,
 * and toMemoryImage resolves their addresses. Errors therefore surface in two steps: malformed
 * text throws while it is being read, and records with unusable contents only when the image is
 * built.
 */
#include "protocol/intel_hex.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/support/failure.h"

namespace fileFormat::intelHex {
namespace {

using enum Variant;

const std::string end = ":00000001FF\r\n";

HexFile parse(const std::string& text) {
    std::istringstream stream{text};
    HexFile file;
    EXPECT_TRUE(stream >> file);
    return file;
}

TEST(IntelHex, WritesAndReadsEveryVariant) {
    // Address records appear only above 0xFFFF. I32HEX sends the upper 16 bits, so 0x12345 becomes
    // 0001 and offset 2345. I16HEX sends the address divided by 16, so 0xFFFFF becomes FFFF and
    // offset 000F. A record does not run across a 64 KiB boundary, and an unknown variant works
    // until an address record is needed.
    const struct {
        MemoryImage image;
        Variant variant;
        std::uint32_t bytesPerRecord;
        std::string records;
    } cases[] = {
        {{}, I32HEX, 16, ""},
        {{{0x12345, {1, 2, 3}}}, I32HEX, 16, ":020000040001F9\r\n:032345000102038F\r\n"},
        {{{0, {1, 2, 3}}, {4, {0xAB}}}, I08HEX, 2, ":020000000102FB\r\n:0100020003FA\r\n:01000400AB50\r\n"},
        {{{0xFFFF, {1}}}, I08HEX, 16, ":01FFFF000100\r\n"},
        {{{0xFFFF, {1}}}, Variant{7}, 16, ":01FFFF000100\r\n"},
        {{{0x10000, {1}}}, I16HEX, 16, ":020000021000EC\r\n:0100000001FE\r\n"},
        {{{0xFFFFF, {1}}}, I16HEX, 16, ":02000002FFFFFE\r\n:01000F0001EF\r\n"},
        {{{0xFFFF, {1, 2}}}, I32HEX, 16, ":01FFFF000100\r\n:020000040001F9\r\n:0100000002FD\r\n"},
        {{{0xFFFFFFFF, {1}}}, I32HEX, 16, ":02000004FFFFFC\r\n:01FFFF000100\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        const HexFile file{c.image, c.variant, c.bytesPerRecord};
        EXPECT_EQ(file.toText(), c.records + end);
        EXPECT_EQ(file.textSize(), c.records.size() + end.size());
        EXPECT_EQ(parse(c.records + end).toMemoryImage(), c.image);
    }
}

TEST(IntelHex, FillsRecordsAcrossAdjoiningSegments) {
    // The second segment starts right where the 200 bytes of the first end. Together they are 256
    // bytes, which make one record of 255 and one of 1.
    const HexFile file{
        {{0x20000, std::vector<std::uint8_t>(200)}, {0x200C8, std::vector<std::uint8_t>(56)}}, I32HEX, 255};
    EXPECT_EQ(file.recordTypeCounts(), (std::map<std::uint8_t, std::uint32_t>{{0, 2}, {1, 1}, {4, 1}}));
    // Record 0 is the address record.
    EXPECT_EQ(file.records.at(1).byteCount, 255);
}

TEST(IntelHex, RefusesWhatItCannotWrite) {
    const auto writing = [](std::uint32_t address, Variant variant, std::uint32_t bytesPerRecord = 16) {
        return [=] { return HexFile({{address, {1, 2}}}, variant, bytesPerRecord); };
    };
    // The last byte decides, not the start address: the second byte would lie at 0x10000.
    EXPECT_THAT(writing(0xFFFF, I08HEX),
                failsWith<std::overflow_error>(
                    "IntelHex variant I08HEX don't support addresses > 0xFFFF -> max allowed size = 64KiB"));
    EXPECT_THAT(writing(0x100000, I16HEX),
                failsWith<std::overflow_error>(
                    "IntelHex variant I16HEX don't support addresses > 0xFFFFF -> max allowed size = 1MiB"));
    EXPECT_THAT(writing(0xFFFF, Variant{7}), failsWith<std::invalid_argument>("Unknown IntelHex variant"));
    EXPECT_THROW(writing(0xFFFFFFFF, I32HEX)(), std::overflow_error);
    // The byte count of a record is a single byte, so 1 to 255 are allowed.
    EXPECT_THROW(writing(0, I32HEX, 0)(), std::invalid_argument);
    EXPECT_THROW(writing(0, I32HEX, 256)(), std::invalid_argument);
}

TEST(IntelHex, ReadsEveryWellFormedText) {
    const std::pair<std::string, MemoryImage> cases[] = {
        {"", {}},
        {":01000400ab50\n:00000001ff\n", {{4, {0xAB}}}},
        {":01000400AB50", {{4, {0xAB}}}},
        {":01000400AB50\r", {{4, {0xAB}}}},
        {end + "anything", {}},
        {":00000006FA\n:01000400AB50\n", {{4, {0xAB}}}},
        {":0100020003FA\n:020000000102FB\n:0100000009F6\n", {{0, {9, 2, 3}}}},
        {":020000040001F9\n:020000021000EC\n:01000400AB50\n", {{0x20004, {0xAB}}}},
        {":02000004FFFFFC\n:02FFFF000102FD\n", {{0, {2}}, {0xFFFFFFFF, {1}}}},
    };
    // Lower case, a missing end record and any single line end are accepted, and text after the
    // end record is ignored. Later data overwrites earlier data at the same address. Offsets of
    // type 4 and type 2 records add up, 0x10000 + 0x10000 + 4 = 0x20004, and addresses wrap from
    // 0xFFFFFFFF to 0.
    for (const auto& [text, image] : cases) EXPECT_EQ(parse(text).toMemoryImage(), image) << text;
}

template <typename Failure>
void expectRejected(const std::string& line) {
    SCOPED_TRACE(line);
    // The target starts with a variant of its own, and the text begins with a valid record. A
    // reader that filled the target as it went would be noticed.
    HexFile file{{}, I08HEX, 8};
    std::istringstream stream{":01000400AB50\n" + line};
    EXPECT_THAT([&] { stream >> file; }, failsWith<Failure>(std::exception{}.what()));
    EXPECT_EQ(file.toText(), end);
    EXPECT_EQ(file.variant, I08HEX);
}

TEST(IntelHex, RejectsMalformedTextAndLeavesTheTargetAlone) {
    expectRejected<NoRecordMarkFound>("00000001FF\n");
    expectRejected<NoRecordMarkFound>("\n" + end);
    expectRejected<NoRecordMarkFound>("\xFF");
    expectRejected<InvalidHexChar>(":0000000GFF\n");
    // The count of 2 takes the checksum 50 as data, so the line end is met where a digit is due.
    expectRejected<InvalidHexChar>(":02000400AB50\n");
    expectRejected<BadLineEnd>(":00000001FF\r\r\n");
    // The checksum is wrong here as well, so this fixes the order: the line end is checked first.
    expectRejected<BadLineEnd>(":00000001FE \n");
    expectRejected<InvalidChecksum>(":00000001FE\n");
    expectRejected<InvalidChecksum>(":00000001FE");
    expectRejected<ParsingError>(":0400000300000000F9\n");
    expectRejected<ParsingError>(":0400000500000000F7\n");
    for (const char* cutShort : {":", ":0100000", ":0100000001", ":0100000001F"}) {
        expectRejected<ParsingError>(cutShort);
    }
    // These records are well formed as text, but a type 4 or type 2 record without two data bytes
    // gives no address.
    EXPECT_THROW(parse(":0100000401FA\n").toMemoryImage(), InvalidData);
    EXPECT_THROW(parse(":00000002FE\n").toMemoryImage(), InvalidData);
}

TEST(IntelHex, DoesNotTakeAReadErrorForTheEndOfTheText) {
    std::istringstream stream{end};
    // Empty text reads as an empty file, so a broken stream must throw to be told apart from it.
    stream.setstate(std::ios::badbit);
    HexFile file;
    EXPECT_THROW(stream >> file, ParsingError);
}

TEST(IntelHex, NeverReadsOtherBytesFromATextWithOneDamagedCharacter) {
    const MemoryImage image{{0xFFFC, {1, 2, 3, 4, 5, 6, 7, 8}}};
    const std::string text = HexFile{image, I32HEX, 3}.toText();
    std::mt19937 random{1};
    for (int round = 0; round < 1000; ++round) {
        std::string damaged = text;
        damaged[random() % text.size()] =
            round % 2 != 0 ? static_cast<char>(random()) : text[random() % text.size()];
        // Rejecting the text is a valid outcome, and so is the unchanged image; only different
        // bytes count as a failure.
        try {
            EXPECT_EQ(parse(damaged).toMemoryImage(), image) << damaged;
        } catch (const ParsingError&) {
        } catch (const IntelHexError&) {
        }
    }
}

}  // namespace
}  // namespace fileFormat::intelHex
