/*
 * Checks the EDS fields, bank checksums, CRC and HEX files of the slave image against literal
 * tables. Image tests write through SetEdsParameter, SetImageByte or WriteField and read
 * everything back with contentsOf, so a byte in the wrong place fails just as a missing one does.
 * File tests work in a TempDir of their own and compare the text on disk or the words loaded from
 * it. Several refused calls are also checked for what they leave behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "src/BISS/legacy_biss_handle.h"
#include "tests/support/temp_dir.h"

namespace legacy {
namespace {

using Words = std::vector<std::uint32_t>;
using Contents = std::map<std::uint32_t, std::uint32_t>;

/// The bytes that are not 0.
Contents contentsOf(const LegacySlaveImage& image) {
    Contents contents;
    // The loop ends at the first index that GetImageByte refuses, so the image size is not needed
    // here.
    for (std::uint32_t index = 0, value = 0; !failed(image.GetImageByte(index, value)); ++index) {
        if (value != 0) contents[index] = value;
    }
    return contents;
}

TEST(EdsFields, LieWhereTheDataSheetHasThem) {
    const struct {
        std::uint32_t number, value;
        Contents bytes;
    } cases[] = {
        {0, 0x12, {{0, 0x12}}},
        {13, 0x12, {{13, 0x12}}},
        {14, 0x1234, {{14, 0x12}, {15, 0x34}}},
        {17, 0x12, {{18, 0x12}}},
        {20, 1, {{22, 0x08}}},
        {27, 1, {{26, 0x02}}},
        {59, 0x21, {{47, 0x21}}},
        {64, 1, {{50, 0x01}}},
        {66, 0x12, {{52, 0x12}}},
        {68, 2, {{65, 2}}},
        {69, 0x1234, {{66, 0x12}, {67, 0x34}}},
        {72, 0x12, {{70, 0x12}}},
        {80, 0x12, {{79, 0x12}}},
        {85, 0xFE345678, {{96, 0xFE}, {97, 0x34}, {98, 0x56}, {99, 0x78}}},
        {96, 0x1234, {{120, 0x12}, {121, 0x34}}},
    };
    // A copy, because the bank byte is added to the expected contents below.
    for (auto each : cases) {
        SCOPED_TRACE(each.number);
        LegacySlaveImage image;
        image.SetEdsParameter(EdsParam::BANK1, 5);
        each.bytes[20] = 5;
        EXPECT_EQ(image.SetEdsParameter(static_cast<EdsParam>(each.number), each.value), Result::Ok);
        // Wider fields lie high byte first: 0x1234 is 0x12 in byte 14 and 0x34 in byte 15. A value
        // of 1 shows where a narrow field sits, as field 20 does with bit 3 of byte 22.
        EXPECT_EQ(contentsOf(image), each.bytes);
        EXPECT_EQ(image.edsParameter(static_cast<EdsParam>(each.number)), each.value);
    }
}

TEST(EdsFields, AreChecked) {
    LegacySlaveImage image;
    std::uint32_t value = 77;
    EXPECT_EQ(image.SetEdsParameter(static_cast<EdsParam>(97), 0), Result::InvalidParameter);
    EXPECT_EQ(image.SetEdsParameter(EdsParam::FORMAT1_STOP, 2), Result::InvalidValue);
    EXPECT_EQ(image.SetEdsParameter(EdsParam::BP_LEN, 256), Result::InvalidValue);
    EXPECT_EQ(image.SetImageByte(2048, 0), Result::InvalidAddress);

    image.SetSetting(ComParam::EdsStartBank, 3);
    // A profile bank of 0, 255 or the EDS start bank itself is unusable, so profile fields can be
    // neither written nor read.
    for (const std::uint32_t bank : {0, 3, 255}) {
        image.SetEdsParameter(EdsParam::BANK1, bank);
        EXPECT_EQ(image.SetEdsParameter(EdsParam::BP_LEN, 2), Result::InvalidEds);
        EXPECT_EQ(image.GetEdsParameter(EdsParam::BP_VER, value), Result::InvalidEds);
    }
    EXPECT_EQ(value, 77U);
}

TEST(EdsFields, RunThroughBytesInEitherDirectionAndKeepTheirNeighbours) {
    LegacySlaveImage image;
    for (const std::uint32_t index : {98, 100, 102}) image.SetImageByte(index, 0xFF);
    std::uint8_t written = 0;
    // The 14 bits start at bit 2 of byte 100 and, with false, run down the addresses. 010 takes
    // the low three bits of byte 100 (0xFF becomes 0xFA), 10100101 fills byte 99, and 001 takes
    // the top three bits of byte 98 (0xFF becomes 0x3F).
    image.WriteField(100, 2, 14, 0b010'10100101'001, written, false);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(contentsOf(image), (Contents{{98, 0x3F}, {99, 0xA5}, {100, 0xFA}, {102, 0xFF}}));
    EXPECT_EQ(image.ReadField(100, 2, 14, false), 0b010'10100101'001U);
    // With true the field runs upwards from the same bit, through the empty byte 101 into the top
    // of byte 102.
    EXPECT_EQ(image.ReadField(100, 2, 14, true), 0b010'00000000'111U);
}

TEST(BankChecksums, FollowEveryWriteWhileTheLayoutIsValid) {
    const struct {
        std::uint32_t startBank, edsLength, profileBank, profileLength;
        Result result;
        Words checksums;
    } cases[] = {
        {3, 1, 4, 2, Result::Ok, {5, 2, 0x10, 0}},        {3, 4, 4, 3, Result::Ok, {8, 3, 0x10, 0x77}},
        {3, 1, 2, 3, Result::Ok, {3, 3, 0, 0}},           {3, 1, 255, 3, Result::Ok, {0, 0, 0, 0}},
        {3, 1, 4, 4, Result::InvalidEds, {5, 0, 0, 0}},   {0, 1, 4, 2, Result::InvalidEds, {0, 0, 0, 0}},
        {255, 1, 4, 2, Result::InvalidEds, {0, 0, 0, 0}}, {3, 5, 4, 2, Result::InvalidEds, {0, 0, 0, 0}},
    };
    // The last byte of a 64-byte bank holds the sum of the others, modulo 256. In the first case
    // that is 1 + 4 = 5 for the EDS, 2 for the first profile bank and 0xF0 + 0x20 = 0x110, so
    // 0x10, for the second; the next bank is beyond the profile length of 2 and stays 0. With
    // profile bank 255 the EDS sum is 256, which also shows as 0.
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        LegacySlaveImage image;
        const Contents bytes{
            {1, each.edsLength}, {20, each.profileBank}, {65, each.profileLength}, {128, 0xF0}, {192, 0x77}};
        for (const auto& [index, value] : bytes) image.SetImageByte(index, value);
        image.SetSetting(ComParam::EdsStartBank, each.startBank);
        image.SetImageByte(190, 0x120);

        // Read before UpdateBankChecksums is called, so these sums come from the writes alone. Not
        // const, because operator[] inserts a 0 for a byte that is absent.
        auto contents = contentsOf(image);
        EXPECT_EQ((Words{contents[63], contents[127], contents[191], contents[255]}), each.checksums);
        EXPECT_EQ(image.UpdateBankChecksums(), each.result);
    }
}

TEST(ImageCrc, MatchesKnownValues) {
    const Words digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const struct {
        std::uint32_t polynomial, start;
        Words data;
        std::uint32_t crc;
    } cases[] = {{0x43, 0, {0}, 0},        {0x43, 0x3F, {0}, 0x08},           {0x43, 0, {0x112, 0x34}, 0x38},
                 {0x107, 0, digits, 0xF4}, {0x11021, 0xFFFF, digits, 0x29B1}, {0, 1, digits, 0}};
    // The polynomials include their leading bit, so 0x43 gives six CRC bits. Only the low byte of
    // a word enters: 0x112 counts as 0x12.
    for (const auto& each : cases) {
        std::uint32_t crc = 99;
        EXPECT_EQ(LegacyBissHandle::CalculateCrc(each.polynomial, each.start, each.data, crc), Result::Ok);
        EXPECT_EQ(crc, each.crc) << each.polynomial;
    }
}

TEST(HexFiles, AreWrittenOverWhatTheyHold) {
    const support::TempDir folder;
    const auto path = folder.write("registers.hex", "not a HEX file");
    EXPECT_EQ(LegacyBissHandle::SaveRegister(path, 15, Words{0x1AB, 0xCD, 0x01}), Result::Ok);
    // The second save keeps the bytes of the first and changes address 1. Addresses not written so
    // far appear as FF, and 0x1AB was stored as AB.
    EXPECT_EQ(LegacyBissHandle::SaveRegister(path, 1, Words{0x00}), Result::Ok);
    EXPECT_EQ(support::readFile(path),
              ":10000000FF00FFFFFFFFFFFFFFFFFFFFFFFFFFAB53\r\n:02001000CD0120\r\n:00000001FF\r\n");

    Words words(3);
    EXPECT_EQ(LegacyBissHandle::LoadRegister(path, 15, words), Result::Ok);
    EXPECT_EQ(words, (Words{0xAB, 0xCD, 0x01}));
    std::uint32_t count = 3;
    EXPECT_EQ(LegacySlaveImage::ReadHexFile(path, 16, count, words, false), Result::InvalidFile);
    EXPECT_EQ(count, 2U);
}

TEST(HexFiles, TheReaderRefusesWhatIsMalformed) {
    const std::string end = ":00000001FF\n";
    const std::string good = ":020000001234B8\n";
    const std::pair<std::string, Result> files[] = {
        {good + end + "anything", Result::Ok},
        {good + ":00000001FF", Result::Ok},
        {good + ":01002000aa35\n:01000000FF00\n" + end, Result::Ok},
        {"", Result::InvalidFile},
        {end, Result::InvalidFile},
        {good, Result::InvalidFile},
        {good + "\n" + end, Result::InvalidFile},
        {":020000001234B9\n" + end, Result::InvalidFile},
        {";020000001234B8\n" + end, Result::InvalidFile},
        {":020000041234B4\n" + end, Result::InvalidFile},
        {":030000001234B7\n" + end, Result::InvalidFile},
        {":02000000123GB8\n" + end, Result::InvalidFile},
        {":020001001234B7\n" + end, Result::InvalidFile},
        {":020000001234B8" + std::string(300, ' ') + "\n" + end, Result::InvalidFile},
        {good + ":029C3F001234DD\n" + end, Result::InvalidFile},
    };
    const support::TempDir folder;
    // The rows with type 04, length 3 and address 1 have matching checksums, so they fail for the
    // type, the length and the absent byte 0. The last row starts at 0x9C3F, which is 39999, and
    // its second byte is past the end. An FF for address 0 in a later record does not replace the
    // 0x12.
    for (const auto& [text, result] : files) {
        Words words(2);
        EXPECT_EQ(LegacyBissHandle::LoadRegister(folder.write("file.hex", text), 0, words), result) << text;
        EXPECT_EQ(words, failed(result) ? Words(2) : (Words{0x12, 0x34})) << text;
    }
    EXPECT_EQ(LegacySlaveImage{}.LoadImage(folder.path("missing.hex")), Result::FileNotFound);
}

TEST(HexFiles, EndAt40000Bytes) {
    const support::TempDir folder;
    const auto path = folder.path("large.hex");
    EXPECT_EQ(LegacyBissHandle::SaveRegister(path, 39999, Words{7}), Result::Ok);
    const auto saved = support::readFile(path);
    // 39999 is the last address, so two words run over the end. From 0xFFFFFFFF the end would wrap
    // to 1 in 32 bits and look small.
    for (const std::uint32_t start : {39999U, 0xFFFFFFFFU}) {
        Words words(2);
        EXPECT_EQ(LegacyBissHandle::SaveRegister(path, start, words), Result::FileAccessDenied);
        EXPECT_EQ(LegacyBissHandle::LoadRegister(path, start, words), Result::InvalidFile);
    }
    EXPECT_EQ(support::readFile(path), saved);

    // Saving over a larger file would drop what it holds.
    const std::string larger = ":020000001234B8\r\n:019C4000071C\r\n:00000001FF\r\n";
    const auto largerPath = folder.write("larger.hex", larger);
    EXPECT_EQ(LegacyBissHandle::SaveRegister(largerPath, 0, Words{7}), Result::FileAccessDenied);
    EXPECT_EQ(support::readFile(largerPath), larger);
}

TEST(HexFiles, CarryTheWholeImage) {
    const support::TempDir folder;
    const auto path = folder.path("image.hex");
    LegacySlaveImage saved;
    // 251 is prime, so the values do not repeat in step with the 16-byte records and a misplaced
    // record shows.
    for (std::uint32_t index = 0; index < 2048; ++index) saved.SetImageByte(index, index % 251);
    EXPECT_EQ(saved.SaveImage(folder.path("missing/image.hex")), Result::FileAccessDenied);
    ASSERT_EQ(saved.SaveImage(path), Result::Ok);
    EXPECT_EQ(std::ranges::count(support::readFile(path), '\n'), 129);

    LegacySlaveImage loaded;
    LegacySlaveImage::WriteHexFile(folder.path("half.hex"), 0, Words(1024, 1));
    EXPECT_EQ(loaded.LoadImage(folder.path("half.hex")), Result::InvalidFile);
    EXPECT_EQ(contentsOf(loaded), Contents{});
    EXPECT_EQ(loaded.LoadImage(path), Result::Ok);
    EXPECT_EQ(contentsOf(loaded), contentsOf(saved));
}

}  // namespace
}  // namespace legacy
