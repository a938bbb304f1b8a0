#pragma once

#include <vector>

#include "tests/connection/connection.h"
#include "tests/support/bench.h"

/// A connection on which a simulated adapter is selected; the parameter is its interface id.
class OnBench : public testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { ASSERT_OK(BISS_SetInterface(biss, GetParam(), "")); }

    support::Bench bench{support::adapterOf(GetParam())};
    Connection biss;
};

/// One sensor of 24 bits with a CRC of polynomial 0x43, for which the master is programmed and the line
/// started.
class OnBenchWithSensor : public OnBench {
protected:
    void SetUp() override {
        OnBench::SetUp();
        biss.set(0, Frame::length, 30);
        biss.set(0, Frame::crcPolynomial, 0x43);
        ASSERT_OK(BISS_WriteMasterParams(biss));
        ASSERT_OK(BISS_InitBissComm(biss));
    }

    sim::Sensor& sensor = bench.add(std::vector{sim::Channel{24, 0x43}});
};

#define ON_EVERY_ADAPTER(Suite) \
    INSTANTIATE_TEST_SUITE_P(Interface, Suite, testing::Values(4U, 5U, 6U), testing::PrintToStringParamName())
