/*
 * Checks the table that ties named fields to bits of the master's registers, without any adapter
 * or simulation. Writing a value into an empty map and reading it back must be exact inverses, and
 * the table must be free of repeated names and sorted by address.
 */
#include "master/kv2/parameter_map.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using Map = biss::master::Kv2ParameterMap;
using chip::RegisterMap;

TEST(Kv2ParameterMap, PutsValuesIntoTheirBits) {
    // Wide fields put the low byte at the low address. INSTR begins at bit 1, so 5 becomes 0x0A.
    // SCRCPOLY2, CHSEL and ACTnSENS have no room for their lowest bit: 0x42 is stored as 0x21.
    const struct {
        const Map::Record& field;
        std::uint64_t value;
        RegisterMap image;
    } cases[] = {
        {Map::SCRCSTART3, 0x1234, {{0xCB, 0x12}, {0xCA, 0x34}}},
        {Map::SCRCPOLY2, 0x42, {{0xC5, 0x21}}},
        {Map::INSTR, 5, {{0xF4, 0x0A}}},
        {Map::CHSEL, 4, {{0xE4, 0x02}}},
        {Map::ACTnSENS, 0x102, {{0xEF, 0x81}}},
        {Map::SVALID.at(5), 1, {{0xF2, 0x02}}},
        {Map::RDATA.at(64), 0xA5, {{0xBF, 0xA5}}},
        {Map::LSTOP.at(8), 1, {{0xDC, 0x80}}},
        {Map::SCDATA.at(2),
         0x8877665544332211,
         {{8, 0x11}, {9, 0x22}, {10, 0x33}, {11, 0x44}, {12, 0x55}, {13, 0x66}, {14, 0x77}, {15, 0x88}}},
    };
    for (const auto& [field, value, expected] : cases) {
        RegisterMap image;
        field.writeTo(image, value);
        EXPECT_EQ(image, expected) << field;
        EXPECT_EQ(field.readFrom(expected), value) << field;
    }
    // Slots are counted from 1 to 8.
    EXPECT_THROW(static_cast<void>(Map::SVALID.at(9)), std::out_of_range);
}

TEST(Kv2ParameterMap, ListsEveryFieldOnceInRegisterOrder) {
    std::set<std::string> names;
    std::uint8_t lastAddress = 0;
    for (const auto* field : Map::parameters) {
        names.insert(field->name());
        // `back` is the lowest address of a field. Equal addresses are allowed because several
        // fields may share a register.
        EXPECT_GE(field->registerAddresses().back(), lastAddress) << *field;
        lastAddress = field->registerAddresses().back();
    }
    EXPECT_EQ(names.size(), 196U);
    EXPECT_EQ(Map::parameters.size(), 196U);
}

TEST(Kv2Texts, ShowAddressesInDecimal) {
    std::ostringstream text;
    // The stream is set to hexadecimal, yet 0xC3 must appear as 195.
    text << std::hex << Map::SCRCSTART1 << Map::CDMTIMEOUT;
    EXPECT_EQ(text.str(), "SCRCSTART1: (195,194)CDMTIMEOUT: (243)");
}

}  // namespace
