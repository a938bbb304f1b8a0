/*
 * Saves and loads register values through Intel HEX files and checks both the result codes and the
 * exact text on disk. Most tests put a file in place, through a save or as literal text, then load
 * it or save over it. A save merges with what the file already holds, so it depends on the same
 * reading rules as a load, and a file that fails them must stay as it is. The last tests take
 * whole parameter images through a file and back into a host.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tpz_host.h"

namespace {

class HexFiles : public testing::Test {
protected:
    int save(int start, const std::vector<int>& values) {
        int count = static_cast<int>(values.size());
        return TPZ_SaveRegister(host, file.c_str(), start, &count, values.data());
    }

    /// The result, and the values up to the count that came back.
    std::pair<int, std::vector<int>> load(int start, int count) {
        // The marker shows which values the call left alone. A refused record leaves the count at
        // 1 and the marker in place, while a file that ends early gives a smaller count.
        std::vector<int> values(count, support::untouched);
        const int result = TPZ_LoadRegister(host, file.c_str(), start, &count, values.data());
        values.resize(count);
        return {result, values};
    }

    std::string text() const {
        auto text = support::readFile(file);
        // Lets the expected texts be written with a bare line feed on platforms that end lines
        // with CR LF.
        std::erase(text, '\r');
        return text;
    }

    support::TpzHost host;
    support::TempDir folder;
    // Must stay declared after the folder, whose path its initializer uses. The file itself does
    // not exist until a test saves or writes it.
    std::string file = folder.path("image.hex");
};

TEST_F(HexFiles, SavingFillsBelowTheStartAndMergesWithTheFile) {
    EXPECT_EQ(save(0, {}), TPZ_OK);
    EXPECT_EQ(text(), ":00000001FF\n");
    EXPECT_EQ(save(15, {0x1AB, 0x02}), TPZ_OK);
    EXPECT_EQ(save(1, {0x10}), TPZ_OK);
    // Only the low byte of 0x1AB is kept. A record holds 16 bytes, so the 0x02 at address 16
    // starts a second one: 01 + 10 + 02 = 13, and ED brings the sum to 0 modulo 256.
    EXPECT_EQ(text(), ":10000000FF10FFFFFFFFFFFFFFFFFFFFFFFFFFAB43\n:0100100002ED\n:00000001FF\n");

    EXPECT_EQ(load(15, 2), std::pair(0, std::vector{0xAB, 0x02}));
    // The file ends at address 16, so one of the five values comes back along with the failure.
    EXPECT_EQ(load(16, 5), std::pair(int{TPZ_INVALID_FILE}, std::vector{0x02}));
}

TEST_F(HexFiles, SavingKeepsTheBytesBeyondAGap) {
    folder.write("image.hex", ":0400000001020304F2\n:04002000A1A2A3A452\n:00000001FF\n");
    EXPECT_EQ(save(16, {0x55}), TPZ_OK);

    // Addresses 4 to 15 and 17 to 31, which nobody wrote, read back as 0xFF.
    std::vector<int> expected(36, 0xFF);
    std::ranges::copy(std::vector{1, 2, 3, 4}, expected.begin());
    expected[16] = 0x55;
    std::ranges::copy(std::vector{0xA1, 0xA2, 0xA3, 0xA4}, expected.begin() + 32);
    EXPECT_EQ(load(0, 36), std::pair(0, expected));
    EXPECT_EQ(load(36, 1).first, TPZ_INVALID_FILE);
}

TEST_F(HexFiles, SavingLeavesAFileThatCannotBeReadAsItIs) {
    // No end record, a wrong checksum, no Intel HEX at all.
    for (const std::string unreadable :
         {":0400000001020304F2\n", ":0400000001020304F3\n:00000001FF\n", "position 1234\n"}) {
        SCOPED_TRACE(unreadable);
        folder.write("image.hex", unreadable);
        EXPECT_EQ(save(0, {0x55}), TPZ_FILE_NOT_WRITTEN);
        EXPECT_EQ(text(), unreadable);
    }
    // Whatever its name: the byte 0x80 is no ASCII, and no UTF-8 on its own.
    const std::string oddName = folder.write("\x80x.hex", "position 1234\n");
    int count = 1;
    const int value = 0x55;
    EXPECT_EQ(TPZ_SaveRegister(host, oddName.c_str(), 0, &count, &value), TPZ_FILE_NOT_WRITTEN);
    EXPECT_EQ(support::readFile(oddName), "position 1234\n");
    // An empty file holds nothing that could be lost.
    folder.write("image.hex", "");
    EXPECT_EQ(save(0, {0x55}), TPZ_OK);
    EXPECT_EQ(text(), ":0100000055AA\n:00000001FF\n");
}

TEST_F(HexFiles, HaveThePlatformsLineEnd) {
    // The temporary stream closes at the end of the statement, so the line is on disk before it is
    // compared. Both files are read raw here, since text() would hide the difference.
    std::ofstream{folder.path("native.txt")} << ":00000001FF\n";
    EXPECT_EQ(save(0, {}), TPZ_OK);
    EXPECT_EQ(support::readFile(file), support::readFile(folder.path("native.txt")));
}

TEST_F(HexFiles, AddressesOutOfRangeAreRefusedAndLeaveTheFileAlone) {
    EXPECT_EQ(save(9999, {7}), TPZ_OK);
    const auto before = text();
    // 9999 is the last address: one value fits there, two do not. With 0x7FFFFFFF, start plus
    // count would overflow a 32-bit int.
    for (const int start : {-1, 9999, 0x7FFFFFFF}) {
        EXPECT_EQ(save(start, {1, 2}), TPZ_FILE_NOT_WRITTEN);
        EXPECT_EQ(load(start, 2).first, TPZ_INVALID_FILE);
    }
    EXPECT_EQ(text(), before);
    EXPECT_EQ(TPZ_SaveParams(host, folder.path("missing/image.hex").c_str()), TPZ_FILE_NOT_WRITTEN);
}

TEST_F(HexFiles, TheReaderTakesOnlyWellFormedFiles) {
    EXPECT_EQ(load(0, 1).first, TPZ_FILE_NOT_FOUND);
    const struct {
        const char* name;
        std::string text;
        int result;
    } cases[] = {
        {"either line end, none after the last", ":01000000ab54\r\n:00000001FF", TPZ_OK},
        {"a second record in one row is passed over", ":01000000AB54\n:010000001100\n:00000001FF\n", TPZ_OK},
        {"no end record", ":01000000AB54\n", TPZ_INVALID_FILE},
        {"empty line", ":01000000AB54\n\n:00000001FF\n", TPZ_INVALID_FILE},
        {"wrong checksum", ":01000000AB55\n:00000001FF\n", TPZ_INVALID_FILE},
        {"no colon", " 01000000AB54\n:00000001FF\n", TPZ_INVALID_FILE},
        {"other record type", ":01000000AB54\n:020000040000FA\n:00000001FF\n", TPZ_INVALID_FILE},
        {"shorter than its count", ":FF000000AB54\n:00000001FF\n", TPZ_INVALID_FILE},
        {"beyond the last address", ":01000000AB54\n:02270F000000C8\n:00000001FF\n", TPZ_INVALID_FILE},
        {"line too long", ":01000000AB54" + std::string(243, ' ') + "\n:00000001FF\n", TPZ_INVALID_FILE},
    };
    // The second record at address 0 has checksum 00 where EE would be right, and the load still
    // succeeds with the first one's 0xAB. The record at 270F, which is 9999, has two bytes and so
    // reaches 10000. The padded line is 13 + 243 = 256 characters long.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        folder.write("image.hex", each.text);
        EXPECT_EQ(load(0, 1),
                  std::pair(each.result, std::vector{each.result == TPZ_OK ? 0xAB : support::untouched}));
    }
}

// Each bad record carries the checksum that it would have if its odd digits were read as far as they go.
TEST_F(HexFiles, DataBytesAndChecksumsTakeTwoHexDigitsEach) {
    // ZZ read as 0 leaves a sum of 01, which FF completes, so the checksum alone could not refuse
    // such a record. The address is not held to two digits a byte: 00G0 counts as 0.
    const struct {
        const char* name;
        const char* record;
        int result;
    } cases[] = {
        {"letters in a data byte", ":01000000ZZFF", TPZ_INVALID_FILE},
        {"a data byte that ends early", ":010000000GFF", TPZ_INVALID_FILE},
        {"a blank in a data byte", ":01000000 0FF", TPZ_INVALID_FILE},
        {"a sign in a data byte", ":01000000+0FF", TPZ_INVALID_FILE},
        {"a checksum that ends early", ":01000000FFG ", TPZ_INVALID_FILE},
        {"letters in the checksum", ":01000000FFZZ", TPZ_INVALID_FILE},
        {"lower-case digits", ":0100000012ed", TPZ_OK},
        {"an address that ends early", ":0100G00012ED", TPZ_OK},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto written = std::string{each.record} + "\n:00000001FF\n";
        folder.write("image.hex", written);
        EXPECT_EQ(load(0, 1),
                  std::pair(each.result, std::vector{each.result == TPZ_OK ? 0x12 : support::untouched}));

        // A file that cannot be read is not merged into, so its bytes are not lost either.
        EXPECT_EQ(save(1, {0x34}), each.result == TPZ_OK ? TPZ_OK : TPZ_FILE_NOT_WRITTEN);
        if (each.result != TPZ_OK) {
            EXPECT_EQ(text(), written);
        }
    }
}

TEST_F(HexFiles, AParameterFileWithABadDigitChangesNothing) {
    ASSERT_EQ(TPZ_SaveParams(host, file.c_str()), TPZ_OK);
    // Changed after the save, so that a load which took the rest of the file would show in
    // register 1.
    ASSERT_EQ(TPZ_SetRegister(host, 1, 0x5A, TPZ_MODE_IMAGE), TPZ_OK);

    // The first data byte, register 0, holds 00; 0Z would be read as 0 if a byte could end early.
    auto saved = support::readFile(file);
    // The first data byte follows the colon and eight digits of count, address and type.
    ASSERT_EQ(saved.substr(9, 2), "00");
    saved.replace(9, 2, "0Z");
    folder.write("image.hex", saved);
    EXPECT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_INVALID_FILE);
    EXPECT_EQ(host.imageRegister(1), 0x5A);
}

TEST_F(HexFiles, ParametersComeBackWithTheConfigurationAsItsOwnStoredCopy) {
    for (const int address : {0, 14, 20, 32, 127}) {
        TPZ_SetRegister(host, address, address + 1, TPZ_MODE_IMAGE);
    }
    ASSERT_EQ(TPZ_SaveParams(host, file.c_str()), TPZ_OK);
    // File addresses 16 to 111 hold registers 32 to 127, so register 127 with its 128 is at 111.
    // The file ends at 127, which leaves 18 of the 20 values asked for.
    EXPECT_EQ(load(110, 20).second, (std::vector{0, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const support::TpzHost other;
    ASSERT_EQ(TPZ_LoadParams(other, file.c_str()), TPZ_OK);
    for (int address = 0; address < TPZ_REGISTER_COUNT; ++address) {
        // The 21 put in register 20 is not saved: after the load, registers 16 to 31 repeat 0 to
        // 15.
        EXPECT_EQ(other.imageRegister(address), host.imageRegister(address < 32 ? address % 16 : address));
    }
}

TEST_F(HexFiles, LoadingParametersCorrectsThemOrChangesNothing) {
    // These bytes end at address 110, one short of the place of register 127, so the load is
    // refused as a whole.
    save(0, std::vector(111, 0xFF));
    EXPECT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_INVALID_FILE);
    EXPECT_EQ(host.imageRegister(0), 0);

    save(111, {0xFF});
    EXPECT_EQ(TPZ_LoadParams(host, file.c_str()), TPZ_VALUE_CORRECTED);
    EXPECT_EQ(host.imageRegister(7), 0x08);
    // Only the configuration is corrected; its stored copy keeps the byte from the file.
    EXPECT_EQ(host.imageRegister(16 + 7), 0xFF);
}

}  // namespace
