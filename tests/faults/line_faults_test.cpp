// Faults behind an adapter that works: of the sensors, their line and the master.

#include <gmock/gmock.h>

#include "tests/support/tpz_host.h"

namespace {

using sim::AdapterKind;
using sim::TpzFormat;
using support::Bench;
using support::TpzHost;
using support::untouched;

constexpr int runLength = 6;

/// The result of reading `count` cycles. Each value must be `position` with result 0, else left alone.
int read(const TpzHost& host, int count, int position) {
    std::vector<int> positions(count, untouched);
    const int result = TPZ_ReadSensCycles(host, nullptr, positions.data(), nullptr, nullptr, nullptr, count);
    EXPECT_THAT(positions, testing::Each(result == 0 ? position : untouched)) << "result " << result;
    return result;
}

int frameBits(const TpzFormat& format) {
    const int crcBits = format.safeguarded || format.extensionBits() > 8 ? 6 : 5;
    return format.extensionBits() + format.positionBits() + 2 + crcBits;
}

/// Flips each bit of a sensor's frame in turn: in a single frame, then in one frame of a run.
void expectEveryFlipRefused(const TpzHost& host, sim::TpzSensor& sensor, int position) {
    for (int bit = 0; bit < frameBits(sensor.format()); ++bit) {
        SCOPED_TRACE(testing::Message() << "bit " << bit);
        sensor.flipBit(bit, 1);
        EXPECT_EQ(read(host, 1, position), TPZ_COMM_FAILED);

        // A run through a USB adapter begins with two frames that are dropped.
        const auto faultyFrame = sensor.frameCount() + 2 + bit % (runLength - 2);
        sensor.beforeFrame = [=](sim::Sensor& self) {
            if (self.frameCount() == faultyFrame) self.flipBit(bit, 1);
        };
        EXPECT_EQ(read(host, runLength, position), TPZ_COMM_FAILED);
        EXPECT_EQ(read(host, 1, position), 0);
    }
}

class LineFaults : public testing::TestWithParam<AdapterKind> {};
INSTANTIATE_TEST_SUITE_P(, LineFaults, testing::ValuesIn(support::tpzAdapters), support::interfaceName);

TEST_P(LineFaults, AFlippedBitIsNeverDelivered) {
    for (const auto& format : {TpzFormat{}, TpzFormat{.lengthCode = 13, .safeguarded = true},
                               TpzFormat{.extensionCode = 3, .compact = true}}) {
        SCOPED_TRACE(frameBits(format));
        const Bench bench{GetParam(), format};
        bench.tpz().moveTo(5);
        const TpzHost host{bench};
        ASSERT_EQ(TPZ_ReadParams(host), 0);
        expectEveryFlipRefused(host, bench.tpz(), 5);

        SCOPED_TRACE("BiSS B");
        ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_BISS_C, 0, TPZ_MODE_WRITE), 0);
        // Through the KV1U the first read may end the control frame of a question that the chip, outside
        // BiSS C, left unanswered: a flip in those frames would strike no data.
        ASSERT_EQ(read(host, 1, 5), 0);
        expectEveryFlipRefused(host, bench.tpz(), 5);
    }
}

TEST_P(LineFaults, AFlippedBitOfAnySensorOfAChainIsNeverDelivered) {
    const Bench bench{GetParam(), TpzFormat{.extensionCode = 1},
                      TpzFormat{.lengthCode = 8, .safeguarded = true}, TpzFormat{.compact = true}};
    const TpzHost host{bench};
    for (int own = 0; own < 3; ++own) {
        bench.tpz(own).moveTo(100 + own);
        TPZ_SetConfig(host, TPZ_CONFIG_CHAIN_POSITION, own);
        ASSERT_EQ(TPZ_ReadParams(host), 0);
        for (int faulty = 0; faulty < 3; ++faulty) {
            SCOPED_TRACE(testing::Message() << "reading " << own << ", fault in " << faulty);
            expectEveryFlipRefused(host, bench.tpz(faulty), 100 + own);
        }
    }
}

TEST_P(LineFaults, ASensorThatIsPulledOffGivesNoPosition) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), 0);
    int position = 0;
    for (const bool keepsData : {false, true}) {
        bench.master().keepsDataWithoutAnswer = keepsData;
        for (const int count : {1, runLength}) {
            bench.tpz().present = true;
            bench.tpz().moveTo(++position);
            EXPECT_EQ(read(host, count, position), 0);
            bench.tpz().present = false;
            EXPECT_EQ(read(host, count, position), TPZ_COMM_FAILED);
        }
    }
}

TEST_P(LineFaults, AMasterThatStopsGivesNoPosition) {
    const Bench bench{GetParam(), TpzFormat{}};
    const TpzHost host{bench};
    ASSERT_EQ(TPZ_ReadParams(host), 0);
    int position = 0;
    for (const unsigned ssi : {0, 1}) {
        if (ssi != 0) {
            ASSERT_EQ(TPZ_SetParam(host, TPZ_PARAM_SSI, 1, TPZ_MODE_WRITE), 0);
        }
        for (bool* fault : {&bench.master().hangs, &bench.master().dead}) {
            SCOPED_TRACE(testing::Message() << "SSI " << ssi << ", dead " << (fault == &bench.master().dead));
            EXPECT_EQ(read(host, 1, position), 0);
            bench.tpz().moveTo(++position);
            *fault = true;
            EXPECT_NE(read(host, 1, position), 0);
            // The KV1U takes a run frame by frame, and each failure there lasts a second.
            if (GetParam() != AdapterKind::kv1u) {
                EXPECT_NE(read(host, runLength, position), 0);
            }
            *fault = false;
        }
    }
}

}  // namespace
