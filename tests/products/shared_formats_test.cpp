/*
 * Checks that the two libraries can exchange files. A configuration saved by one is loaded by the
 * other and compared value by value, in both directions, and the dumps of the master's registers
 * must match except for the values. The fixture holds a connection of one library and a handle of
 * the other, which share one file path, so each save replaces the file before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "connection/biss_api.h"
#include "src/BISS/legacy_biss_handle.h"
#include "tests/support/bench.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr auto ok = BISS_ErrorEnum::ok;

// Both libraries number their parameters alike.
constexpr std::pair<std::uint32_t, std::uint32_t> comParams[]{
    {2, 1}, {4, 9}, {6, 0x85}, {12, 0x1F4}, {19, 1}};
constexpr std::pair<std::uint32_t, std::uint32_t> frameParams[]{
    {0, 40}, {1, 0x190D9}, {2, 1}, {7, 0x15}, {9, 11}};
constexpr std::uint32_t channel = 1;
// 0xFC lies outside ASCII and is not valid UTF-8 here, so the test shows that the byte comes back
// unchanged.
constexpr const char* maker = "M\xFCller";

/// A connection of TPZ7LX_interface beside a handle of Haldrik.
class SharedFormats : public testing::Test {
protected:
    SharedFormats() { EXPECT_EQ(BISS_Open(&connection), ok); }
    // Runs before the members are destroyed, so the simulated bench still exists while the
    // connection closes.
    ~SharedFormats() override { BISS_Close(connection); }

    // Cuts the two digits after the marker, which is 9 characters long: \"Value: 0x3F\" becomes
    // \"Value: 0x\". Expects the marker in each line.
    std::vector<std::string> linesWithoutValues() const {
        std::vector<std::string> lines;
        std::istringstream text{support::readFile(path)};
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line.erase(line.find("Value: 0x") + 9, 2));
        }
        return lines;
    }

    support::Bench bench{sim::AdapterKind::kv2u};
    support::TempDir folder;
    std::string path = folder.path("file");
    int connection = 0;
    legacy::LegacyBissHandle handle;
};

TEST_F(SharedFormats, HaldrikLoadsTheConfigurationOfTheOtherLibrary) {
    for (const auto& [id, value] : comParams) BISS_SetComParam(connection, BISS_ComParamEnum{id}, value);
    for (const auto& [id, value] : frameParams) {
        BISS_SetFrameParam(connection, channel, BISS_FrameParamEnum{id}, value);
    }
    BISS_SetSlaveLabel(connection, channel, maker, "Rotary", "");
    // Element 1 is the length, so both contents are 12 bits long and all else is 0.
    const std::array<std::uint32_t, 4> twelveBits{0, 12};
    for (const std::uint32_t content : {0, 1}) {
        BISS_SetScdContentParams(connection, channel, content, twelveBits.data());
    }
    // Content 1 gets no label, to show that a missing one loads as empty.
    BISS_SetScdContentLabels(connection, channel, 0, "MT", "");
    ASSERT_EQ(BISS_SaveDLLConfig(connection, path.c_str()), ok);

    ASSERT_EQ(handle.LoadDLLConfig(path), legacy::Result::Ok);
    for (const auto& [id, value] : comParams) {
        EXPECT_EQ(handle.parameters().setting(legacy::ComParam{id}), value);
    }
    for (const auto& [id, value] : frameParams) {
        EXPECT_EQ(handle.parameters().frameValue(channel, legacy::FrameParam{id}), value);
    }
    constexpr auto active = legacy::Table::active;
    EXPECT_EQ(handle.GetChannelLabel(channel, legacy::Label::manufacturer, active), maker);
    EXPECT_EQ(handle.GetChannelLabel(channel, legacy::Label::slave, active), "Rotary");
    EXPECT_EQ(handle.GetContent(channel, 0, active), (legacy::ScdContentClass{.label = "MT", .length = 12}));
    EXPECT_EQ(handle.GetContent(channel, 1, active), (legacy::ScdContentClass{.length = 12}));
}

TEST_F(SharedFormats, TheOtherLibraryLoadsTheConfigurationOfHaldrik) {
    for (const auto& [id, value] : comParams) handle.SetComParam(legacy::ComParam{id}, value);
    for (const auto& [id, value] : frameParams) handle.SetFrameParam(channel, legacy::FrameParam{id}, value);
    handle.SetChannelLabels(channel, maker, "Rotary", "");
    handle.SetContentLabel(channel, 0, "MT", "");
    // Comes after the label, which has to survive it, as the check for \"MT\" shows.
    handle.SetContentInfo(channel, 0, {.length = 12});
    ASSERT_EQ(handle.SaveDLLConfig(path), legacy::Result::Ok);

    ASSERT_EQ(BISS_LoadDLLConfig(connection, path.c_str()), ok);
    // Neighbouring values in both tables differ, and the first is not 0, so a getter that left
    // this variable alone would be noticed.
    std::uint32_t loaded = 0;
    for (const auto& [id, value] : comParams) {
        BISS_GetComParam(connection, BISS_ComParamEnum{id}, &loaded);
        EXPECT_EQ(loaded, value);
    }
    for (const auto& [id, value] : frameParams) {
        BISS_GetFrameParam(connection, channel, BISS_FrameParamEnum{id}, &loaded);
        EXPECT_EQ(loaded, value);
    }
    std::array<std::array<char, 100>, 3> texts{};
    BISS_GetSlaveLabel(connection, channel, texts[0].data(), texts[0].size(), texts[1].data(),
                       texts[1].size(), texts[2].data(), texts[2].size());
    EXPECT_STREQ(texts[0].data(), maker);
    EXPECT_STREQ(texts[1].data(), "Rotary");

    std::array<std::uint32_t, 4> params{};
    // Reuses the first two buffers, so the slave labels have to be checked before this.
    BISS_GetScdContentLabels(connection, channel, 0, texts[0].data(), texts[0].size(), texts[1].data(),
                             texts[1].size());
    BISS_GetScdContentParams(connection, channel, 0, params.data());
    EXPECT_STREQ(texts[0].data(), "MT");
    EXPECT_EQ(params[biss_api::content_param::length], 12U);
}

TEST_F(SharedFormats, TheDumpsDifferOnlyInTheirValues) {
    ASSERT_EQ(BISS_SetInterface(connection, biss_api::interface_id::kv2u, ""), ok);
    ASSERT_EQ(BISS_SaveMasterConfig(connection, path.c_str()), ok);
    // Has to be read now, because the handle saves to the same path below.
    const auto expected = linesWithoutValues();
    // Keeps two empty or cut-off dumps from passing as equal.
    ASSERT_EQ(expected.size(), 49U);

    // No interface was selected on this handle, so its register values may differ, but not the
    // lines around them.
    ASSERT_EQ(handle.SaveMasterConfig(path), legacy::Result::Ok);
    EXPECT_EQ(linesWithoutValues(), expected);
}

}  // namespace
