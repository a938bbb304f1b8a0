#pragma once

#include <gmock/gmock.h>

#include <memory>

#include "master/kv2/kv2.h"
#include "tests/connection/connection.h"
#include "tests/support/mock_master.h"

using Bytes = std::vector<std::uint8_t>;

/// The mock with a slave time-out, which only some masters have.
class MockMaster : public support::MockMaster {
public:
    MOCK_METHOD(bool, supportsSlaveTimeout, (), (const, override));
    MOCK_METHOD(void, setSlaveTimeout, (double), (override));
};

/// A connection whose interface is a KV2U with a mock in place of the driver.
class WithMockMaster : public testing::Test {
protected:
    WithMockMaster() : master(attachMock(biss)) {}

    Connection biss;
    MockMaster& master;

private:
    static MockMaster& attachMock(const Connection& connection) {
        auto mock = std::make_unique<testing::NiceMock<MockMaster>>();
        auto& attached = *mock;
        auto adapter = std::make_unique<biss_7lx::Adapter>();
        adapter->interfaceId = biss_api::interface_id::kv2u;
        adapter->frameRateTable = &biss::master::Kv2::frameRateTable;
        adapter->numbersFrames = true;
        adapter->master = std::move(mock);
        connection.object().attach(std::move(adapter));
        return attached;
    }
};
