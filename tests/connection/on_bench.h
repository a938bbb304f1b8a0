#pragma once

#include "tests/connection/connection.h"
#include "tests/support/bench.h"

/// A connection on which a simulated adapter is selected; the parameter is its interface id.
class OnBench : public testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { ASSERT_OK(BISS_SetInterface(biss, GetParam(), "")); }

    support::Bench bench{support::adapterOf(GetParam())};
    Connection biss;
};

#define ON_EVERY_ADAPTER(Suite) \
    INSTANTIATE_TEST_SUITE_P(Interface, Suite, testing::Values(4U, 5U, 6U), testing::PrintToStringParamName())
