/*
 * Sends linked lists of SPI frames through one slave, either a list repeated a given number of
 * times or a chain run once with pauses between its frames. Chain owns the frames, the reply
 * buffers and the links that point to them, so it has to outlive the transfer. The echoing chip
 * returns each frame to its own buffer, and the checks cover the bytes written, the replies,
 * refusals, and the state of clock and lines after a failure.
 */
#include <deque>
#include <stdexcept>
#include <thread>

#include "tests/transport/ftdi/rig.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using usb::exception::CommunicationFailed;

/// A list of frames with the buffers for their replies.
class Chain {
public:
    Chain(std::initializer_list<Bytes> frames, double pause = 0) {
        for (const Bytes& frame : frames) {
            Entry* previous = entries_.empty() ? nullptr : &entries_.back();
            // The entry is stored first and linked afterwards, since its data and link point into
            // the entry itself. 0xEE marks reply bytes that were not written.
            Entry& entry = entries_.emplace_back(Entry{frame, Bytes(frame.size(), 0xEE)});
            entry.data = {entry.sent.data(), entry.received.data(), static_cast<std::uint32_t>(frame.size())};
            entry.link = {&entry.data, nullptr, pause};
            if (previous != nullptr) previous->link.next = &entry.link;
        }
    }

    spi::TransferLink* first() { return &entries_.front().link; }

    // Needs at least one frame; a single frame is linked to itself. Called on a temporary, the
    // result is valid until the end of the full expression.
    Chain& closeToRing() {
        entries_.back().link.next = first();
        return *this;
    }

    Texts replies() const {
        Texts texts;
        for (const Entry& entry : entries_) texts.push_back(support::hexText(entry.received));
        return texts;
    }

private:
    struct Entry {
        Bytes sent;
        Bytes received;
        spi::TransferData data;
        spi::TransferLink link;
    };

    // A deque keeps its elements in place when it grows at the end. A vector would move them and
    // leave the links pointing to freed memory.
    std::deque<Entry> entries_;
};

using SpiStreams = SpiRig;

TEST_F(SpiStreams, RepeatsARingInOneWrite) {
    Chain ring({{1, 2}, {3, 4}}, 0.0101);
    // Three counts frames, not rounds: the ring of two is sent as first, second, first. Its pause
    // adds no command to the write, but the read time-out ends at 130 ms instead of the usual 100.
    EXPECT_TRUE(slave.transferRepeated(ring.closeToRing().first(), 3));
    EXPECT_THAT(writes(), ElementsAre("80 00 0B 35 01 00 01 02 80 08 0B 80 00 0B 35 01 00 03 04 80 08 0B "
                                      "80 00 0B 35 01 00 01 02 80 08 0B 87"));
    EXPECT_THAT(ring.replies(), ElementsAre("01 02", "03 04"));
    EXPECT_EQ(chip.readTimeoutMs, 130U);
}

TEST_F(SpiStreams, ReadsALongRunInChunks) {
    Chain ring({Bytes(65536, 0x5A)});
    // Four frames of 65536 bytes bring 262144 bytes back, read as 256000 and then 6144.
    EXPECT_TRUE(slave.transferRepeated(ring.closeToRing().first(), 4));
    ASSERT_EQ(bench.wire().reads.size(), 2U);
    EXPECT_EQ(bench.wire().reads[0].size(), 256'000U);
}

TEST_F(SpiStreams, AChainPausesBetweenFramesButNotAfterTheLast) {
    Chain chain({{1}, {2, 3}}, 0.001);
    EXPECT_TRUE(slave.transferChain(chain.first()));
    // A pause slows the clock for one period and then sets it back: 1 ms is 6000 ticks of 6 MHz,
    // and the divisor 0x1768 is 5992, slightly below that.
    EXPECT_THAT(writes(), ElementsAre("80 00 0B 35 00 00 01 80 08 0B 86 68 17 26 00 86 00 00 "
                                      "80 00 0B 35 01 00 02 03 80 08 0B 87"));
    EXPECT_THAT(chain.replies(), ElementsAre("01", "02 03"));

    // 1 µs is 6 ticks, less than the 8 clocks of a one-byte frame, so no pause command is sent.
    Chain shorterThanItsFrames({{4}, {5}}, 0.000001);
    EXPECT_TRUE(slave.transferChain(shorterThanItsFrames.first()));
    EXPECT_THAT(writes(), ElementsAre("80 00 0B 35 00 00 04 80 08 0B 80 00 0B 35 00 00 05 80 08 0B 87"));
    EXPECT_THAT(shorterThanItsFrames.replies(), ElementsAre("04", "05"));
}

TEST_F(SpiStreams, APauseReturnsToTheClockInForce) {
    master.setMasterClock(1e6);
    slave.transferChain(Chain({{1}, {2}}, 0.001).first());
    // 6 MHz / (5 + 1) is the 1 MHz set above; going back to divisor 0 would run the second frame
    // at 6 MHz.
    EXPECT_EQ(chip.clockDivisor(), 5);
}

TEST_F(SpiStreams, UnusableLinksAreRefusedBeforeAnythingIsSent) {
    spi::TransferLink withoutFrame;
    // A missing link or frame gives false, while zero repetitions count as done. Neither throws.
    EXPECT_FALSE(slave.transferRepeated(nullptr, 1));
    EXPECT_FALSE(slave.transferChain(&withoutFrame));
    EXPECT_TRUE(slave.transferRepeated(Chain({{1}}).first(), 0));

    // This clock is still to be applied, so the empty record at the end also shows that a refused
    // call does not touch the clock.
    slave.setMasterClock(1e6);
    // Repeating needs frames of equal length and enough links: an open list of two cannot supply
    // three. A chain takes frames of 1 to 65536 bytes and has to end, or walking it would never
    // stop.
    EXPECT_THROW(slave.transferRepeated(Chain({{1}, {2, 3}}).first(), 2), std::invalid_argument);
    EXPECT_THROW(slave.transferRepeated(Chain({{1}, {2}}).first(), 3), std::invalid_argument);
    EXPECT_THROW(slave.transferChain(Chain({{1}, {}}).first()), std::invalid_argument);
    EXPECT_THAT([&] { slave.transferChain(Chain({Bytes(65537)}).first()); },
                failsWith<CommunicationFailed>("SPI frame to large"));
    EXPECT_THAT([&] { slave.transferChain(Chain({{1}}).closeToRing().first()); },
                failsWith<CommunicationFailed>("Endless SPI transfer not supported"));
    EXPECT_THAT(writes(), IsEmpty());
}

TEST_F(SpiStreams, AFailureResetsTheChipAndRestoresTheClock) {
    slave.setMasterClock(2e6).applyMasterClock();
    const std::function<void(Chain&)> operations[] = {
        [&](Chain& chain) { slave.transferRepeated(chain.first(), 2); },
        [&](Chain& chain) { slave.transferChain(chain.first()); },
    };
    for (const auto& operation : operations) {
        Chain chain({{1, 2}, {3, 4}});
        const auto run = [&] { operation(chain); };

        // The two frames need 2 × 11 bytes and a closing 0x87, 23 in all, so 12 cut the write
        // short.
        chip.writeLimit = 12;
        EXPECT_THAT(run, failsWith<CommunicationFailed>(""));
        chip.writeLimit = sim::unlimited;

        // One error for each of the three read attempts, so none is left over for the next run.
        chip.readErrors = {7, 7, 7};
        EXPECT_THAT(run, failsWith<communication_interface::Exception>("Ftdi error: 7"));

        // Three reads of one byte deliver 3 of the 4 expected, and the second reply becomes "03
        // 00".
        chip.readLimit = 1;  // The third short read is the last, and what is missing reads as 0.
        EXPECT_THAT(run, failsWith<usb::exception::DataLoss>(""));
        EXPECT_THAT(chain.replies(), testing::Contains(testing::EndsWith("00")));
        chip.readLimit = sim::unlimited;
        EXPECT_EQ(chip.clockDivisor(), 2);
    }
    // Three failures in each of two operations, with one reset for each.
    EXPECT_EQ(bench.world().driverCalls("FT_ResetDevice"), 6U);

    chip.unplug();
    EXPECT_THROW(slave.transferChain(Chain({{1}}).first()), usb::exception::OpenFail);
}

TEST_F(SpiStreams, AFailureDrivesEveryLineAgainBeforeTheNextFrame) {
    // Beside its chip select, the KV1 keeps line 4 high and line 9 low.
    usb::FtdiMPSSEPin(&device, 4).drive(true);
    usb::FtdiMPSSEPin(&device, 9).drive(false);
    constexpr std::uint16_t outputs = 0x021B;  // Lines 0, 1, 3, 4 and 9.
    constexpr std::uint16_t levels = 0x0018;   // Lines 3 and 4 high.
    ASSERT_EQ(chip.directions(), outputs);
    ASSERT_EQ(chip.levels(), levels);

    // Recovery resets the chip, which forgets its lines. Unless they are driven again, the chip
    // select would not work and the clocks of the next frame would count as idle.
    chip.readErrors = {7, 7, 7};
    EXPECT_THROW(slave.transferChain(Chain({{1, 2}}).first()), communication_interface::Exception);
    EXPECT_EQ(chip.directions(), outputs);
    EXPECT_EQ(chip.levels(), levels);

    const std::uint64_t idleClocks = chip.idleClocks();
    Chain chain({{3, 4}});
    EXPECT_TRUE(slave.transferChain(chain.first()));
    EXPECT_THAT(chain.replies(), ElementsAre("03 04"));
    EXPECT_EQ(chip.idleClocks(), idleClocks);  // Every clock of the frame reached a selected slave.
}

TEST_F(SpiStreams, ChainsFromTwoThreadsTakeTurns) {
    const auto sendChains = [&](std::uint8_t value, const char* reply) {
        for (int i = 0; i < 10; ++i) {
            // The pause puts clock changes between the two frames of a chain. Each thread checks
            // for its own value, so a reply that went to the other chain would show.
            Chain chain({{value}, {value}}, 0.0001);
            EXPECT_TRUE(slave.transferChain(chain.first()));
            EXPECT_THAT(chain.replies(), ElementsAre(reply, reply));
        }
    };
    // The jthread joins when the test body ends, before the fixture that it uses is destroyed.
    const std::jthread other(sendChains, 1, "01");
    sendChains(2, "02");
}

}  // namespace
