/*
 * Checks the SPI master and its slaves by the exact bytes they write: single frames, clocks,
 * modes, timed sequences and packages of descriptors. A slave's clock is held back until a
 * transfer needs it, while the master's goes out at once if it differs from the one in force.
 * Times are counted in periods of the 6 MHz clock and filled with idle clocks while the slave is
 * not selected. The chip echoes, so replies equal what was sent.
 */
#include <array>
#include <stdexcept>

#include "tests/transport/ftdi/rig.h"

namespace {

using support::hexText;
using testing::ElementsAre;
using testing::IsEmpty;
using usb::exception::CommunicationFailed;
using Frames = spi::ByteSlave::Frames;

using Spi = SpiRig;
using SpiSetUp = MpsseRig;

// Spells out the data bytes of a long idle command, which are all zero.
std::string zeros(std::size_t count) {
    return hexText(Bytes(count));
}

TEST_F(SpiSetUp, DrivesTheThreeLinesAndSetsTheClock) {
    const usb::FtdiMPSSESpiMode master(&device);
    EXPECT_THAT(writes(),
                ElementsAre("80 00 03 87", "80 00 03 87", "80 00 03 87", "86 00 00 85", "80 00 03 87"));
}

TEST_F(Spi, TransfersOneFrameInOneWrite) {
    // The length field is the count less one, so 3 bytes are sent as "02 00". 0x87 goes before the
    // release of the slave, and an empty frame writes nothing, not even a selection.
    EXPECT_THAT(slave.transfer({1, 2, 3}, true), ElementsAre(1, 2, 3));
    EXPECT_THAT(slave.transfer({}, true), IsEmpty());
    EXPECT_THAT(writes(), ElementsAre("80 00 0B 35 02 00 01 02 03 87 80 08 0B"));

    EXPECT_TRUE(slave.select().isSelected());
    slave.transfer({4}, false);
    EXPECT_FALSE(slave.deselect().isSelected());
    EXPECT_THAT(writes(), ElementsAre("80 00 0B 87", "35 00 00 04 87", "80 08 0B 87"));

    // A single transfer ends at 65535 bytes, one less than sequences and chains take.
    EXPECT_EQ(slave.transfer(Bytes(65535, 7), true), Bytes(65535, 7));
    EXPECT_THAT([&] { slave.transfer(Bytes(65536), true); },
                failsWith<CommunicationFailed>("SPI frame to large"));
}

TEST_F(Spi, ClocksAreSixMegahertzDivided) {
    // The divider is rounded, not the frequency: 6 / 2.5 = 2.4 gives 2 and so 3 MHz, although 2
    // MHz is just as near. Zero and negative values give the fastest clock, tiny ones the slowest.
    // setMasterClock() takes no such approximation.
    const std::pair<double, double> nearest[] = {
        {2.5e6, 3e6}, {20e6, 6e6}, {0, 6e6}, {-5, 6e6}, {1e-30, 6e6 / 65536}};
    for (const auto& [wanted, clock] : nearest) {
        EXPECT_DOUBLE_EQ(slave.nearestFrequency(wanted), clock) << wanted;
    }
    EXPECT_THAT([&] { slave.setMasterClock(2.5e6); },
                failsWith<std::invalid_argument>("setMasterClock frequency not supported"));

    // 6 MHz is already in force and writes nothing; 3 MHz goes out at once and reaches the slave
    // too. The slave's 20 kHz waits for its next transfer: 6 MHz / 20 kHz = 300, less one is
    // 0x012B, sent before the first frame and not repeated for the second.
    master.setMasterClock(6e6).setMasterClock(3e6);
    EXPECT_EQ(slave.masterClock(), 3e6);
    slave.setMasterClock(20'000);
    EXPECT_THAT(writes(), ElementsAre("86 01 00"));

    for (int i = 0; i < 2; ++i) slave.transfer({0}, false);
    EXPECT_THAT(writes(), ElementsAre("86 2B 01", "35 00 00 00 87", "35 00 00 00 87"));
}

TEST_F(Spi, ModeTwoIdlesHighAndReachesEverySlave) {
    auto* second = master.createSlave(&chipSelect);
    EXPECT_THAT(master.slaves(), ElementsAre(&slave, second));
    EXPECT_THROW(master.slave(2), std::out_of_range);
    EXPECT_THAT([&] { slave.setMode(1); }, failsWith<CommunicationFailed>("SPI mode not supported"));

    // Settings made on the master reach both slaves, so each sends with the commands of mode 2,
    // and bit 0 of the levels stays high between frames. Mode 0 was already set and writes
    // nothing.
    master.setMode(0).setMode(2).setChipSelectIdleLevel(1);
    second->transfer({5}, true);
    slave.writeSequence({{6}, {7}});
    EXPECT_THAT(writes(), ElementsAre("80 09 0B 87", "80 01 0B 30 00 00 05 87 80 09 0B",
                                      "80 01 0B 10 00 00 06 80 09 0B 80 01 0B 10 00 00 07 80 09 0B"));
}

TEST_F(Spi, RecoveryRestoresTheClockAndRemembersIt) {
    slave.select();
    master.setMode(2).setMasterClock(1e6).recover();
    EXPECT_EQ(chip.clockDivisor(), 5);
    EXPECT_EQ(chip.directions(), 0x0B);
    EXPECT_EQ(chip.levels(), 0x09);  // The clock idles high, and the slave is let go.
    EXPECT_FALSE(slave.isSelected());

    // The master has to know that recovery restored divisor 5. If it took the chip to be at 6 MHz
    // after the reset, it would skip this change.
    master.setMasterClock(6e6);
    EXPECT_EQ(chip.clockDivisor(), 0);
}

TEST_F(Spi, SequencesAreSpacedByIdleClocks) {
    const Frames frames{{1, 2, 3, 4}, {5, 6, 7, 8}};
    // At 1000 frames a second a frame has 6000 periods; less its 32 clocks and 36 for overhead,
    // 5932 stay idle. That is 741 whole bytes (0x02E4 + 1) and 4 single clocks (3 + 1).
    EXPECT_EQ(slave.transferSequenceAtRate(frames, 1000), frames);
    EXPECT_THAT(writes(),
                ElementsAre("80 00 0B 35 03 00 01 02 03 04 87 80 08 0B 11 E4 02 " + zeros(741) + " 13 03 00",
                            "80 00 0B 35 03 00 05 06 07 08 87 80 08 0B"));

    // Without a positive rate there is no spacing, and at 1 MHz the 6 periods are fewer than the
    // frame itself needs. The count is therefore still that of the first call.
    for (const double rate : {0.0, -1.0, 1e6}) slave.transferSequenceAtRate(frames, rate);
    EXPECT_EQ(chip.idleClocks(), 5932U);
    bench.record();

    slave.writeSequenceAtRate({{1}, {2}}, 100'000);  // 60 periods, less 8 and 36.
    // The pause is sent even though no frame precedes it: 3 periods, written as 2.
    EXPECT_EQ(slave.transferSequencesWithPause({}, 3 / 6e6, {{9}}), Frames{{9}});
    EXPECT_THAT(writes(),
                ElementsAre("80 00 0B 11 00 00 01 80 08 0B 11 01 00 00 00 80 00 0B 11 00 00 02 80 08 0B",
                            "13 02 00 80 00 0B 35 00 00 09 87 80 08 0B"));
}

TEST_F(Spi, TheInterfacesOwnSequenceSendsFrameByFrame) {
    const Frames frames{{1}, {2, 3}};
    // The qualified name bypasses the override and runs the base class version, which writes once
    // per frame and, unlike the override, rejects a rate of 0.
    EXPECT_EQ(slave.spi::ByteSlave::transferSequenceAtRate(frames, 5), frames);
    EXPECT_EQ(writes().size(), 2U);
    EXPECT_THAT([&] { slave.spi::ByteSlave::transferSequenceAtRate(frames, 0); },
                failsWith<std::invalid_argument>("Wrong SPI transfers frequency, 0.000000"));
}

TEST_F(Spi, NoLengthOverflowsItsField) {
    // 65536 bytes is the most that the 16-bit length field can hold, as it stores the count less
    // one. The empty frame keeps its place among the replies.
    const Frames frames{Bytes(65536, 1), {}, {2}};
    EXPECT_EQ(slave.transferSequenceAtRate(frames, -1), frames);

    // 600001 periods are 75000 bytes and one clock. As one command holds 65536 bytes, the rest of
    // 9464 needs a second: 3 + 65536 + 3 + 9464 + 3 = 75009 bytes. Sending them once more doubles
    // the count to 1200002.
    constexpr double longPause = 0.1 + 1 / 6e6;
    EXPECT_EQ(slave.transferSequencesWithPause({{1}}, longPause, {{2}}), (Frames{{1}, {2}}));
    EXPECT_EQ(chip.idleClocks(), 600'001U);

    Bytes commands(slave.idleClocksLength(longPause));
    EXPECT_EQ(slave.appendIdleClocks(commands.data(), 75'009, longPause), 75'009U);
    device.write(commands);
    EXPECT_EQ(chip.idleClocks(), 1'200'002U);
}

TEST_F(Spi, IdleClocksNeedTheirWholeBuffer) {
    std::array<std::uint8_t, 7> buffer{};
    // 9 periods are one byte of 8 clocks, 4 bytes long as a command, and one single clock, 3 bytes
    // long. A buffer of 6 is refused rather than filled in part; a negative pause needs no buffer
    // at all.
    EXPECT_EQ(slave.appendIdleClocks(buffer.data(), 7, 9 / 6e6), 7U);
    EXPECT_EQ(hexText(buffer), "15 00 00 00 17 00 00");
    EXPECT_EQ(slave.appendIdleClocks(nullptr, 0, -1), 0U);
    EXPECT_THAT([&] { slave.appendIdleClocks(buffer.data(), 6, 9 / 6e6); },
                failsWith<std::overflow_error>("Buffer size to small"));
}

TEST_F(Spi, DescriptorsWriteReadAndPauseInOnePackage) {
    const Bytes sent{0xA1, 0xA2};
    Bytes echoed(2), readOnly{0xEE};
    const std::array<spi::Transfer, 4> package{{
        {.txData = sent.data(), .length = 1, .pauseAfter = 2 / 6e6},
        {.length = 9, .bitsPerWord = 3, .pauseAfter = 1},
        {.rxData = readOnly.data(), .length = 1, .chipSelect = false},
        {.txData = sent.data(), .rxData = echoed.data(), .length = 2},
    }};
    // The result counts the transfers carried out, not their bytes. The second descriptor has no
    // buffer, so it is skipped together with its word length and its pause; the third leaves the
    // chip select alone and reads without sending.
    EXPECT_EQ(slave.transferDescriptors(package.data(), 4), 3);
    EXPECT_EQ(slave.transferDescriptors(nullptr, 0), 0);
    EXPECT_THAT(
        writes(),
        ElementsAre("80 00 0B 15 00 00 A1 80 08 0B 17 01 00 25 00 00 80 00 0B 35 01 00 A1 A2 80 08 0B 87"));
    EXPECT_EQ(echoed, sent);
    EXPECT_THAT(readOnly, ElementsAre(0));
}

TEST_F(Spi, CallsWithNothingToReadLeaveEarlierRepliesAlone) {
    device.queueCommand({usb::mpsse::readLowGpio}, 1);
    device.flush();  // Its reply waits in the device for whoever sent it.

    const Bytes sent{0xA1};
    // Not one of these calls expects a reply, so none may collect or discard the byte that is
    // already waiting. The second descriptor has no buffer and is not counted.
    const std::array<spi::Transfer, 2> writeOnly{{{.txData = sent.data(), .length = 1}, {.length = 1}}};
    EXPECT_EQ(slave.transferDescriptors(writeOnly.data(), 2), 1);
    EXPECT_EQ(slave.transferDescriptors(nullptr, 0), 0);
    EXPECT_THAT(slave.transferSequenceAtRate({}, -1), IsEmpty());
    EXPECT_EQ(slave.transferSequenceAtRate({{}, {}}, 1000), (Frames{{}, {}}));
    EXPECT_THAT(slave.transferSequencesWithPause({}, 1 / 6e6, {}), IsEmpty());
    EXPECT_THAT(device.readLastResponse(1), ElementsAre(0x08));  // Line 3 high, the others low.
}

TEST_F(Spi, ARefusedCallLeavesNothingQueued) {
    Bytes data(65537);
    const std::pair<spi::Transfer, const char*> refused[] = {
        {{.txData = data.data(), .length = 1, .bitsPerWord = 16}, "SPI word length not supported"},
        {{.txData = data.data(), .length = 1, .txWordSize = 2}, "SPI word size not supported"},
        {{.rxData = data.data(), .length = 1, .rxWordSize = 2}, "SPI word size not supported"},
        {{.txData = data.data(), .length = 65537}, "SPI frame to large"},
    };
    for (const auto& [transfer, text] : refused) {
        // The valid transfer comes first on purpose: if it were queued before the second one is
        // checked, the flush at the end would send it.
        const std::array package{spi::Transfer{.txData = data.data(), .length = 1}, transfer};
        EXPECT_THAT([&] { slave.transferDescriptors(package.data(), 2); },
                    failsWith<CommunicationFailed>(text));
    }
    const auto tooLarge = failsWith<CommunicationFailed>("SPI frame to large");
    EXPECT_THAT(([&] { slave.transferSequenceAtRate({{1}, data}, -1); }), tooLarge);
    EXPECT_THAT(([&] { slave.writeSequence({{1}, data}); }), tooLarge);
    EXPECT_THAT(([&] { slave.transferSequencesWithPause({{1}}, 0.001, {data}); }), tooLarge);

    device.flush();
    EXPECT_THAT(writes(), IsEmpty());
}

// The bench reports a read that would wait for ever.
TEST_F(Spi, APackageToASilentChipEndsInATimeOut) {
    std::uint8_t reply = 0;
    const spi::Transfer read{.rxData = &reply, .length = 1};
    // The message is that of the polling wait, so the call gives up there and does not start a
    // read for bytes that will not come.
    chip.silent = true;
    EXPECT_THAT([&] { slave.transferDescriptors(&read, 1); },
                failsWith<communication_interface::Exception>("Ftdi wait for response data timeout"));
}

TEST_F(Spi, AFailedFlushDoesNotLeaveReadsWithoutATimeLimit) {
    chip.writeErrors = {4};
    EXPECT_THROW(slave.writeSequence({{1}}), CommunicationFailed);
    // 100 ms is the limit that opening the device leaves; it has to be back in force even when the
    // write throws.
    EXPECT_EQ(chip.readTimeoutMs, 100U);
}

}  // namespace
