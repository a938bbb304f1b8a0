/*
 * Tests how USB adapters are found, opened and spoken to, with simulated adapters behind the
 * libusb calls. HandleBench plugs in one adapter, and select() or open() connects the handle to a
 * matching one. Register calls then become request packets, which are checked byte by byte in
 * wire().writes, while replies come from the simulated master or are queued through stream(). With
 * stream().silent set the queued replies are the only ones, so a test decides what each read
 * finds. The last test uses the device, pipe and pending-read classes without a handle.
 */
#include <algorithm>

#include "tests/src/handle_bench.h"

namespace legacy {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using testing::ElementsAre;
using enum InterfaceType;

sim::UsbAdapter& plugAnother(HandleBench& bench, sim::AdapterKind kind, const std::string& serialNumber) {
    // A kind that is not a USB adapter makes this cast throw std::bad_cast.
    auto& adapter = dynamic_cast<sim::UsbAdapter&>(bench.world().plug(kind));
    adapter.serialNumber = serialNumber;
    return adapter;
}

Bytes reply(std::uint8_t status, std::uint8_t address, std::uint8_t value) {
    // Four header bytes, then pairs of register and value. The first pair is the status register
    // 0xF0, so the status is byte 5 and the answered register and its value are bytes 6 and 7.
    return {3, 0, 0x20, 0, 0xF0, status, address, value, 0xFF, 0xFF, 0xFF, 0xFF};
}

std::size_t readAttempts(const HandleBench& bench) {
    // Reads and writes go through the same libusb call, so the writes are taken off.
    return std::ranges::count(bench.wire().calls, "libusb_interrupt_transfer") - bench.wire().writes.size();
}

TEST(UsbOpening, TheNameSelectsByTheEndOfTheSerialNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "AB12"}, {"34", "CD34"}, {"4", "CD34"}, {"cD34", "CD34"}, {"a?1*", "AB12"}};
    HandleBench bench{kv2u};
    bench.usb().serialNumber = "";
    plugAnother(bench, sim::AdapterKind::kv3u, "other34");
    plugAnother(bench, sim::AdapterKind::kv2u, "ab12");
    plugAnother(bench, sim::AdapterKind::kv2u, "Cd34");
    // The bench's own adapter has an empty serial number and is passed over even for an empty
    // name. "34" does not find other34, which is a kv3u. Case is ignored, the number is reported
    // in capitals, and in "a?1*" the ? and the * each match one character.
    for (const auto& [name, serialNumber] : cases) {
        EXPECT_EQ(bench.select(name), Result::Ok) << name;
        EXPECT_EQ(bench.infoText(InfoText::device), serialNumber) << name;
    }
    EXPECT_EQ(bench.select("3"), Result::InterfaceNotFound);
}

TEST(UsbOpening, OnlyTheKv3uLosesTrailingBlanksAndIsSetUp) {
    {
        HandleBench bench{kv2u};
        bench.usb().serialNumber = "12  ";
        EXPECT_EQ(bench.select("12"), Result::InterfaceNotFound);
    }
    HandleBench bench{kv3u};
    // The literal is split because a hex escape takes in every hex digit that follows, so 12 would
    // become part of \xFF.
    bench.usb().serialNumber =
        "\xE4\xFF"
        "12  ";
    bench.record();
    EXPECT_EQ(bench.select("\xFF"
                           "12"),
              Result::Ok);
    EXPECT_EQ(bench.infoText(InfoText::device),
              "\xE4\xFF"
              "12");
    EXPECT_EQ(bench.usb().alternateSetting, 1);
    EXPECT_EQ(bench.wire().writes.at(0), (Bytes{0, 0, 0x24, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bench.wire().writes.at(1), (Bytes{2, 0, 0x25, 0x1F, 0xF4, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(UsbOpening, ReadsTheSerialNumberOfADeviceThatRefusesTheLanguage) {
    HandleBench bench{kv2u};
    // -9 is LIBUSB_ERROR_PIPE, the way libusb reports a request that the device refuses.
    bench.world().failCall("libusb_control_transfer", -9);
    bench.open();
    EXPECT_EQ(bench.infoText(InfoText::device), "KV2U0001");
}

TEST(UsbOpening, GoesOnAfterAFailedConfigurationButNotAfterAMissingPipe) {
    HandleBench bench{kv2u};
    bench.usb().highSpeed = false;
    const auto& second = plugAnother(bench, sim::AdapterKind::kv2u, "SECOND");
    bench.world().failCall("libusb_set_interface_alt_setting", -1, 1);
    bench.open();
    EXPECT_EQ(bench.infoText(InfoText::device), "SECOND");
    EXPECT_EQ(second.alternateSetting, 1);

    bench.usb().endpointCount = 1;
    // The second adapter would still work, but the search ends at the first one without its pipe,
    // and nothing may stay open.
    EXPECT_EQ(bench.select(), Result::InterfaceNotFound);
    EXPECT_THAT(bench.world().leftOpen(), testing::IsEmpty());
}

TEST(UsbRegisters, RequestsCarryTheTtlFlag) {
    HandleBench bench{kv2u};
    bench.open();
    bench.handle.SetComParam(ComParam::EnableTTL, 2);
    const RegisterPair pairs[] = {{0xE6, 0x44}, {0xE8, 0x7C}};
    Bytes values(2);
    EXPECT_EQ(bench.handle.WriteUsbRegisterValues(pairs), Result::Ok);
    EXPECT_EQ(bench.handle.ReadUsbRegisterValues(Bytes{0xE8, 0xE6}, values), Result::Ok);
    EXPECT_EQ(bench.handle.SetupUsbAdapter(false, true, true), Result::Ok);
    EXPECT_EQ(values, (Bytes{0x7C, 0x44}));
    // The TTL flag is 0x80 in the fourth byte, so the usual 0x1F becomes 0x9F. A read carries 0 in
    // place of each value.
    EXPECT_THAT(bench.wire().writes,
                ElementsAre(Bytes{4, 0, 0x25, 0x9F, 0xE6, 0x44, 0xE8, 0x7C, 0xFF, 0xFF, 0xFF, 0xFF},
                            Bytes{4, 0, 0x15, 0x9F, 0xE8, 0, 0xE6, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                            Bytes{0, 0, 0x25, 0x97, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(UsbRegisters, LongReadsAreSplitByTheBusSpeed) {
    const struct {
        bool highSpeed;
        std::size_t count;
        std::vector<std::size_t> requests;
    } cases[] = {{false, 60, {28, 28, 4}}, {false, 0, {}}, {true, 127, {127}}, {true, 130, {127, 3}}};
    // At full speed a request takes 28 registers: 4 + 2 * 28 + 4 = 64 bytes, the largest interrupt
    // packet. At high speed 127 is the limit, since the first byte holds twice the count and 254
    // still fits. So 60 registers go as 28, 28 and 4, and none at all need no request.
    for (const auto& each : cases) {
        HandleBench bench{kv3u};
        bench.usb().highSpeed = each.highSpeed;
        EXPECT_EQ(bench.select(), each.highSpeed ? Result::Ok : Result::UsbHighSpeedWarning);
        EXPECT_EQ(bench.usb().alternateSetting, each.highSpeed ? 1 : 0);

        Bytes addresses(each.count);
        Bytes expected(each.count);
        for (std::size_t i = 0; i < each.count; ++i) {
            // An address returns after 31 registers with the same value, so later writes do not
            // disturb earlier ones. No value is 0, so a gap in the result shows.
            addresses[i] = static_cast<std::uint8_t>(0xC0 + i % 31);
            expected[i] = static_cast<std::uint8_t>(i % 31 + 1);
            bench.master().writeRegister(addresses[i], expected[i]);
        }
        bench.record();
        Bytes values(each.count);
        EXPECT_EQ(bench.handle.ReadUsbRegisterValues(addresses, values), Result::Ok);
        EXPECT_EQ(values, expected);

        std::vector<std::size_t> requests;
        for (const auto& request : bench.wire().writes) requests.push_back(request[0] / 2);
        EXPECT_EQ(requests, each.requests);
    }
}

TEST(UsbRegisters, ASplitAtTheStatusRegisterLosesNoValue) {
    HandleBench bench{kv2u};
    bench.usb().highSpeed = false;
    ASSERT_EQ(bench.select(), Result::UsbHighSpeedWarning);
    Bytes addresses(30, 0xEB);
    Bytes expected(30, 0x52);
    // Index 28 is the first register of the second request. Replies open with the status anyway,
    // so this value can come from there, and the one after it must not shift.
    addresses[28] = 0xF0;
    expected[28] = bench.master().status();
    Bytes values(30);
    EXPECT_EQ(bench.handle.ReadUsbRegisterValues(addresses, values), Result::Ok);
    EXPECT_EQ(values, expected);
}

TEST(UsbRegisters, OneRequestNeverTakesMoreThan127Registers) {
    HandleBench bench{kv2u};
    bench.open();
    Bytes values(128);
    std::uint8_t status = 0;
    EXPECT_EQ(bench.handle.ReadUsbRegisters(Bytes(128), values, status), Result::InvalidNumberOfBytes);
    EXPECT_EQ(bench.handle.WriteUsbRegisterValues(std::vector<RegisterPair>(128)),
              Result::InvalidNumberOfBytes);
    EXPECT_TRUE(bench.wire().writes.empty());
}

TEST(UsbRegisters, ForeignRepliesArePassedOverButNotForEver) {
    HandleBench bench{kv2u};
    bench.open();
    std::uint32_t value = 0;
    bench.stream().send(reply(1, 0xE8, 0x11));
    bench.stream().send({1, 2, 3});
    EXPECT_EQ(bench.handle.ReadMasterRegister(0xEB, value), Result::Ok);
    EXPECT_EQ(value, 0x52U);

    bench.stream().silent = true;
    // Replies without end that answer nothing must not hold the call for ever.
    bench.stream().endless = {0x11};
    EXPECT_EQ(bench.handle.ReadMasterRegister(0xEB, value), Result::MasterCommFailed);
}

TEST(UsbRegisters, ShortAndMissingRepliesFail) {
    const struct {
        bool write;
        std::uint8_t address;
        Bytes reply;
        Result result;
    } cases[] = {
        {false, 0xE8, {0, 0, 0, 0, 0, 1, 0xE8, 7, 0, 0}, Result::Ok},
        {false, 0xE8, {0, 0, 0, 0, 0, 1, 0xE8, 7, 0}, Result::MasterCommFailed},
        {false, 0xE8, {}, Result::MasterCommFailed},
        {false, 0xF0, {0, 0, 0, 0, 0, 7}, Result::Ok},
        {false, 0xF0, {0, 0, 0, 0, 0}, Result::MasterCommFailed},
        {false, 0xF0, {}, Result::Timeout},
        {true, 0xE8, {0, 0, 0, 0, 0, 1, 0xE8, 7}, Result::Ok},
        {true, 0xE8, {0, 0, 0, 0, 0, 1, 0xE8}, Result::MasterCommFailed},
    };
    HandleBench bench{kv2u};
    bench.open();
    // A register read needs ten bytes although its value is byte 7, and a write needs eight. For
    // 0xF0 six are enough, because the value is the status in byte 5. No reply at all means
    // Timeout there, but MasterCommFailed for 0xE8.
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        bench.stream().scriptReply(each.reply);
        std::uint32_t value = 99;
        if (each.write) {
            EXPECT_EQ(bench.handle.WriteMasterRegister(each.address, 7), each.result);
        } else {
            EXPECT_EQ(bench.handle.ReadMasterRegister(each.address, value), each.result);
            // A failed read sets the caller's value to 0 and does not leave the 99.
            EXPECT_EQ(value, failed(each.result) ? 0U : 7U);
        }
    }
}

TEST(UsbRegisters, InstructionsThatRunFramesAreAnsweredTwice) {
    const struct {
        std::uint8_t instruction;
        Bytes second;
        Result result;
        std::uint8_t status;
        std::size_t reads;
    } cases[] = {
        {0x80, {}, Result::Ok, 0xF0, 1},
        {0x04, reply(0xF9, 0xF4, 0), Result::Ok, 0xF9, 2},
        {0x04, {0, 0, 0, 0, 0, 0xF9, 0xF4}, Result::MasterCommFailed, 0xF0, 2},
        {0x01, {}, Result::Timeout, 0xF0, 2},
        {0x10, {}, Result::Ok, 0xF0, 2},
        {0x00, {}, Result::Ok, 0xF0, 2},
    };
    HandleBench bench{kv2u};
    bench.open();
    bench.stream().silent = true;
    // The first reply confirms the write itself. After 0x80 it is the only one read; the others
    // try a second read, whose status replaces the first, 0xF9 for 0xF0, if the reply is long
    // enough. When none comes, 0x01 times out while 0x10 and 0x00 succeed.
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        bench.record();
        bench.stream().send(reply(0xF0, 0xF4, each.instruction));
        if (!each.second.empty()) bench.stream().send(each.second);

        const RegisterPair pair{0xF4, each.instruction};
        std::uint8_t reported = 0;
        std::uint8_t status = 0;
        EXPECT_EQ(bench.handle.WriteUsbRegisters({&pair, 1}, {&reported, 1}, status), each.result);
        EXPECT_EQ(status, each.status);
        EXPECT_EQ(readAttempts(bench), each.reads);
    }
}

TEST(UsbRegisters, TheWaitForAConfirmationIsLimited) {
    const struct {
        bool noWait;
        std::vector<std::uint8_t> statuses;  ///< Of the replies that come.
        std::size_t reads;
    } cases[] = {{true, {1, 1}, 1},  {true, {0, 1}, 2},           {false, {1}, 2},
                 {false, {1, 0}, 8}, {false, {1, 0, 0, 1, 1}, 4}, {false, Bytes(20, 0), 8}};
    HandleBench bench{kv2u};
    bench.open();
    bench.stream().silent = true;
    // With noWait the first status of 1 ends the wait. Otherwise reading goes on, and a 0 makes it
    // look for the next 1: 1, 0, 0, 1 takes four reads. Eight reads are the limit, and reaching it
    // is still Ok.
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        bench.record();
        // The case before may have left replies unread, as the first does with its second 1.
        bench.stream().discardWaiting();
        for (const auto status : each.statuses) bench.stream().send(reply(status, 0xF4, 0));
        EXPECT_EQ(bench.handle.WriteUsbInstruction(each.noWait, true), Result::Ok);
        EXPECT_EQ(readAttempts(bench), each.reads);
    }
}

TEST(UsbKit, SubmittedReadsArriveInOrderAndAreCancelledWhenDropped) {
    const support::Bench bench{sim::AdapterKind::kv3u};
    UsbDevice device;
    UsbPipe pipe;
    ASSERT_EQ(device.open(0, UsbDeviceList{kv3uGuid}), UsbStatus::ok);
    EXPECT_NE(pipe.bind(device, 0x81), UsbStatus::ok);
    ASSERT_EQ(device.setConfiguration({.alternateSetting = 1, .maxTransferSize = 8}), UsbStatus::ok);
    ASSERT_EQ(pipe.bind(device, 0x81), UsbStatus::ok);

    std::vector<Bytes> buffers(4, Bytes(3));
    // Declared after the buffers, the pipe and the device, so it is destroyed before them and no
    // pending read outlives the memory it fills.
    std::array<UsbPendingRead, 4> reads;
    Bytes tooLarge(9);
    // Nine bytes exceed the maxTransferSize of 8. The refusal leaves reads[0] free for the loop
    // below.
    EXPECT_EQ(pipe.submitRead(tooLarge, reads[0]), UsbStatus::failed);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        ASSERT_EQ(pipe.submitRead(buffers[i], reads[i]), UsbStatus::ok);
    }
    bench.stream().send({1, 2, 3});
    bench.stream().send({4});

    std::size_t size = 0;
    EXPECT_EQ(reads[0].wait(size, 1000ms), UsbStatus::ok);
    EXPECT_EQ(reads[1].wait(size, 1000ms), UsbStatus::ok);
    EXPECT_EQ(size, 1U);
    EXPECT_EQ(reads[2].wait(size, 5ms), UsbStatus::timeout);
    EXPECT_THAT(buffers, ElementsAre(Bytes{1, 2, 3}, Bytes{4, 0, 0}, Bytes(3), Bytes(3)));
    // Two reads are complete and the third ended with its timeout, so only the fourth is still
    // pending.
    EXPECT_EQ(bench.world().openCount(sim::Resource::usbPendingTransfer), 1U);
}

}  // namespace
}  // namespace legacy
