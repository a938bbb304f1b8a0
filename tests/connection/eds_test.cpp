/*
 * Checks how EDS parameters map to the registers of a 128-byte image and how that image guards its
 * contents. The image consists of two banks of 64 registers, and the last register of a bank holds
 * the sum of the others modulo 256. Writing a parameter or a register updates that sum, and a
 * block or an address that does not fit is refused.
 */
#include <map>
#include <sstream>

#include "connection/eds/eds_parameters.h"
#include "tests/connection/connection.h"

namespace {

using biss::eds::Part;
using Image = std::map<std::uint32_t, std::uint32_t>;

/// The registers that are not 0, by their linear address.
Image imageOf(const Connection& biss) {
    Image image;
    for (std::uint32_t address = 0; address < 128; ++address) {
        if (const auto value = biss.output(BISS_GetEdsRegister, address)) image[address] = value;
    }
    return image;
}

// Wide values are stored with the high byte first. The printed register numbers count within a
// bank, so parameters of the second bank lie 64 higher: CPOLY at 28 to 31 appears at 92 to 95. Its
// bytes add up to 0x206, which leaves 6 as the checksum.
TEST(EdsParameters, LieInTheirRegistersAndKeepTheChecksum) {
    const struct {
        std::uint32_t id;
        const char* text;
        std::uint32_t value;
        Image image;
    } cases[] = {
        {0, "EDS_VER: len = 8(0)", 0x12, {{0, 0x12}, {63, 0x12}}},
        {14, "PON_DLY: len = 16(14,15)", 0x1234, {{14, 0x12}, {15, 0x34}, {63, 0x46}}},
        {33, "FORMAT3_ALIGN: len = 1(30)", 1, {{30, 2}, {63, 2}}},
        {62, "FORMAT8_STOP: len = 1(50)", 1, {{50, 8}, {63, 8}}},
        {66, "BC_OFF: len = 8(52)", 0xFF, {{52, 0xFF}, {63, 0xFF}}},
        {84,
         "CPOLY: len = 32(28,29,30,31)",
         0x80818283,
         {{92, 0x80}, {93, 0x81}, {94, 0x82}, {95, 0x83}, {127, 6}}},
        {96, "CUR_MAX: len = 16(56,57)", 1, {{121, 1}, {127, 1}}},
    };
    for (const auto& [id, text, value, image] : cases) {
        const Connection biss;
        EXPECT_EQ((std::ostringstream{} << biss::eds::DataBase::parameterById().at(id)).str(), text);
        // Writing the complement first shows that the second write also clears old bits. Its
        // surplus high bits are dropped without an error.
        EXPECT_OK(BISS_SetEdsParam(biss, id, ~value));
        EXPECT_OK(BISS_SetEdsParam(biss, id, value));
        EXPECT_EQ(imageOf(biss), image) << text;
        EXPECT_EQ(biss.output(BISS_GetEdsParam, id), value);
    }
    EXPECT_EQ(BISS_SetEdsParam(Connection{}, 97, 0), Result::commFailed);
}

TEST(EdsImage, HasTwoBanksWhoseChecksumsCannotBeWritten) {
    const Connection biss;
    EXPECT_OK(BISS_SetEdsRegister(biss, 64 + 5, 0x110));
    EXPECT_OK(BISS_SetEdsRegister(biss, 127, 0x55));
    // 0x110 is cut to 0x10, and the 0x55 written to the checksum register has no effect.
    EXPECT_EQ(imageOf(biss), (Image{{69, 0x10}, {127, 0x10}}));

    std::uint32_t value = 0;
    const std::string refusal =
        " invalid Eds-Bank Address '2'! Only 0 (common-part) and 1 (bp-part) allowed.";
    EXPECT_FAILURE(BISS_SetEdsRegister(biss, 128, 0), Result::invalidAddress, "Writing to" + refusal);
    EXPECT_FAILURE(BISS_GetEdsRegister(biss, 128, &value), Result::invalidAddress, "Reading from" + refusal);
}

TEST(EdsImage, KeepsItsBytesWhenABlockIsRefused) {
    biss::eds::SimpleEdsContainer image;
    std::vector<std::uint8_t> block(64);
    block[0] = 1;
    // The bytes add up to 1 while the last one, the checksum, is 0.
    EXPECT_THROW(image.loadPartImage(Part::bp, block), rivo::InvalidEdsCheckSum);
    block.pop_back();
    EXPECT_THROW(image.loadPartImage(Part::bp, block), rivo::InvalidValue);
    EXPECT_THROW(image.writeRegister({1, 64}, 1), rivo::InvalidAddress);
    EXPECT_THAT(image.partImage(Part::bp), testing::Each(0));
}

TEST(EdsImage, IsCheckedBeforeItIsWritten) {
    // Where several values are bad, the detail shows the order of the checks: start address, EDS
    // length, BP length, BP bank.
    const struct {
        std::uint32_t startBank, edsLength, bpLength, bpBank;
        const char* detail;
    } cases[] = {
        {0, 0, 0, 0, "Address '0' not valid."},     {255, 1, 1, 2, "Address '255' not valid."},
        {1, 0, 4, 2, "Invalid Eds-length."},        {1, 5, 1, 2, "Invalid Eds-length."},
        {1, 4, 4, 0, "Invalid BP-length."},         {1, 1, 3, 1, "Invalid Bp-Bank-Address."},
        {1, 1, 0, 255, "Invalid Bp-Bank-Address."},
    };
    const Connection biss;
    for (const auto [startBank, edsLength, bpLength, bpBank, detail] : cases) {
        biss.set(Com::edsStartBank, startBank);
        EXPECT_OK(BISS_SetEdsRegister(biss, 1, edsLength));
        EXPECT_OK(BISS_SetEdsRegister(biss, 64 + 1, bpLength));
        EXPECT_OK(BISS_SetEdsRegister(biss, 20, bpBank));
        EXPECT_FAILURE(BISS_WriteEdsParams(biss, 0), Result::invalidEds, detail);
    }
}

}  // namespace
