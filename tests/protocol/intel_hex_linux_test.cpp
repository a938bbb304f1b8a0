/*
 * Exchanges Intel HEX files with the external srec_cat tool in both directions, so that an error
 * shared by the reader and the writer here cannot hide. The fixture supplies the bytes, a
 * temporary folder and the tool call. A missing or failing tool fails the test through its exit
 * status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "protocol/intel_hex.h"
#include "tests/support/temp_dir.h"

namespace fileFormat::intelHex {
namespace {

/// Exchanges 600 bytes around the first 64 KiB boundary with srec_cat.
class IntelHexTool : public testing::Test {
protected:
    static constexpr std::uint32_t start = 0xFEF3;

    IntelHexTool() {
        // The second term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte
        // 256 is 1. From 0xFEF3, 269 bytes lie below the boundary and 331 above it.
        for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + i / 256));
    }

    static int convert(const std::string& arguments) {
        return std::system(("srec_cat " + arguments).c_str());
    }
    std::string binary() const { return {bytes.begin(), bytes.end()}; }

    support::TempDir folder;
    std::vector<std::uint8_t> bytes;
};

TEST_F(IntelHexTool, ReadsWhatIsWrittenHere) {
    for (const Variant variant : {Variant::I16HEX, Variant::I32HEX}) {
        const auto input = folder.write("in.hex", HexFile{{{start, bytes}}, variant, 16}.toText());
        const auto output = folder.path("out.bin");
        // The negative offset moves the data to address 0; otherwise the binary file would begin
        // with a gap.
        ASSERT_EQ(convert("'" + input + "' -intel -offset -" + std::to_string(start) + " -o '" + output +
                          "' -binary"),
                  0);
        EXPECT_EQ(support::readFile(output), binary());
    }
}

TEST_F(IntelHexTool, WritesWhatIsReadHere) {
    for (const char* addressLength : {"3", "4"}) {
        const auto input = folder.write("in.bin", binary());
        const auto output = folder.path("out.hex");
        ASSERT_EQ(convert("'" + input + "' -binary -offset " + std::to_string(start) + " -o '" + output +
                          "' -intel -address-length=" + addressLength),
                  0);
        std::ifstream text{output, std::ios::binary};
        HexFile file;
        text >> file;
        EXPECT_EQ(file.toMemoryImage(), (MemoryImage{{start, bytes}}));
    }
}

}  // namespace
}  // namespace fileFormat::intelHex
