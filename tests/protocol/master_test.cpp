/*
 * Checks the master interface through MockMaster: edits of the channel list, the calls behind the
 * numbered commands, the default refusal of a slave timeout, and the limits of a block of register
 * addresses.
 */
#include "protocol/master.h"

#include <gtest/gtest.h>

#include "protocol/exceptions.h"
#include "tests/support/failure.h"
#include "tests/support/mock_master.h"

namespace biss {
namespace {

using support::MockMaster;
using testing::ElementsAre;

TEST(Master, KeepsItsChannelsInOrderAndRefusesAnIndexBeyondThem) {
    MockMaster master;
    master.addDataChannel().setLength(1);
    master.addDataChannel().setLength(12).setCrcPolynomial(0x43).setCrcStartValue(5).setCrcXorMask(0);
    // The new channel starts as a copy of channel 0. Once its length is put back to 0, it must
    // equal the expected channel that sets just the XOR mask and the aux flag.
    master.addDataChannel(master.dataChannel(0)).setLength(0);
    master.removeDataChannel(0);

    EXPECT_THROW(master.dataChannel(2), std::out_of_range);
    EXPECT_THROW(master.removeDataChannel(2), std::out_of_range);
    const DataChannel withCrc{.length = 12, .crcPolynomial = 0x43, .crcStartValue = 5, .crcXorMask = 0};
    const DataChannel unused{.crcXorMask = 0xFFFF, .auxFlag = true};
    EXPECT_THAT(master.dataChannels(), ElementsAre(withCrc, unused));
}

TEST(Master, SendsTheNumberedCommandsToAllSlaves) {
    MockMaster master;
    const testing::InSequence inOrder;
    for (const std::uint8_t command : {0, 1, 2}) EXPECT_CALL(master, sendCommand(0, command));
    master.sendCommand0();
    master.sendCommand1();
    master.sendCommand2();
}

TEST(Master, OffersNoSlaveTimeoutByDefault) {
    MockMaster master;
    EXPECT_FALSE(master.supportsSlaveTimeout());
    EXPECT_THAT([&] { master.setSlaveTimeout(0.001); }, failsWith<exception::NotSupported>(""));
}

TEST(Master, CoversUpTo128RegistersWithAddressesThatWrapAround) {
    // Addresses are eight bits wide, so 0xFE + 2 wraps to 0x00. A count of 128 is still accepted,
    // and 129 is the first one refused.
    EXPECT_THAT(MockMaster::masterRegisterAddresses(0xFE, 3), ElementsAre(0xFE, 0xFF, 0x00));
    EXPECT_EQ(MockMaster::masterRegisterAddresses(0, 128).size(), 128U);
    EXPECT_THAT([] { MockMaster::masterRegisterAddresses(0, 129); },
                failsWith<std::out_of_range>("register count to height (is 129)"));
}

}  // namespace
}  // namespace biss
