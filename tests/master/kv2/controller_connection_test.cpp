/*
 * Checks how a controller finds, opens, loses and regains its USB adapter, with faults injected
 * into the simulated libusb calls. A request whose write times out is sent again over one new
 * connection, and if that fails too, the first time-out is what the caller sees. The recorded
 * writes and the counts of driver calls show how far an attempt got. Within a test the faults and
 * the number of opened connections add up, so its steps cannot be reordered freely.
 */
#include <functional>

#include "tests/master/kv2/rig.h"

namespace kv2_test {
namespace {

using namespace usb::exception;

// A header of eight bytes with nothing behind it; byte 0 holds the length of what follows, here 0.
const Bytes reconnectWord{0, 0, 0x15, 0x39, 0xFF, 0xFF, 0xFF, 0xFF};

TEST(Kv2Connection, OpensInSilenceAndSignsOffWithTheHeaderFlagsCleared) {
    Bench bench{sim::AdapterKind::kv2u};
    bench.usb().serialNumber = "AB12  ";
    bench.record();
    {
        // The inner scope destroys the controller, whose destructor sends the two closing words.
        // Until then nothing may be written.
        const auto controller = openKv2u();
        EXPECT_EQ(controller.serialNumber(), "AB12");
        EXPECT_EQ(bench.usb().alternateSetting, 1);
        EXPECT_THAT(bench.wire().writes, IsEmpty());
    }
    EXPECT_THAT(bench.wire().writes, ElementsAre(Bytes{0, 0, 0x14, 0x19, 0xFF, 0xFF, 0xFF, 0xFF},
                                                 Bytes{0, 0, 0x14, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Kv2uUsbController::libUsbVersion(), "libusb1.0.21");
}

TEST(Kv2Connection, ChoosesTheAdapterByIdsAndTheEndOfItsSerialNumber) {
    Bench bench{sim::AdapterKind::kv3u};
    const auto plug = [&](const char* serial) {
        dynamic_cast<sim::UsbAdapter&>(bench.world().plug(sim::AdapterKind::kv2u)).serialNumber = serial;
    };
    EXPECT_THAT([] { openKv2u(); }, failsWith<DeviceNotFound>("Device not found!"));
    plug("12XY");
    plug("AB12 ");
    // Without a serial number the first match is taken. "12" picks AB12, whose trailing blank is
    // ignored, and not 12XY, which only begins with it; for the same reason "AB" finds nothing.
    EXPECT_EQ(openKv2u().serialNumber(), "12XY");
    EXPECT_EQ(openKv2u("12").serialNumber(), "AB12");
    EXPECT_THAT([] { openKv2u("AB"); }, failsWith<DeviceNotFound>("Device with serial: \"AB\" not found!"));
    plug("");
    EXPECT_EQ(openKv2u("AB").serialNumber(), "");
}

TEST(Kv2Connection, TakesAKv3uWithAnyLabelsOverItsBulkEndpoints) {
    Bench bench{sim::AdapterKind::kv3u};
    bench.usb().manufacturer = bench.usb().product = "other";
    Kv2uUsbController controller(platform::usbVendorId, Kv2uUsbController::kv3uProductId, "");
    EXPECT_EQ(controller.readRegisters({0xEA}).at(0xEA), bench.master().revision);
    // One transfer for the request and one for the reply, so opening the adapter makes none.
    EXPECT_EQ(bench.world().driverCalls("libusb_bulk_transfer"), 2U);
}

TEST(Kv2Connection, RefusesAnUnusableAdapterAndLeavesNothingOpen) {
    using Fault = std::function<void(Bench&)>;
    const auto failing = [](const char* function, std::size_t skip = 0) -> Fault {
        // The captures are copies because the fault runs after the outer lambda has returned. The
        // skip lets that many calls succeed first, to reach a later call of the same function:
        // with one string read skipped, the manufacturer passes and the product label fails.
        return [=](Bench& bench) { bench.world().failCall(function, ioError, 1, skip); };
    };
    const std::pair<Fault, const char*> cases[] = {
        {failing("libusb_get_device_descriptor", 1),
         "libusb get device descriptor failed, error: input/output error"},
        {failing("libusb_get_config_descriptor"),
         "libusb get config descriptor failed, error: input/output error"},
        {failing("libusb_claim_interface"), "libusb claim interface failed, error: input/output error"},
        {failing("libusb_set_interface_alt_setting"),
         "libusb change to alternate setting 1 failed, error: input/output error"},
        {[](Bench& bench) { bench.usb().interfaceCount = 2; }, "Unexpected device interface count"},
        {[](Bench& bench) { bench.usb().alternateSettingCount = 1; },
         "Unexpected number of alternative settings of the device interface"},
        {[](Bench& bench) { bench.usb().endpointCount = 1; },
         "Unexpected number of interface endpoints in device"},
        {[](Bench& bench) { bench.usb().manufacturer += " "; },
         R"(Unexpected manufacturer label "Dalvent " ("Dalvent" expected))"},
        {failing("libusb_get_string_descriptor_ascii", 1),
         R"(Unexpected product label "" ("Quillon" expected))"},
    };
    for (const auto& [fault, text] : cases) {
        SCOPED_TRACE(text);
        Bench bench{sim::AdapterKind::kv2u};
        fault(bench);
        EXPECT_THAT([] { openKv2u(); }, failsWith<CommunicationFailed>(text));
    }

    Bench bench{sim::AdapterKind::kv2u};
    // A denied claim has its own exception type, unlike the I/O error at the same call in the
    // table above.
    bench.world().failCall("libusb_claim_interface", accessDenied);
    EXPECT_THAT(
        [] { openKv2u(); },
        failsWith<NoDeviceAccess>(
            "Can't open device (claim device interface), the device is probably used by another process."));
    bench.world().libUsbVersion = {2, 0, 0};
    EXPECT_THAT([] { openKv2u(); }, failsWith<std::runtime_error>("libusb version not supported"));
}

class Kv2Link : public testing::Test {
protected:
    Kv2Link() { bench.record(); }

    // Declared before the controller and so destroyed after it: the closing words still need an
    // adapter to go to.
    Bench bench{sim::AdapterKind::kv2u};
    Kv2uUsbController controller = openKv2u();
    std::function<void()> read = [this] { controller.readRegisters({0x10}); };
};

TEST_F(Kv2Link, SendsARequestAgainOverANewConnectionAfterATimeOut) {
    bench.master().writeRegister(0x10, 0x5A);
    bench.usb().writeErrors = {timedOut};
    EXPECT_EQ(controller.readRegisters({0x10}).at(0x10), 0x5A);
    // The write that timed out leaves no record, so the reconnect word comes first, followed by
    // the repeated request of ten bytes.
    EXPECT_THAT(bench.wire().writes, ElementsAre(reconnectWord, testing::SizeIs(10)));
    EXPECT_EQ(bench.world().driverCalls("libusb_open"), 2U);
}

TEST_F(Kv2Link, ReconnectsOnlyOnceForARequest) {
    // Results of successive writes: the request, the reconnect word, the request again. The last
    // row ends in an I/O error, yet the time-out that came first is reported.
    for (const std::deque<int>& results :
         {std::deque{timedOut, timedOut}, {timedOut, 0, timedOut}, {timedOut, 0, ioError}}) {
        const auto opened = bench.world().driverCalls("libusb_open");
        bench.usb().writeErrors = results;
        EXPECT_THAT(read, failsWith<Timeout>("libusb bulk transfer (OUT endpoint) timeout"));
        EXPECT_EQ(bench.world().driverCalls("libusb_open"), opened + 1);
    }
}

TEST_F(Kv2Link, AReconnectThatIsAskedForSendsItsWordLikeAnyRequest) {
    bench.usb().writeErrors = {timedOut};
    controller.reconnect();
    // The first word belongs to the new connection that the time-out caused, the second is the
    // repeated request itself.
    EXPECT_THAT(bench.wire().writes, ElementsAre(reconnectWord, reconnectWord));

    bench.usb().writeErrors = {timedOut, timedOut};
    EXPECT_THAT([&] { controller.reconnect(); },
                failsWith<Timeout>("libusb bulk transfer (OUT endpoint) timeout"));
    // One open in the set-up, and two for each call of reconnect(): its own and the one after the
    // time-out.
    EXPECT_EQ(bench.world().driverCalls("libusb_open"), 5U);
}

TEST_F(Kv2Link, KeepsTheDeviceOpenWhenAReconnectCannotClaimIt) {
    // The denial holds for one call, so the second reconnect can claim the interface again.
    bench.world().failCall("libusb_claim_interface", accessDenied, 1);
    EXPECT_THROW(controller.reconnect(), NoDeviceAccess);
    EXPECT_THROW(read(), CommunicationFailed);
    controller.reconnect();
    EXPECT_NO_THROW(read());
}

TEST_F(Kv2Link, NeverUsesTheHandleOfAFailedReconnectAndCanReconnectLater) {
    bench.adapter().unplug();
    // The search is for the serial number of the adapter that was open, so another adapter is not
    // taken in its place.
    EXPECT_THAT([&] { controller.reconnect(); },
                failsWith<DeviceNotFound>("Device with serial: \"KV2U0001\" not found!"));
    EXPECT_THAT(read, failsWith<DeviceDisconnected>("Device disconnected"));
    // The flush reports the loss by its return code, where a request throws.
    EXPECT_EQ(controller.flushAdapterInput(), noDevice);

    bench.adapter().replug();
    controller.reconnect();
    EXPECT_NO_THROW(read());

    bench.world().failCall("libusb_set_interface_alt_setting", ioError);
    EXPECT_THROW(controller.reconnect(), CommunicationFailed);
    EXPECT_THROW(read(), DeviceDisconnected);
}

TEST_F(Kv2Link, TurnsTransferErrorsIntoFailures) {
    bench.usb().writeErrors = {ioError};
    EXPECT_THAT(read, failsWith<CommunicationFailed>(
                          "libusb bulk transfer (OUT endpoint) error: input/output error"));
    bench.usb().readErrors = {ioError};
    EXPECT_THAT(read, failsWith<CommunicationFailed>("libusb transfer error: input/output error"));
    // The request did go out, so its reply may still be waiting. Without the flush the next read
    // could find it instead of running into silence.
    controller.flushAdapterInput();
    bench.usb().silent = true;
    EXPECT_THAT(read, failsWith<Timeout>("libusb transfer timeout"));
    // The request has ten bytes, so one is cut off. The short write is noticed before the silence
    // set above can matter.
    bench.usb().writeLimit = 9;
    EXPECT_THAT(read, failsWith<CommunicationFailed>("Can't write the full data length to device"));
    bench.adapter().unplug();
    EXPECT_THAT(read, failsWith<DeviceDisconnected>("Device disconnected"));
}

TEST_F(Kv2Link, SendsAtMost196Bytes) {
    // Eight bytes of header and 188 behind it make 196.
    Bytes package(196, 0xFF);
    package[0] = 188;
    package[2] = 0x15;
    package[3] = 0x19;
    controller.writeToAdapter(package, 100);
    package.push_back(0xFF);
    // A package of 197 bytes is refused before any transfer, not shortened, so the record holds
    // one write.
    EXPECT_THAT([&] { controller.writeToAdapter(package, 100); },
                failsWith<CommunicationFailed>(
                    "writeToAdapter error: data size bigger then endpoint (OUT) capacity"));
    EXPECT_THAT(bench.wire().writes, ElementsAre(testing::SizeIs(196)));
}

TEST_F(Kv2Link, OnlyTheReconnectWordCarriesTheLineMode) {
    controller.setLineMode(1);
    // A time-out is the expected result of a reset here, not a failure.
    EXPECT_EQ(controller.resetAdapter(), timedOut);
    controller.reconnect();
    // Line mode 1 sets bit 7 of the fourth byte, which turns 0x39 into 0xB9 in the reconnect word.
    // The two reset words before it go out without that bit.
    EXPECT_THAT(bench.wire().writes, ElementsAre(Bytes{0, 0, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF},
                                                 Bytes{0, 0, 0x15, 0x59, 0xFF, 0xFF, 0xFF, 0xFF},
                                                 Bytes{0, 0, 0x15, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(bench.usb().waitingBytes(), 0U);
}

TEST(Kv2Connection, GivesUpOnAnAdapterThatNeverFallsSilent) {
    Bench bench{sim::AdapterKind::kv2u};
    auto controller = openKv2u();
    const auto read = [&] { controller.readRegisters({0x10}); };
    bench.usb().endless = reply(9, {0xF0, 0xFF});
    // The flush has to end by itself although the input never does, and it still returns 0.
    EXPECT_EQ(controller.flushAdapterInput(), 0);
    EXPECT_THAT(read, failsWith<biss::exception::Timeout>(""));

    // Endless overflows: the request passes, every read fails.
    bench.world().failCall("libusb_interrupt_transfer", overflow, sim::unlimited, 1);
    EXPECT_THAT(read, failsWith<biss::exception::Timeout>(""));
    // Set anew, because the request before has used up the one call that is let through.
    bench.world().failCall("libusb_interrupt_transfer", overflow, sim::unlimited, 1);
    EXPECT_NO_THROW(controller.reconnect());
}

TEST(Kv2Connection, MakesNoTransferOnAnEndpointOfAnotherType) {
    Bench bench{sim::AdapterKind::kv2u};
    // Opening accepts such an endpoint; the type is refused at the first transfer.
    bench.usb().inType = bench.usb().outType = sim::UsbAdapter::EndpointType::isochronous;
    auto controller = openKv2u();
    EXPECT_EQ(controller.flushAdapterInput(), ioError);
    EXPECT_THROW(controller.readRegisters({0x10}), CommunicationFailed);
}

}  // namespace
}  // namespace kv2_test
