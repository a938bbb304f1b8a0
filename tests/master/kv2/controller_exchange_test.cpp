/*
 * Drives the KV2U controller against a simulated adapter and checks both directions: the request
 * bytes it sends and the register maps it builds from replies. The fixture opens the controller on
 * the bench; a test then lets the simulated master answer or scripts raw bytes built with `reply`.
 * Requests and plain replies share one shape: four header bytes, address and value pairs, four
 * bytes of 0xFF. The later tests do the same for runs, where many replies with frame numbers come
 * in one transfer.
 */
#include <numeric>

#include "tests/master/kv2/rig.h"

namespace kv2_test {
namespace {

using biss::exception::CommunicationFailed;
using biss::master::controller::kv2u_usb_controller::FrameRunLayout;
using chip::RegisterMap;

class Kv2Exchange : public testing::Test {
protected:
    // The members are built before this body runs, so the log starts after the controller has been
    // opened and holds just the requests of the test.
    Kv2Exchange() { bench.record(); }

    /// What a read of register 0x10 gives when the adapter answers with these bytes.
    RegisterMap readAnsweredBy(const Bytes& bytes) {
        bench.usb().scriptReply(bytes);
        return controller.readRegisters({0x10});
    }

    /// A run of register 0x10, whose replies have ten pairs.
    Kv2uUsbController::FrameRun run(std::uint32_t count) {
        return controller.readPackagesFromAdapter({0x10}, count, 1e-4, 100);
    }

    // Must stay ahead of `controller`: the simulated adapter has to exist when the controller
    // opens it and has to outlive it.
    Bench bench{sim::AdapterKind::kv2u, sim::Channel{13, 0x43}};
    Kv2uUsbController controller = openKv2u();
    // The adapter adds the status register 0xF0 unasked, so a read of 0x10 is answered with two
    // pairs. The package is 3, 0, 0x10, 0, the four pair bytes and the end mark: twelve bytes.
    const Bytes good = reply(1, {0xF0, 0xFB, 0x10, 0x5A});
    const RegisterMap goodImage{{0x10, 0x5A}, {0xF0, 0xFB}};
};

TEST_F(Kv2Exchange, BuildsRequestsAndLeavesTheStatusRegisterOut) {
    controller.writeRegisters({{0x11, 0xBB}, {0x10, 0xAA}});
    const RegisterMap image = controller.readRegisters({0x10, 0x11});
    controller.setLineMode(1);
    // The status comes with each reply anyway, so it is dropped from the request: the third write
    // below has no pairs, yet the image has one entry. The line mode set before shows as 0x99
    // instead of 0x19 in byte 3.
    EXPECT_EQ(controller.readRegisters({0xF0}).size(), 1U);

    EXPECT_THAT(bench.wire().writes,
                ElementsAre(Bytes{4, 0, 0x25, 0x19, 0x10, 0xAA, 0x11, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF},
                            Bytes{4, 0, 0x15, 0x19, 0x10, 0, 0x11, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                            Bytes{0, 0, 0x15, 0x99, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(image, (RegisterMap{{0x10, 0xAA}, {0x11, 0xBB}, {0xF0, bench.master().status()}}));
    EXPECT_THROW(controller.readRegisters({}), std::out_of_range);
}

TEST_F(Kv2Exchange, AWriteThatNamesTheStatusRegisterGetsNoExtraPairForIt) {
    const RegisterMap writes[] = {{{0xF0, 0}}, {{0x10, 0xAA}, {0xF0, 0}}};
    for (const RegisterMap& written : writes) {
        SCOPED_TRACE(written.size());
        // Clears the log for each case, since the check below expects a single read in it.
        bench.record();
        const RegisterMap image = controller.writeRegisters(written);
        EXPECT_EQ(image.size(), written.size());
        EXPECT_EQ(image.at(0xF0), bench.master().status());
        // One pair for each pair of the request, and none more.
        ASSERT_THAT(bench.wire().reads, ElementsAre(testing::SizeIs(8 + 2 * written.size())));
        // Byte 0 of a reply is the number of pair bytes less one: 1 for one pair, 3 for two.
        EXPECT_EQ(bench.wire().reads[0][0], 2 * written.size() - 1);
    }
    EXPECT_EQ(bench.master().readRegister(0x10), 0xAA);
}

TEST_F(Kv2Exchange, SplitsMoreThan24RegistersIntoPackages) {
    Bytes addresses(30);
    std::iota(addresses.begin(), addresses.end(), 0x80);
    RegisterMap image;
    for (const std::uint8_t address : addresses) image.writeRegister(address, address ^ 0x55);
    controller.writeRegisters(image);

    // The status arrives with the reply although it was not among the thirty addresses.
    image.writeRegister(0xF0, bench.master().status());
    EXPECT_EQ(controller.readRegisters(addresses), image);
    using testing::SizeIs;
    // Thirty registers go as 24 and 6, which is 48 and 12 pair bytes, once for the write and once
    // for the read.
    EXPECT_THAT(bench.wire().writes,
                ElementsAre(SizeIs(8 + 48), SizeIs(8 + 12), SizeIs(8 + 48), SizeIs(8 + 12)));
}

TEST_F(Kv2Exchange, JoinsAReplyHoweverItIsSplit) {
    // Pieces run from 1 to 11 bytes of the twelve, so the header, the pairs and the end mark are
    // each cut somewhere. The injected overflow must not end the read either.
    for (std::size_t piece = 1; piece < good.size(); ++piece) {
        bench.usb().readLimit = piece;
        bench.usb().readErrors = {overflow};
        EXPECT_EQ(readAnsweredBy(good), goodImage) << piece;
    }
}

TEST_F(Kv2Exchange, PassesOverWhatIsNotItsReply) {
    // The expected reply has mode 1 and two pairs. These differ in turn by a write's mode, a third
    // pair, a run's mode with a frame number, and an end mark that sits one byte too late. Their
    // 0x10 holds 1 and not 0x5A, so a wrongly accepted one shows in the image.
    const Bytes strangers[] = {
        reply(2, {0xF0, 0, 0x10, 1}),
        reply(1, {0xF0, 0, 0x10, 1, 0x11, 2}),
        reply(9, {0xF0, 0, 0x10, 1}, {0, 0, 0, 1}),
        {3, 0, 0x10, 0, 0xF0, 0, 0x10, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        // The noise takes the package behind it along.
        joined({{1, 2, 3}, reply(1, {0xF0, 0, 0x10, 1})}),
    };
    for (const Bytes& stranger : strangers) {
        SCOPED_TRACE(testing::PrintToString(stranger));
        EXPECT_EQ(readAnsweredBy(joined({stranger, good})), goodImage);
        EXPECT_THAT([&] { readAnsweredBy(stranger); },
                    failsWith<usb::exception::Timeout>("libusb transfer timeout"));
    }
}

TEST_F(Kv2Exchange, WaitsOutNineStaleRepliesButNotTen) {
    // Mode and size fit the request, but the register is 0x20 and not 0x10, so it takes a look at
    // the addresses to turn these down.
    const auto sendStale = [&](int count) {
        while (count-- > 0) bench.usb().send(reply(1, {0xF0, 0, 0x20, 1}));
    };
    sendStale(9);
    EXPECT_EQ(readAnsweredBy(good), goodImage);
    // After nine stale packages the good one is the tenth and still counts. Here it would be the
    // eleventh, and the read gives up before it.
    sendStale(10);
    EXPECT_THAT([&] { readAnsweredBy(good); },
                failsWith<CommunicationFailed>("adapter communication error: Requested package lost."));
}

TEST_F(Kv2Exchange, TakesTheFrameNumberAndTheFirstValueOfARegister) {
    // The frame number is read with its highest byte first. Of two pairs for the same register the
    // earlier one stays.
    const RegisterMap image = readAnsweredBy(reply(1, {0x10, 1, 0x10, 2}, {0x81, 2, 3, 4}));
    EXPECT_EQ(image.headerWord, 0x81020304U);
    EXPECT_EQ(image.at(0x10), 1);
}

TEST_F(Kv2Exchange, LimitsASingleReadToTheBytesAskedFor) {
    bench.usb().send(good);
    // The limited read reports nothing and must lose nothing: the next one still gets all twelve
    // bytes.
    EXPECT_EQ(controller.readFromAdapter(100, 3), 0U);
    EXPECT_EQ(controller.readFromAdapter(100), good.size());
}

TEST(Kv2FrameRunLayout, PadsRepliesToAPowerOfTwo) {
    // Unless 0xF0 is asked for, the status adds one pair. {0x10, 0x11} is filled up with 0 to 6 to
    // nine addresses, hence ten pairs, and 4 header + 4 frame number + 20 pair + 4 end bytes make
    // 32. The filling goes in before the last wanted address and skips those already there.
    const struct {
        Bytes wanted;
        Bytes padded;
    } cases[] = {
        {{0x10, 0x11}, {0, 1, 2, 3, 4, 5, 6, 0x10, 0x11}},
        {{0xF1, 0, 1, 2, 7}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{0xF1, 0, 1, 7}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{0xF1, 0, 3}, {0xF1, 0, 1, 2, 3, 4, 5, 6, 7}},
        {{0xF0}, {0xF0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& [wanted, padded] : cases) {
        const FrameRunLayout layout(wanted);
        EXPECT_EQ(layout.addresses, padded);
        EXPECT_EQ(layout.pairCount, 10U);
        EXPECT_EQ(layout.replySize, 32U);
    }
    // Ten addresses and the status are eleven pairs, or 34 bytes, so the size moves up to 64. The
    // repeated zeros count separately.
    EXPECT_EQ(FrameRunLayout(Bytes(10, 0)).replySize, 64U);
}

TEST_F(Kv2Exchange, FetchesARunInOneTransfer) {
    bench.master().writeRegister(0x10, 0x5A);
    // The one request checked below merely fetches, so the sequence is started directly on the
    // master.
    bench.master().writeInstruction(sequenceOn);
    const auto images = run(20);

    EXPECT_THAT(bench.wire().writes,
                ElementsAre(Bytes{18, 0, 0x97, 0x19, 0, 0, 1, 0,    2, 0,    3,    0,    4,
                                  0,  5, 0,    6,    0, 7, 0, 0x10, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Twenty replies of 32 bytes fill 640 of these 2560 bytes.
    EXPECT_THAT(bench.wire().reads, ElementsAre(testing::SizeIs(2560)));
    ASSERT_EQ(images.size(), 20U);
    for (std::uint32_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].headerWord, images[0].headerWord + i);
        EXPECT_EQ(images[i].at(0x10), 0x5A);
    }
}

TEST_F(Kv2Exchange, ARunSkipsAPartialAndAForeignPackageButNotABrokenOne) {
    const auto frame = [](std::uint8_t number) { return reply(9, Bytes(20, 0x10), {0, 0, 0, number}); };
    // The seven odd bytes and the twelve of `good` shift the frames off any 32-byte grid, so they
    // have to be found by their content.
    const Bytes start = joined({Bytes(1024, 0), {1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}, frame(1), good});
    bench.usb().scriptReply(joined({start, frame(2), Bytes(512, 0)}));
    const auto images = run(2);
    ASSERT_EQ(images.size(), 2U);
    EXPECT_EQ(images[0].headerWord, 1U);
    EXPECT_EQ(images[1].headerWord, 2U);

    Bytes broken = frame(2);
    // Spoils the last byte of the end mark. The package is otherwise that of the run, so it must
    // fail the run instead of being skipped like the foreign one.
    broken.back() = 0;
    bench.usb().scriptReply(joined({start, broken, Bytes(512, 0)}));
    EXPECT_THAT([&] { run(2); },
                failsWith<CommunicationFailed>("adapter communication error: frame end incorrect"));
}

TEST_F(Kv2Exchange, AShortRunFailsAfterTenReads) {
    bench.master().writeInstruction(sequenceOn);
    // All these limits lie below the 2560 bytes that a run of twenty takes in one transfer.
    for (const std::size_t size : {100, 1024, 1026, 1100}) {
        bench.record();
        bench.usb().readLimit = size;
        EXPECT_THAT([&] { run(20); }, failsWith<CommunicationFailed>("adapter communication error")) << size;
        EXPECT_EQ(bench.wire().reads.size(), 10U);
    }
    bench.usb().readLimit = sim::unlimited;
    // Full transfers again, but with five frames for the twenty wanted: this ends as a time-out of
    // the usb layer, not as a communication error.
    bench.usb().runLength = 5;
    EXPECT_THROW(run(20), usb::exception::Timeout);
    // At 32 bytes a reply this count needs about 137 GB, and the failed allocation must reach the
    // caller as it is.
    EXPECT_THROW(run(0xFFFFFFFF), std::bad_alloc);
}

}  // namespace
}  // namespace kv2_test
