/*
 * Runs the FTDI layer against a simulated adapter: the driver wrappers, opening, the packing of
 * queued commands into writes, the collection of replies, and the pins. In the fixture's tests the
 * chip echoes what it clocks out, so a queued echo fixes both the size of a write and the number
 * of reply bytes. The bench keeps the driver calls, writes and reads until record() starts afresh,
 * so what a check sees depends on where the last record() stands.
 */
#include <array>
#include <stdexcept>

#include "platform/drivers.h"
#include "tests/transport/ftdi/rig.h"

namespace {

using communication_interface::Exception;
using support::Bench;
using support::hexText;
using testing::ElementsAre;
using testing::IsEmpty;
using usb::FtdiMPSSE;
using usb::FtdiMPSSEPin;
using usb::exception::CommunicationFailed;
using usb::exception::OpenFail;

TEST(Ftdi, EveryWrapperReachesItsOwnFunctionAndReturnsItsStatus) {
    Bench bench{sim::AdapterKind::kv1u};
    Ftdi ftdi;
    std::uint32_t word = 0;
    std::uint8_t byte = 0;
    const std::pair<const char*, std::function<Ftdi::Status()>> wrappers[] = {
        {"FT_OpenEx", [&] { return ftdi.FT_OpenEx("KV1U A"); }},
        {"FT_SetTimeouts", [&] { return ftdi.FT_SetTimeouts(1, 2); }},
        {"FT_Read", [&] { return ftdi.FT_Read(&byte, 1, &word); }},
        {"FT_Write", [&] { return ftdi.FT_Write(&byte, 1, &word); }},
        {"FT_Purge", [&] { return ftdi.FT_Purge(3); }},
        {"FT_GetQueueStatus", [&] { return ftdi.FT_GetQueueStatus(&word); }},
        {"FT_SetLatencyTimer", [&] { return ftdi.FT_SetLatencyTimer(2); }},
        {"FT_SetBitMode", [&] { return ftdi.FT_SetBitMode(0, 0); }},
        {"FT_GetBitMode", [&] { return ftdi.FT_GetBitMode(&byte); }},
        {"FT_GetDeviceInfo", [&] { return ftdi.FT_GetDeviceInfo(&word, &word, nullptr, nullptr, nullptr); }},
        {"FT_GetDriverVersion", [&] { return ftdi.FT_GetDriverVersion(&word); }},
        {"FT_ResetDevice", [&] { return ftdi.FT_ResetDevice(); }},
        {"FT_SetUSBParameters", [&] { return ftdi.FT_SetUSBParameters(64, 64); }},
        {"FT_SetBaudRate", [&] { return ftdi.FT_SetBaudRate(9600); }},
        {"FT_SetDataCharacteristics", [&] { return ftdi.FT_SetDataCharacteristics(8, 0, 0); }},
        {"FT_SetFlowControl", [&] { return ftdi.FT_SetFlowControl(0, 0, 0); }},
        {"FT_SetChars", [&] { return ftdi.FT_SetChars(0, 0, 0, 0); }},
        {"FT_GetModemStatus", [&] { return ftdi.FT_GetModemStatus(&word); }},
        {"FT_SetRts", [&] { return ftdi.FT_SetRts(); }},
        {"FT_ClrRts", [&] { return ftdi.FT_ClrRts(); }},
        {"FT_GetStatus", [&] { return ftdi.FT_GetStatus(&word, &word, &word); }},
        {"FT_GetLibraryVersion", [&] { return ftdi.FT_GetLibraryVersion(&word); }},
    };
    // The injected status 17 lasts for one call, so the first call shows that the wrapper reaches
    // the function of that name and the second that it passes on success as well. FT_OpenEx stands
    // first because its second call opens the adapter for the others.
    for (const auto& [name, call] : wrappers) {
        SCOPED_TRACE(name);
        bench.world().failCall(name, 17, 1);
        EXPECT_EQ(call(), 17U);
        EXPECT_EQ(call(), 0U);
    }

    // A failed close still gives up the handle: the second FT_Close returns 0 without reaching the
    // driver, which has counted one call. It comes last because it ends the connection.
    bench.world().failCall("FT_Close", 17);
    EXPECT_EQ(ftdi.FT_Close(), 17U);
    EXPECT_EQ(ftdi.FT_Close(), 0U);
    EXPECT_EQ(bench.world().driverCalls("FT_Close"), 1U);
}

// Construction succeeds although the function cannot be found; the error appears when the wrapper
// is called. The second round shows that a failed lookup fails again in the same way.
TEST(Ftdi, AMissingFunctionFailsAtEachCallAndNotBefore) {
    Ftdi anotherLibrary({"no-such-library", platform::portDriverFileName()});
    for (int call = 0; call < 2; ++call) {
        EXPECT_THAT([&] { anotherLibrary.FT_Close(); },
                    failsWith<std::runtime_error>(" dynamicLibSym error: FT_Close"));
    }
}

TEST(MpsseOpen, RetriesOnceAndSwitchesToMpsseMode) {
    Bench bench{sim::AdapterKind::kv1u};
    bench.world().failCall("FT_OpenEx", 3, 1);
    bench.record();
    const FtdiMPSSE device;

    // The first FT_OpenEx fails with 3 and the second succeeds. The read at the end stands between
    // two FT_SetTimeouts, so the 100 ms checked below is what the last of them leaves in force.
    EXPECT_THAT(bench.wire().calls,
                ElementsAre("FT_OpenEx", "FT_OpenEx", "FT_GetDeviceInfo", "FT_Purge", "FT_Purge",
                            "FT_SetLatencyTimer", "FT_SetBitMode", "FT_SetBitMode", "FT_Write",
                            "FT_SetTimeouts", "FT_Read", "FT_SetTimeouts"));
    EXPECT_THAT(bench.wire().writes, ElementsAre(Bytes{0x87}));
    EXPECT_TRUE(bench.ftdi().mpsseOn());
    EXPECT_EQ(bench.ftdi().latencyMs, 16);
    EXPECT_EQ(bench.ftdi().readTimeoutMs, 100U);
}

TEST(MpsseOpen, AFailureLeavesNoDeviceOpen) {
    Bench bench;
    EXPECT_THAT([] { FtdiMPSSE{}; }, failsWith<OpenFail>("KV1U connection fail"));
    EXPECT_EQ(bench.world().driverCalls("FT_OpenEx"), 2U);

    bench.world().plug(sim::AdapterKind::kv1u);
    // The status is printed as an unsigned 32-bit number, so -1 appears as 4294967295.
    bench.world().failCall("FT_GetDeviceInfo", -1);
    EXPECT_THAT([] { FtdiMPSSE{}; }, failsWith<Exception>("Ftdi error: 4294967295"));
}

struct Mpsse : MpsseRig {
    /// Queues a command that is answered with `count` bytes of `value`.
    void queueEcho(std::uint32_t count, bool sendNow, std::uint8_t value = 0) {
        // The length field holds the count less one, so a command is count + 3 bytes long: two
        // bytes of 0x11 become "35 01 00 11 11".
        const Bytes command = usb::mpsse::clockBytesCommand(0x35, count, Bytes(count, value));
        device.queueCommandBytes(command.data(), static_cast<std::uint32_t>(command.size()), count, sendNow);
    }

    /// The length of each write, and what was read in between.
    Texts traffic() const {
        // The call list gives the order, while sizes come from the separate lists of writes and
        // reads; each iterator advances once per matching call, which keeps the three in step.
        Texts steps;
        auto write = bench.wire().writes.begin();
        auto read = bench.wire().reads.begin();
        for (const std::string& call : bench.wire().calls) {
            if (call == "FT_Write") steps.push_back("w" + std::to_string(write++->size()));
            if (call == "FT_Read") steps.push_back("r" + std::to_string(read++->size()));
        }
        // Starts a new record, so the next call reports only later traffic. Anything else wanted
        // from the current record has to be read before traffic().
        bench.record();
        return steps;
    }
};

TEST_F(Mpsse, GivesVersionsAndSerialNumber) {
    // Only the low half of the top byte counts, so 0x1A gives A and 0x13 gives 3. The driver
    // version is printed as padded hexadecimal, the library version as plain decimal: 0x14 becomes
    // 20.
    bench.world().ftdiDriverVersion = 0x1A0B0C;
    bench.world().ftdiLibraryVersion = 0x130214;
    EXPECT_EQ(device.driverVersion(), "0A.0B.0C");
    EXPECT_EQ(FtdiMPSSE::libraryVersion(), "3.2.20");
    EXPECT_EQ(device.serialNumber(), chip.serialNumber);

    bench.world().failCall("FT_GetDriverVersion", 4);
    EXPECT_EQ(device.driverVersion(), "-");
}

TEST_F(Mpsse, FlushPacksCommandsAndCollectsByTheLastOneOfAWrite) {
    device.flush();
    EXPECT_THAT(traffic(), IsEmpty());

    queueEcho(2, true, 0x11);
    device.flush();
    EXPECT_EQ(hexText(bench.wire().writes.at(0)), "35 01 00 11 11 87");
    EXPECT_THAT(traffic(), ElementsAre("w6", "r2"));

    // The echo takes 63 bytes and 0x87 makes 64, which does not yet close the write; the first
    // 3-byte command brings it to 67 and the second goes alone. As the last command of neither
    // write asks for its reply, flush() reads nothing. takeResponses() then returns these 60 bytes
    // behind the 2 still held from before.
    queueEcho(60, true);  // With its 0x87 exactly 64 bytes, so one more command joins it.
    for (int i = 0; i < 2; ++i) device.queueCommand({0x80, 0, 0}, 0);
    device.flush();
    EXPECT_THAT(traffic(), ElementsAre("w67", "w3"));
    EXPECT_EQ(device.takeResponses().size(), 62U);
}

TEST_F(Mpsse, FlushCollectsDeferredRepliesWhenTheChipIsFull) {
    // 383 outstanding reply bytes stay in the chip across flushes. One more makes 384 and triggers
    // the read; the count then starts again, so the following single byte is left waiting.
    queueEcho(383, false);
    device.flush();
    EXPECT_THAT(traffic(), ElementsAre("w386"));

    for (const Texts& expected : {Texts{"w4", "r384"}, Texts{"w4"}}) {
        queueEcho(1, false);
        device.flush();
        EXPECT_EQ(traffic(), expected);
    }
}

TEST_F(Mpsse, FlushInChunksCutsAt128BytesAndReadsBeyond384) {
    // Echoes of 61 and 61 bytes make 64 + 64 = 128 and share a write, closed by one 0x87; 61 and
    // 62 make 129 and are cut. A reply count of 384 is still within the limit, while 400 crosses
    // it and adds another 0x87: 403 + 2 = 405.
    const std::pair<std::vector<std::uint32_t>, Texts> cases[] = {
        {{400}, {"w405", "r400"}},
        {{384}, {"w388", "r384"}},
        {{61, 61}, {"w129", "r122"}},
        {{61, 62}, {"w64", "w66", "r123"}},
        // The count restarts with the command that crossed the limit: 200 + 190 crosses it again.
        {{200, 200, 190, 10}, {"w203", "w204", "r400", "w194", "r190", "w14", "r10"}},
    };
    for (const auto& [replyLengths, expected] : cases) {
        for (const std::uint32_t length : replyLengths) queueEcho(length, true);
        device.flushInChunks();
        EXPECT_EQ(traffic(), expected);
    }
}

TEST_F(Mpsse, RepliesComeInOrderAndTheSurplusIsKept) {
    chip.send({1, 2, 3});
    EXPECT_THAT(device.readResponse(2), ElementsAre(1, 2));
    chip.send({4, 5, 6, 7});
    // The first read took all three bytes and kept the 3. The second takes all four new ones, so 5
    // and 6 come from memory without a further read, and 7 is left over.
    EXPECT_THAT(device.readResponse(2), ElementsAre(3, 4));
    EXPECT_THAT(device.readResponse(2), ElementsAre(5, 6));
    EXPECT_EQ(bench.wire().reads.size(), 2U);

    chip.send({8});
    // Has to drop both the 7 kept in the device and the 8 still in the chip, or one of them would
    // be returned in place of the 9.
    device.purgeReceiveBuffer();
    chip.send({9});
    EXPECT_THAT(device.readResponse(1), ElementsAre(9));
}

TEST_F(Mpsse, ASilentChipTimesOutAfter500Polls) {
    EXPECT_THAT([&] { device.readResponse(1); }, failsWith<Exception>("Ftdi wait for response data timeout"));
    EXPECT_EQ(bench.world().driverCalls("FT_GetQueueStatus"), 500U);
}

TEST_F(Mpsse, AFailedExchangeLeavesNothingThatPassesForTheNextReply) {
    // Each echo is 73 bytes, too long to share a write with the other, so an exchange makes two
    // writes and expects 140 bytes back.
    const auto exchange = [&](std::uint8_t value) {
        for (int i = 0; i < 2; ++i) queueEcho(70, false, value);
        device.flush();
        return device.readResponse(140);
    };
    // The failing exchange carries 0xEE and the next one 0x42, so a leftover byte of the first
    // would show in the second. The good exchange runs before reset(), which proves that the
    // failure itself cleans up.
    const auto expectFailure = [&](const auto& matcher) {
        EXPECT_THAT([&] { exchange(0xEE); }, matcher);
        chip.readLimit = chip.writeLimit = sim::unlimited;
        EXPECT_EQ(exchange(0x42), Bytes(140, 0x42));
        device.reset();
    };

    // The failures strike at different points: the second write, a write one byte short of its 73,
    // a read one byte short of 140, a read error and a failed queue query. The read error prints
    // -2 with its sign, the query as an unsigned number.
    chip.writeErrors = {0, 5};
    expectFailure(failsWith<CommunicationFailed>(""));
    chip.writeLimit = 72;
    expectFailure(failsWith<CommunicationFailed>(""));
    chip.readLimit = 139;
    expectFailure(failsWith<CommunicationFailed>("Ftdi read fail"));
    chip.readErrors = {-2};
    expectFailure(failsWith<Exception>("Ftdi error: -2"));
    bench.world().failCall("FT_GetQueueStatus", -2, 1);
    expectFailure(failsWith<Exception>("Ftdi error: 4294967294"));
}

TEST_F(Mpsse, AFailedCollectionDoesNotSendTheQueueAgain) {
    queueEcho(1, true);
    // The write has gone out by the time the read fails, so the queue must already be empty;
    // otherwise the second flush would send the command twice.
    chip.readErrors = {4};
    EXPECT_THROW(device.flush(), Exception);
    bench.record();
    device.flush();
    EXPECT_THAT(writes(), IsEmpty());
}

TEST_F(Mpsse, ResetForgetsQueueAndLines) {
    FtdiMPSSEPin pin(&device, 5);
    pin.drive(true);
    // Leaves a pin command in the queue. The single "87" seen after reset() and flush() shows that
    // it was dropped, and the pin's remembered direction goes with it.
    pin.setQueued(true);
    bench.record();
    device.reset();
    device.flush();
    EXPECT_THAT(writes(), ElementsAre("87"));
    EXPECT_FALSE(pin.isOutput());
    EXPECT_TRUE(chip.mpsseOn());

    chip.unplug();
    EXPECT_THAT([&] { device.reset(); }, failsWith<OpenFail>("Device reset failed"));
}

TEST(MpsseClock, FindsThePeriodsNearestToATime) {
    using Pause = FtdiMPSSE::ClockedPause;
    // A pause is a number of periods and the ticks of 6 MHz in each. 0.02 s is 120000 ticks, more
    // than the 65535 that one period can hold, so it becomes 2 periods of 60000. 10 s is beyond
    // reach and gets 8 of the longest.
    EXPECT_EQ(FtdiMPSSE::bestClockDivisor(0), (Pause{0, 0}));
    EXPECT_EQ(FtdiMPSSE::bestClockDivisor(0.001), (Pause{1, 6000}));
    EXPECT_EQ(FtdiMPSSE::bestClockDivisor(0.02), (Pause{2, 60000}));
    EXPECT_EQ(FtdiMPSSE::bestClockDivisor(10), (Pause{8, 65535}));
    EXPECT_EQ(FtdiMPSSE::ticksPerPeriod(6e6), 1);
    EXPECT_EQ(FtdiMPSSE::ticksPerPeriod(4e6), 2);
    EXPECT_EQ(FtdiMPSSE::ticksPerPeriod(0), 65535);
}

TEST_F(Mpsse, PinsShareTheDevicesBytesAndImmediateWritesOvertakeTheQueue) {
    FtdiMPSSEPin(&device, 5).drive(true);
    FtdiMPSSEPin(&device, 3).setQueued(true);
    FtdiMPSSEPin(&device, 9).drive(true);
    FtdiMPSSEPin(&device, 12).set(true);
    device.flush();
    EXPECT_THAT(writes(), ElementsAre("80 20 20 87", "82 02 02 87", "82 12 02 87", "80 28 20"));

    for (const int line : {13, -1}) {
        EXPECT_THAT([&] { FtdiMPSSEPin(&device, line); }, failsWith<std::invalid_argument>("Invalid pinNr"));
    }
}

TEST_F(Mpsse, OneReadRefreshesAllLines) {
    chip.inputLevels = 0x0401;
    EXPECT_TRUE(FtdiMPSSEPin(&device, 0).read());
    chip.inputLevels = 0;
    EXPECT_TRUE(FtdiMPSSEPin(&device, 10).get());
    EXPECT_FALSE(FtdiMPSSEPin(&device, 2).lastReadLevel());
    EXPECT_THAT(writes(), ElementsAre("81 83 87"));

    bench.world().failCall("FT_GetQueueStatus", 4, 1);
    EXPECT_THAT([&] { FtdiMPSSEPin(&device, 0).read(); }, failsWith<CommunicationFailed>(""));
    // The failed read sampled a 0, so getting a 1 now shows that its late reply was not taken for
    // the new one.
    chip.inputLevels = 1;
    EXPECT_TRUE(FtdiMPSSEPin(&device, 0).read());
}

TEST_F(Mpsse, ASetCommandIsCutToItsBufferAndChangesOnlyTheCallersBytes) {
    std::array<std::uint8_t, 3> buffer{0, 0, 0xEE};
    std::uint8_t low = 0, high = 0x01;
    EXPECT_EQ(FtdiMPSSEPin(&device, 9).appendSetCommand(buffer.data(), 2, true, low, high, 0, 0x03), 2U);
    EXPECT_EQ(hexText(buffer), "82 03 EE");
    EXPECT_EQ(high, 0x03);
    EXPECT_EQ(device.highGpio().value, 0);
}

}  // namespace
