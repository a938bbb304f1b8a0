// A sound product never trips the simulator's checks, so these cases show that they can be tripped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <array>

#include "platform/drivers.h"
#include "platform/shared_library.h"
#include "tests/support/bench.h"

namespace sim {
namespace {

using platform::SharedLibrary;
using support::Bench;
using testing::ElementsAre;
using testing::HasSubstr;

// Takes the function's type from libusb.h but its address from the loaded library, so the tests
// need no link to libusb. It expects a variable named library in scope.
#define LIBUSB(name) library.function<decltype(&libusb_##name)>("libusb_" #name)

// Opens the simulated adapter through the libusb calls that a product would make. The bench is
// declared before the library, so it exists when the library is loaded and is destroyed after it.
class UsbStandIn : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library);
        ASSERT_EQ(LIBUSB(init)(&context), 0);
        handle = LIBUSB(open_device_with_vid_pid)(context, platform::usbVendorId, 0x3101);
        ASSERT_EQ(LIBUSB(claim_interface)(handle, 0), 0);
    }

    void TearDown() override {
        LIBUSB(close)(handle);
        LIBUSB(exit)(context);
    }

    int write(Bytes bytes) {
        return LIBUSB(bulk_transfer)(handle, 0x02, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                     100);
    }

    // The length goes in as the size asked for and comes back as the count received, to which the
    // buffer is then cut.
    Bytes read(int length) {
        Bytes bytes(length);
        LIBUSB(bulk_transfer)(handle, 0x81, bytes.data(), length, &length, 100);
        bytes.resize(length);
        return bytes;
    }

    Bench bench{AdapterKind::kv3u, Channel{13, 0x43}};
    SharedLibrary library = SharedLibrary::loadFirst(platform::libUsbFileNames());
    libusb_context* context = nullptr;
    libusb_device_handle* handle = nullptr;
};

TEST_F(UsbStandIn, ReportsWhatIsLeftOpenOrMisused) {
    EXPECT_THAT(bench.world().leftOpen(),
                ElementsAre("1 x libusb context", "1 x libusb device handle", "1 x claimed USB interface"));

    // The first byte announces four bytes, but just two stand between the header and the closing
    // four 0xFF. In the well-formed requests below the two counts agree.
    write({0x04, 0x00, 0x15, 0x19, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});

    std::array<std::uint8_t, 8> buffer{};
    libusb_transfer* transfer = LIBUSB(alloc_transfer)(0);
    // A time-out of 0 means that the transfer does not expire, so it is still pending when it is
    // freed.
    libusb_fill_bulk_transfer(transfer, handle, 0x81, buffer.data(), buffer.size(), nullptr, nullptr, 0);
    ASSERT_EQ(LIBUSB(submit_transfer)(transfer), 0);
    LIBUSB(free_transfer)(transfer);

    // The double close uses a second handle, because TearDown still has to close the first.
    libusb_device_handle* second = nullptr;
    ASSERT_EQ(LIBUSB(open)(LIBUSB(get_device)(handle), &second), 0);
    LIBUSB(close)(second);
    LIBUSB(close)(second);

    EXPECT_THAT(bench.world().takeMisuse(),
                ElementsAre("malformed USB request", "libusb_free_transfer: the transfer is still pending",
                            "libusb_close: the device handle is closed"));
}

TEST_F(UsbStandIn, UnplugsAtTheChosenCallAndLeavesOldHandlesDead) {
    const Bytes readStatus{0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF};
    // The count starts here and leaves out the calls made in SetUp: the first write succeeds and
    // the second finds the device gone.
    bench.world().unplugAtCall(2);
    EXPECT_EQ(write(readStatus), 0);
    EXPECT_EQ(write(readStatus), LIBUSB_ERROR_NO_DEVICE);
    // Plugging the adapter in again does not revive a handle that was opened before.
    bench.adapter().replug();
    EXPECT_EQ(write(readStatus), LIBUSB_ERROR_NO_DEVICE);
}

TEST_F(UsbStandIn, StreamsFramesOnlyBehindTheStaleBlocks) {
    bench.sensor().moveTo(0x1234);
    bench.sensor().stepPerFrame = 1;
    // BiSS C, one channel of 13 bits with its CRC, automatic frames.
    write({0x08, 0x00, 0x25, 0x19, 0xC0, 0x4C, 0xC1, 0x06, 0xED, 0x01, 0xF4, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    read(512);
    // The low byte serves as the base for the frames checked below. The sums there are not cut to
    // a byte, so it must not exceed 224 for 31 more steps to fit; the start at 0x34 leaves room
    // for that.
    const auto first = static_cast<std::uint8_t>(bench.sensor().position());

    // Registers 0 to 8 and the status make packages of 32 bytes.
    Bytes run{18, 0x00, 0x97, 0x19};
    // Nine pairs of an address and a filler byte make up the 18 bytes that the first byte of the
    // request announces.
    for (std::uint8_t address = 0; address < 9; ++address) run.insert(run.end(), {address, 0});
    run.insert(run.end(), 4, 0xFF);
    write(run);

    const Bytes stream = read(2048);
    ASSERT_EQ(stream.size(), 2048U);
    // The first 1024 of the 2048 bytes are stale. Byte 13 of the last stale package is still 0xEE,
    // while in the 32 fresh packages it holds the high byte of the position, 0x12, and byte 11 the
    // low byte.
    EXPECT_EQ(stream[1024 - 32 + 13], 0xEE);
    for (std::size_t frame = 0; frame < 32; ++frame) {
        EXPECT_EQ(stream[1024 + 32 * frame + 11], first + frame);
        EXPECT_EQ(stream[1024 + 32 * frame + 13], 0x12);
    }
}

TEST(D2xxStandIn, ReportsAnUnknownOpcodeAndUseAfterClose) {
    using Open = std::uint32_t(PLATFORM_DRIVER_CALL*)(const char*, std::uint32_t, void**);
    using SetBitMode = std::uint32_t(PLATFORM_DRIVER_CALL*)(void*, std::uint8_t, std::uint8_t);
    using Write = std::uint32_t(PLATFORM_DRIVER_CALL*)(void*, const void*, std::uint32_t, std::uint32_t*);
    using Close = std::uint32_t(PLATFORM_DRIVER_CALL*)(void*);

    // The driver's functions are looked up by name, so nothing checks the signatures above; their
    // arguments and calling convention have to match the library.
    const Bench bench{AdapterKind::kv1u};
    const auto library = SharedLibrary::load(platform::d2xxFileName());
    ASSERT_TRUE(library);
    void* handle = nullptr;
    ASSERT_EQ(library.function<Open>("FT_OpenEx")("KV1U A", 2, &handle), 0U);
    library.function<SetBitMode>("FT_SetBitMode")(handle, 0, 2);

    // A register write, byte by byte so that every command is split, and then the bad opcode.
    std::uint32_t written = 0;
    // Opcode 0x11 is followed by a length of 2, which stands for three bytes: 0x02, 0xE2 and the
    // value 0xAB. The second 0xAB therefore begins a new command and is the bad opcode.
    for (const std::uint8_t byte : Bytes{0x80, 0x00, 0x0B, 0x11, 0x02, 0x00, 0x02, 0xE2, 0xAB, 0xAB}) {
        library.function<Write>("FT_Write")(handle, &byte, 1, &written);
    }
    EXPECT_EQ(bench.master().readRegister(0xE2), 0xAB);
    EXPECT_THAT(bench.world().leftOpen(), ElementsAre("1 x D2XX handle"));

    EXPECT_EQ(library.function<Close>("FT_Close")(handle), 0U);
    // Even a write of no bytes must fail once the handle is closed.
    EXPECT_NE(library.function<Write>("FT_Write")(handle, "", 0, &written), 0U);
    EXPECT_THAT(bench.world().takeMisuse(),
                ElementsAre(HasSubstr("unknown MPSSE opcode"), "FT_Write: the handle is closed"));
}

}  // namespace
}  // namespace sim
