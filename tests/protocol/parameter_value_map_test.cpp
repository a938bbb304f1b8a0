/*
 * Checks a table that converts between raw codes and physical values by rows, each with a code
 * range and a function for either direction. Going to a physical value, the first row that covers
 * the code decides; going back, the rows compete by distance. The sample rows overlap in codes 5
 * to 9, so the order of the rows matters.
 */
#include "protocol/parameter_value_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/failure.h"

namespace chip {
namespace {

using Table = ParameterValueMap<>;

constexpr double infinity = std::numeric_limits<double>::infinity();

// std::llround has no defined result for NaN or infinity, so those become code 0.
std::uint64_t nearestCode(double value) {
    return std::isfinite(value) ? std::llround(value) : 0;
}

const Table::Range tens{0, 9, [](auto code) { return 10.0 * code; },
                        [](double x) { return nearestCode(x / 10); }};
const Table::Range units{5, 20, [](auto code) { return 100.0 + code; },
                         [](double x) { return nearestCode(x - 100); }};
const Table::Range fastest{30, 30, [](auto) { return infinity; }, [](double) { return 30; }};

TEST(ParameterValueMap, ConvertsACodeByTheFirstRowThatCoversIt) {
    const Table table{tens, units};
    EXPECT_EQ(table.toPhysical(7), 70);
    EXPECT_EQ(table.toPhysical(15), 115);
    EXPECT_THAT([&] { table.toPhysical(21); },
                failsWith<std::out_of_range>("Parameter value is out of range"));
    EXPECT_EQ(table.minimumRaw(), 0U);
    EXPECT_EQ(table.maximumRaw(), 20U);
}

TEST(ParameterValueMap, FindsTheNearestCode) {
    const Table table{tens, units, fastest};
    // 107 gives code 7 through the second row, although code 7 converts to 70. 97.5 is 7.5 away
    // from both 90 and 105, and the earlier row wins; 97.6 is nearer to 105, which is code 5.
    const std::pair<double, int> cases[] = {{107, 7},  {50, 5},  {97.5, 9},      {97.6, 5},      {-30, 0},
                                            {1e9, 20}, {NAN, 0}, {infinity, 30}, {-infinity, 30}};
    for (const auto& [value, code] : cases) EXPECT_EQ(table.toRaw(value), code) << value;

    EXPECT_EQ((Table{units, tens}.toRaw(infinity)), 5);
    EXPECT_THAT([] { Table{std::vector<Table::Range>{}}.toRaw(infinity); },
                failsWith<std::out_of_range>("Parameter value map empty"));
}

TEST(ParameterValueMap, SupportsOnlyValuesLessThanOneFromACode) {
    const Table table{tens, fastest};
    // 30.99 is 0.99 away from 30 and passes, while 31.0 is a full 1 away and is refused.
    EXPECT_EQ(table.toSupportedRaw(30.99, "no"), 3);
    EXPECT_EQ(table.toSupportedRaw(infinity, "no"), 30);
    for (const double unmet : {31.0, double{NAN}, -infinity}) {
        EXPECT_THAT([&] { table.toSupportedRaw(unmet, "no"); }, failsWith<std::invalid_argument>("no"))
            << unmet;
    }
    // This 30 is the physical value of code 3, not the code of the last row.
    EXPECT_EQ(table.nearest(34), 30);
}

TEST(ParameterValueMap, RoundsCodesHalfUpAndKeepsExtremesOnTheirSideOfTheRow) {
    const Table table{
        {10, 20, [](auto code) { return code - 10.0; }, [](double x) { return roundedCode(x, 10); }}};
    const std::pair<double, int> cases[] = {{2.49, 12},     {2.5, 13},    {-50, 10},       {1e300, 20},
                                            {infinity, 20}, {-1e300, 10}, {-infinity, 10}, {NAN, 10}};
    for (const auto& [value, code] : cases) EXPECT_EQ(table.toRaw(value), code) << value;
}

}  // namespace
}  // namespace chip
